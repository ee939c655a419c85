/*
 * Builds a customer receipt as one PDF page for a thermal roll and hands it over for publishing.
 * The two public generators differ only in the RollWidth they pass to generate, which reads the
 * clock once and gives publishDocument a callback that calls receiptPdf with a font family.
 * receiptPdf picks the sizes for the roll, then collects blocks from top to bottom: shop details,
 * invoice number and date, items, totals and closing words. Both tables go through contentTable,
 * which measures text before any block is painted. Painting comes last, in paintRoll, because the
 * page is as tall as the blocks it receives.
 */
#include "core/documents/pdfui.h"

#include <algorithm>
#include <numeric>

#include <QColor>
#include <QList>

#include "core/documents/documentfile.h"
#include "core/documents/documentlayout.h"
#include "core/documents/documenttexts.h"
#include "core/support/nulltext.h"
#include "core/support/numbertext.h"

namespace {

// In points, added once to each column sized from its content; columns with a fixed width don't
// get it.
constexpr qreal kTextGap = 4;

// The sizes that differ between the two widths.
struct ReceiptLook
{
    // Taken off the content width in receiptPdf, so it narrows the centred lines, tables, rules
    // and totals alike.
    qreal rightExtra;
    qreal shopName;
    qreal address;
    qreal invoiceBlock;
    qreal invoiceTime;
    // Adds 10 points between the invoice block and the items when true.
    bool spaceAfterInvoiceBlock;
    qreal items;
    qreal totals;
    qreal grandTotal;
    // Used twice, above and below the last rule, so 30 here costs 60 points of paper.
    qreal closingGap;
    TextStyle footer;
};

// The values are matched to the fields of ReceiptLook by position, so a field added or moved there
// must be added or moved in both lists. Many neighbours are plain numbers, and a swap would still
// compile.
ReceiptLook look(RollWidth width)
{
    if (width == RollWidth::mm80)
        return {15, 16, 10, 10, 10, false, 10, 11, 12, 30, {12, false}};
    return {0, 13, 9, 6, 7, true, 9, 9, 10, 10, {9, true}};
}

// One line with a rate is enough to make the whole receipt a GST receipt. Lines without a product
// are passed over, and an order without lines gives false.
bool carriesGst(const Order &order)
{
    for (const OrderItemInput &line : order.orderItems) {
        if (line.product && !isNullText(line.product->gstRate.value_or(QString())))
            return true;
    }
    return false;
}

Block centred(const PdfSheet &sheet, const QString &text, const TextStyle &style, qreal width)
{
    return textBlock(sheet, text, style, width, Qt::AlignHCenter);
}

// Cells laid out in columns sized from their content and stretched to the
// width; `caps` bounds the columns that wrap, `fixed` holds the blank columns.
Block contentTable(const PdfSheet &sheet, const QList<QList<Cell>> &rows, const QList<std::optional<qreal>> &fixed,
                   const QList<std::optional<qreal>> &caps, qreal width, qreal padding = 0)
{
    // `fixed` sets the number of columns, so it needs an entry for each one, nullopt where the
    // content decides. A row may be shorter; cells beyond the count are not measured.
    const qsizetype count = fixed.size();
    QList<qreal> natural(count, 0);
    for (const QList<Cell> &row : rows) {
        for (qsizetype i = 0; i < count && i < row.size(); ++i) {
            qreal cell = 0;
            for (const TextRun &run : row[i].runs)
                cell += sheet.textWidth(run.text, run.style);
            // A little room after each text, so that neighbours never touch
            // once the blank columns gave theirs up.
            natural[i] = std::max(natural[i], fixed[i].value_or(cell + 2 * padding + kTextGap));
        }
    }
    // Too wide for the roll (a sale return's 14-digit number beside the date):
    // the blank columns give up their room first, then the wrapping ones.
    qreal excess = std::accumulate(natural.cbegin(), natural.cend(), qreal(0)) - width;
    // Blank columns shrink from left to right until the excess is gone. With fixed columns of 2
    // and 30 and an excess of 10, the first gives 2 and falls to 0, the second gives 8 and keeps
    // 22.
    for (qsizetype i = 0; i < count && excess > 0; ++i) {
        if (!fixed[i])
            continue;
        // The smaller of the two, so a column stops at 0 instead of going negative.
        const qreal give = std::min(excess, natural[i]);
        natural[i] -= give;
        excess -= give;
    }
    // Receives the shrunken widths; any excess the blank columns could not absorb is still in
    // them.
    const QList<qreal> widths = fitColumns(natural, caps, width);
    Stack stack;
    for (const QList<Cell> &row : rows)
        stack.blocks.append(tableRowBlock(sheet, row, widths, RowLook{padding, false, 0, {}}));
    // The lambda holds its own copy of the stack, since the local one is gone by the time the
    // block is painted.
    return Block{stack.height(), [stack](PdfSheet &target, QPointF at) { stack.paint(target, at); }};
}

// Two rows over the same four columns: label, number, a blank of 40 points, and date with the time
// beneath it. The date comes from the input's moment, the time from `timeOfDay`, so the two can
// stem from different clock readings.
Block invoiceBlock(const PdfSheet &sheet, const ReceiptInput &input, const ReceiptLook &sizes, qreal width,
                   QTime timeOfDay)
{
    const TextStyle text{sizes.invoiceBlock, false};
    const TextStyle time{sizes.invoiceTime, false};
    // The moment is turned into local time before its date is taken; otherwise a moment held in
    // UTC could print the neighbouring day around midnight.
    const QList<QList<Cell>> rows = {
        {Cell{{{QStringLiteral("Invoice No:"), text}}}, Cell{{{input.invoiceNumber, text}}}, Cell{{{QString(), text}}},
         Cell{{{input.moment.toLocalTime().date().toString(QStringLiteral("dd/MM/yy")), text}}}},
        {Cell{{{QString(), text}}}, Cell{{{QString(), text}}}, Cell{{{QString(), text}}},
         Cell{{{timeOfDay.toString(QStringLiteral("HH:mm")), time}}}},
    };
    return contentTable(sheet, rows, {std::nullopt, std::nullopt, 40, std::nullopt}, {}, width);
}

// One row per order line: quantity, name, a blank and the selling price of a single unit, not
// multiplied by the quantity. A line without a product still prints its quantity, with name and
// price left empty.
Block itemTable(const PdfSheet &sheet, const Order &order, RollWidth rollWidth, const ReceiptLook &sizes, qreal width)
{
    const TextStyle text{sizes.items, false};
    QList<QList<Cell>> rows;
    for (const OrderItemInput &line : order.orderItems) {
        const QString quantity = plainNumberText(line.quantity);
        const QString name = line.product ? textOrEmpty(line.product->name) : QString();
        const QString price = line.product ? twoDecimals(line.product->sellingPrice) : QString();
        QList<Cell> row = {Cell{{{quantity, text}}}, Cell{{{name, text}}}, Cell{{{QString(), text}}},
                           Cell{{{price, text}}, Qt::AlignRight}};
        // The narrow roll gets a blank column of 2 points after the quantity. This moves the name
        // from index 1 to 2 and the wide blank from 2 to 3, which is why the two calls below place
        // their widths and the cap of 80 differently.
        if (rollWidth == RollWidth::mm57)
            row.insert(1, Cell{{{QString(), text}}});
        rows.append(row);
    }
    if (rollWidth == RollWidth::mm80)
        return contentTable(sheet, rows, {std::nullopt, std::nullopt, 30, std::nullopt}, {std::nullopt, 80}, width);
    return contentTable(sheet, rows, {std::nullopt, 2, std::nullopt, 30, std::nullopt},
                        {std::nullopt, std::nullopt, 80}, width);
}

// An empty text at the left edge, the label, the amount at the right edge,
// with equal room between them.
Block totalRow(const PdfSheet &sheet, const QString &label, const QString &amount, const TextStyle &style, qreal width)
{
    const TextBox labelBox = sheet.layout(label, style, 0);
    const TextBox amountBox = sheet.layout(amount, style, 0);
    // With a width of 180, a label of 50 and an amount of 30 the gap is 50: the label runs from 50
    // to 100 and the amount from 150 to 180. A negative gap means the two are wider together than
    // the line.
    const qreal gap = (width - labelBox.naturalWidth() - amountBox.naturalWidth()) / 2;
    if (gap >= 0)
        return boxesBlock({{labelBox, gap}, {amountBox, width - amountBox.naturalWidth()}});
    // No room for both on one line: each wraps in its share, the amount at the right edge.
    const qreal amountWidth = std::min(amountBox.naturalWidth(), width * 0.6);
    // The amount takes at most 60 percent, so the label keeps at least 40; a shorter amount leaves
    // the label more.
    const qreal labelWidth = width - amountWidth;
    return boxesBlock({{sheet.layout(label, style, labelWidth), 0},
                       {sheet.layout(amount, style, amountWidth, Qt::AlignRight), labelWidth}});
}

Block rule(qreal width, const QColor &color = Qt::black)
{
    return ruleBlock(width, 9, 0.75, color);
}

} // namespace

