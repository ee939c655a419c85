/*
 * Builds documents in two phases: the block functions measure their content on a PdfSheet and
 * return a height with a closure that paints it later at a given point. paintRoll() and
 * paintPages() then walk the blocks from top to bottom, moving down by each height, and finish the
 * sheet. Text is measured and painted on the same sheet, so blocks have to be made before the
 * sheet is finished. The closures hold copies of what they need and outlive the call that made
 * them.
 */
#include "core/documents/documentlayout.h"

#include <algorithm>
#include <numeric>

Block spaceBlock(qreal height)
{
    // The closure does nothing but must exist: the painters call paint unchecked, and calling an
    // empty std::function throws.
    return Block{height, [](PdfSheet &, QPointF) {}};
}

Block textBlock(const PdfSheet &sheet, const QList<TextRun> &runs, qreal width, Qt::Alignment align)
{
    const TextBox box = sheet.layout(runs, width, align);
    Block block{box.height(), [box](PdfSheet &target, QPointF at) { target.draw(box, at); }};
    // This is the width the text really takes, which can be less than the width it was laid out
    // in.
    block.width = box.naturalWidth();
    return block;
}

Block textBlock(const PdfSheet &sheet, const QString &text, const TextStyle &style, qreal width, Qt::Alignment align)
{
    return textBlock(sheet, QList<TextRun>{{text, style}}, width, align);
}

Block ruleBlock(qreal width, qreal occupied, qreal thickness, const QColor &color)
{
    return Block{occupied, [=](PdfSheet &target, QPointF at) {
                     // The line is centred on this height: with 10 occupied and a thickness of 2
                     // it covers 4 to 6 below the top. The thickness adds nothing to the block's
                     // height.
                     const qreal y = at.y() + occupied / 2;
                     target.line(QPointF(at.x(), y), QPointF(at.x() + width, y), thickness, color);
                 }};
}

Block boxesBlock(const QList<PlacedBox> &boxes)
{
    qreal height = 0;
    for (const PlacedBox &placed : boxes)
        height = std::max(height, placed.box.height());
    return Block{height, [boxes](PdfSheet &target, QPointF at) {
                     for (const PlacedBox &placed : boxes)
                         target.draw(placed.box, at + QPointF(placed.x, 0));
                 }};
}

qreal Stack::height() const
{
    return std::accumulate(blocks.cbegin(), blocks.cend(), qreal(0),
                           [](qreal sum, const Block &block) { return sum + block.height; });
}

// Blocks that leave their width at 0, such as rules and spaces, do not count, so a stack of only
// those is 0 wide.
qreal Stack::width() const
{
    qreal width = 0;
    for (const Block &block : blocks)
        width = std::max(width, block.width);
    return width;
}

// topLeft is a copy and serves as the cursor that moves down the stack.
void Stack::paint(PdfSheet &sheet, QPointF topLeft) const
{
    for (const Block &block : blocks) {
        block.paint(sheet, topLeft);
        topLeft.ry() += block.height;
    }
}

// With natural widths 100 and 30, a cap of 60 on the first and a total of 120, the columns start
// at 60 and 30 and the second takes the 30 left over, giving 60 and 60. With a cap of 100 and a
// total of 100 they are 30 too wide, and the first gives way: 70 and 30.
QList<qreal> fitColumns(const QList<qreal> &natural, const QList<std::optional<qreal>> &caps, qreal total)
{
    QList<qreal> widths;
    for (qsizetype i = 0; i < natural.size(); ++i) {
        // value() gives no cap beyond the end of the list, so a shorter caps list leaves the
        // remaining columns uncapped.
        const std::optional<qreal> cap = caps.value(i);
        widths.append(cap ? std::min(natural[i], *cap) : natural[i]);
    }
    if (widths.isEmpty())
        return widths;
    const qreal used = std::accumulate(widths.cbegin(), widths.cend(), qreal(0));
    if (used <= total) {
        // A capped column keeps its bound; the others share the room left.
        qsizetype open = 0;
        for (qsizetype i = 0; i < widths.size(); ++i)
            open += caps.value(i) ? 0 : 1;
        // When every column has a cap, they all share the room and go past their caps, so that the
        // row still fills the total.
        const qreal share = (total - used) / qreal(open > 0 ? open : widths.size());
        for (qsizetype i = 0; i < widths.size(); ++i) {
            if (open == 0 || !caps.value(i))
                widths[i] += share;
        }
        return widths;
    }
    // Too wide: the wrapping columns (those with a cap) narrow first.
    qreal excess = used - total;
    for (qsizetype i = 0; i < widths.size() && excess > 0; ++i) {
        if (!caps.value(i))
            continue;
        // Columns give from left to right, the first as much as it can before the next is touched.
        // None is narrowed below 12, and one already narrower gives nothing.
        const qreal give = std::min(excess, std::max<qreal>(0, widths[i] - 12));
        widths[i] -= give;
        excess -= give;
    }
    // Still too wide: every column gives its part and its text wraps, so
    // nothing runs past the edge of the paper.
    if (excess > 0) {
        // The widths now add up to total + excess. With a total of 100 and 25 still in excess, the
        // scale is 0.8 and the sum comes back to 100.
        const qreal scale = total / (total + excess);
        for (qreal &width : widths)
            width *= scale;
    }
    return widths;
}

