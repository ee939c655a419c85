#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "core/documents/pdfsheet.h"

// A document is a column of blocks, each as wide as the body and measured
// before anything is painted.
struct Block
{
    qreal height = 0;
    std::function<void(PdfSheet &, QPointF)> paint;
    // A table row: on a new page the table's header row comes first.
    bool tableRow = false;
    // The width its content takes, for blocks placed by their right edge.
    qreal width = 0;
};

Block spaceBlock(qreal height);
Block textBlock(const PdfSheet &sheet, const QList<TextRun> &runs, qreal width, Qt::Alignment align);
Block textBlock(const PdfSheet &sheet, const QString &text, const TextStyle &style, qreal width, Qt::Alignment align);
// A rule across the width, in the middle of the height it occupies.
Block ruleBlock(qreal width, qreal occupied, qreal thickness, const QColor &color);
// Texts side by side at given offsets, aligned to the top; the tallest sets the height.
struct PlacedBox
{
    TextBox box;
    qreal x = 0;
};
Block boxesBlock(const QList<PlacedBox> &boxes);
// Blocks stacked into one, used side by side with other stacks.
struct Stack
{
    QList<Block> blocks;
    qreal height() const;
    qreal width() const;
    void paint(PdfSheet &sheet, QPointF topLeft) const;
};

// One cell of a table row.
struct Cell
{
    QList<TextRun> runs;
    Qt::Alignment align = Qt::AlignLeft;
};

// Column widths from the content: each column gets its natural width (at
// most its cap), then the room left over is shared equally by the columns
// without a cap; when the content is wider than `total` the capped columns
// give up room first, then every column in proportion.
QList<qreal> fitColumns(const QList<qreal> &natural, const QList<std::optional<qreal>> &caps, qreal total);

// A row of cells in the given column widths, each padded inside its column,
// aligned to the top or centred; with a grid, lines of `gridWidth` around every cell.
struct RowLook
{
    qreal padding = 0;
    bool centreVertically = false;
    qreal gridWidth = 0;
    QColor gridColor;
};
Block tableRowBlock(const PdfSheet &sheet, const QList<Cell> &cells, const QList<qreal> &widths, const RowLook &look);

// A single page as tall as its blocks plus the margins: the roll documents.
QByteArray paintRoll(PdfSheet &sheet, const QList<Block> &blocks, qreal margin, qreal bodyLeft);

// Pages of fixed height; a table row that does not fit starts a new page
// that repeats `header` above it, and no block is split.
QByteArray paintPages(PdfSheet &sheet, const QList<Block> &blocks, qreal pageHeight, qreal margin,
                      const std::optional<Block> &header);