QByteArray receiptPdf(const ReceiptInput &input, RollWidth rollWidth, const QString &fontFamily, QTime timeOfDay)
{
    const ReceiptLook sizes = look(rollWidth);
    // About 183.4 points on the 80 mm roll (226.8 less two margins of 14.2 and the extra 15) and
    // 133.2 on the 57 mm roll, which has no extra.
    const qreal width = rollPageWidth(rollWidth) - 2 * kRollMargin - sizes.rightExtra;
    // Decided once, because it governs both the GSTIN line and the GST total.
    const bool gst = carriesGst(input.order);
    const User &user = input.user;
    PdfSheet sheet(fontFamily, rollPageWidth(rollWidth));

    QList<Block> blocks;
    blocks.append(centred(sheet, textOrEmpty(user.businessName), {sizes.shopName, true}, width));
    // Needs a GST rate on some line as well as a number on the user; the whole line is put in
    // capitals, number included.
    if (gst && !isEmptyOrNullText(user.gstIN))
        blocks.append(centred(sheet, (QStringLiteral("GSTIN ") + *user.gstIN).toUpper(), {9, false}, width));
    for (const QString &line : receiptAddressLines(user))
        blocks.append(centred(sheet, line, {sizes.address, false}, width));
    blocks.append(centred(sheet, phoneText(user), {sizes.address, false}, width));
    blocks.append(spaceBlock(20));
    blocks.append(invoiceBlock(sheet, input, sizes, width, timeOfDay));
    if (sizes.spaceAfterInvoiceBlock)
        blocks.append(spaceBlock(10));
    blocks.append(itemTable(sheet, input.order, rollWidth, sizes, width));
    blocks.append(rule(width));
    // The totals are printed as the caller passed them; nothing here adds them up or checks them
    // against the items.
    blocks.append(totalRow(sheet, QStringLiteral("Subtotal"), input.subTotal, {sizes.totals, false}, width));
    // Without a rate on any line the row is left out, whatever gstTotal holds.
    if (gst)
        blocks.append(totalRow(sheet, QStringLiteral("GST"), input.gstTotal, {sizes.totals, false}, width));
    blocks.append(rule(width, QColor(128, 128, 128)));
    blocks.append(totalRow(sheet, QStringLiteral("Grand Total"), input.grandTotal, {sizes.grandTotal, true}, width));
    blocks.append(spaceBlock(sizes.closingGap));
    blocks.append(rule(width));
    blocks.append(spaceBlock(sizes.closingGap));
    blocks.append(centred(sheet, QStringLiteral("Thank You and see you again."), sizes.footer, width));
    return paintRoll(sheet, blocks, kRollMargin, kRollMargin);
}

