#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPainter>
#include <QPdfWriter>
#include <QSizeF>
#include <QString>

#include <memory>

// Lengths on a sheet are in points; the writer paints at its own resolution.

struct TextStyle
{
    qreal size = 12;
    bool bold = false;
};

// A piece of a line in one style: a bold label and its value share a line.
struct TextRun
{
    QString text;
    TextStyle style;
};

// Text broken into lines inside a width (at word boundaries, within a word
// when a word alone is wider), ready to be painted. A "\n" starts a line.
class TextBox
{
public:
    qreal width() const { return m_width; }
    qreal height() const { return m_height; }
    // The widest line, for boxes sized from their content.
    qreal naturalWidth() const { return m_naturalWidth; }

private:
    friend class PdfSheet;
    std::shared_ptr<class QTextLayout> m_layout;
    qreal m_width = 0;
    qreal m_height = 0;
    qreal m_naturalWidth = 0;
};

// One PDF in memory: measured first, then given its page size, painted page
// by page and finished into bytes.
class PdfSheet
{
public:
    PdfSheet(const QString &fontFamily, qreal pageWidth);
    ~PdfSheet();

    qreal pageWidth() const { return m_pageWidth; }

    QFont font(const TextStyle &style) const;
    // The advance of the text, blanks at its ends included.
    qreal textWidth(const QString &text, const TextStyle &style) const;
    // Laid out in `width` with the alignment `align`; a width of 0 keeps every line whole.
    TextBox layout(const QList<TextRun> &runs, qreal width, Qt::Alignment align = Qt::AlignLeft) const;
    TextBox layout(const QString &text, const TextStyle &style, qreal width, Qt::Alignment align = Qt::AlignLeft) const;

    // Starts painting on pages `pageHeight` tall.
    void begin(qreal pageHeight);
    void newPage();
    void draw(const TextBox &box, QPointF topLeft);
    void line(QPointF from, QPointF to, qreal thickness, const QColor &color);
    void rect(const QRectF &area, qreal thickness, const QColor &color);
    // Ends painting; the bytes of the finished PDF.
    QByteArray finish();

private:
    qreal toDevice(qreal points) const { return points * m_scale; }
    QPointF toDevice(QPointF points) const { return points * m_scale; }

    QString m_family;
    qreal m_pageWidth;
    qreal m_pageHeight = 0;
    QByteArray m_bytes;
    QBuffer m_buffer;
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<QPainter> m_painter;
    qreal m_scale = 1;
    qreal m_shift = 0;
};

// Qt 6.4 writes the page box in whole points; put back the exact size,
// keeping each box's byte length so the cross-reference table stays valid.
QByteArray withExactPageBox(QByteArray pdf, QSizeF pageSize);