// Lays out the cells once to find the tallest, which sets the height of the row. The returned
// block has tableRow unset; a caller that wants paintPages() to repeat the header above it sets
// the flag.
Block tableRowBlock(const PdfSheet &sheet, const QList<Cell> &cells, const QList<qreal> &widths, const RowLook &look)
{
    QList<TextBox> boxes;
    qreal inner = 0;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        // At least 1, because layout() takes a width of 0 or less as unbounded and the text would
        // no longer wrap.
        const qreal width = std::max<qreal>(1, widths.value(i) - 2 * look.padding);
        boxes.append(sheet.layout(cells[i].runs, width, cells[i].align));
        inner = std::max(inner, boxes.constLast().height());
    }
    const qreal height = inner + 2 * look.padding;
    return Block{height, [=](PdfSheet &target, QPointF at) {
                     qreal x = at.x();
                     for (qsizetype i = 0; i < boxes.size(); ++i) {
                         const qreal width = widths.value(i);
                         // In a row with an inner height of 30, a cell 10 high moves down by 10
                         // when centred.
                         const qreal dy = look.centreVertically ? (inner - boxes[i].height()) / 2 : 0;
                         target.draw(boxes[i], QPointF(x + look.padding, at.y() + look.padding + dy));
                         // The frame has the height of the row, not of the cell's text, so
                         // neighbouring cells meet along their full edge.
                         if (look.gridWidth > 0)
                             target.rect(QRectF(x, at.y(), width, height), look.gridWidth, look.gridColor);
                         x += width;
                     }
                 }};
}

QByteArray paintRoll(PdfSheet &sheet, const QList<Block> &blocks, qreal margin, qreal bodyLeft)
{
    // The page height has to be known when the sheet begins, which is why the blocks are measured
    // beforehand.
    qreal height = 0;
    for (const Block &block : blocks)
        height += block.height;
    sheet.begin(height + 2 * margin);
    QPointF at(bodyLeft, margin);
    for (const Block &block : blocks) {
        block.paint(sheet, at);
        at.ry() += block.height;
    }
    return sheet.finish();
}

// The header is painted here only after a page break, so the header row of the first page has to
// be among the blocks.
QByteArray paintPages(PdfSheet &sheet, const QList<Block> &blocks, qreal pageHeight, qreal margin,
                      const std::optional<Block> &header)
{
    sheet.begin(pageHeight);
    const qreal bottom = pageHeight - margin;
    qreal y = margin;
    bool pageHasContent = false;
    for (const Block &block : blocks) {
        // With a page height of 842 and a margin of 20, a block 30 high at 800 would end at 830,
        // past the bottom at 822, and moves to a new page. The flag keeps a very tall first block
        // from leaving an empty page before it; a block taller than the body runs past the bottom
        // margin.
        if (pageHasContent && y + block.height > bottom) {
            sheet.newPage();
            y = margin;
            if (block.tableRow && header) {
                header->paint(sheet, QPointF(margin, y));
                y += header->height;
            }
        }
        block.paint(sheet, QPointF(margin, y));
        y += block.height;
        pageHasContent = true;
    }
    return sheet.finish();
}