// Not a coroutine itself: it moves its arguments into a ReceiptInput and returns the task of
// generate. The braces fill the fields by position, and four of them are QStrings, so a changed
// order would compile and print the wrong amounts.
QCoro::Task<> PdfUI::generate80mmPdf(QDateTime moment, QString gstTotal, QString invoiceNumber, Order order,
                                     QString subTotal, QString grandTotal, User user)
{
    return generate({std::move(moment), std::move(gstTotal), std::move(invoiceNumber), std::move(order),
                     std::move(subTotal), std::move(grandTotal), std::move(user)},
                    RollWidth::mm80);
}

// Same hand-over as generate80mmPdf, with the same dependence on the order of the fields.
QCoro::Task<> PdfUI::generate57mmPdf(QDateTime moment, QString gstTotal, QString invoiceNumber, Order order,
                                     QString subTotal, QString grandTotal, User user)
{
    return generate({std::move(moment), std::move(gstTotal), std::move(invoiceNumber), std::move(order),
                     std::move(subTotal), std::move(grandTotal), std::move(user)},
                    RollWidth::mm57);
}

// The clock is read before publishing starts, so the printed time is that of the request, however
// long the font or folder takes. The callback owns the input and a copy of the time, and so
// doesn't lean on the caller's data.
QCoro::Task<> PdfUI::generate(ReceiptInput input, RollWidth width)
{
    // The time under the date is the builder's own clock reading.
    const QTime now = QTime::currentTime();
    // NOLINTBEGIN(cppcoreguidelines-avoid-reference-coroutine-parameters): a lambda's, not a coroutine's
    QCoro::Task<> publish = publishDocument(kInvoiceFileName,
                                            [input = std::move(input), width, now](const QString &family) {
                                                return receiptPdf(input, width, family, now);
                                            });
    // NOLINTEND(cppcoreguidelines-avoid-reference-coroutine-parameters)
    co_await std::move(publish);
}
