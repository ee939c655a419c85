/*
 * Builds the A4 invoice as a PDF. a4InvoicePdf first looks over the order for the optional columns
 * it needs, and that one set of flags shapes the table, the sender's GSTIN line and the rows of
 * totals. The cell texts are made before a type size is chosen, then measured to find the largest
 * look that fits, and then laid out as blocks that paintPages puts on pages. generatePdf wraps
 * this for publishDocument, which supplies the font family. A line's discount or base price that
 * is needed but is not a number throws a DocumentError and ends the build.
 */
#include "core/documents/a4invoice.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include <QColor>
#include <QList>
#include <QStringList>

#include "core/documents/documenterror.h"
#include "core/documents/documentfile.h"
#include "core/documents/documentlayout.h"
#include "core/documents/documenttexts.h"
#include "core/models/lineprice.h"
#include "core/support/datetimetext.h"
#include "core/support/nulltext.h"
#include "core/support/numbertext.h"

namespace {

// A4 in points, 72 to the inch: 210 mm / 25.4 * 72 is about 595.28.
constexpr qreal kPageWidth = 595.275590551181;
constexpr qreal kPageHeight = 841.8897637795275;
constexpr qreal kMargin = 56.69291338582677; // 2 cm
// About 481.89 pt. Blocks measure from the left edge of the body, so this is also the x of its
// right edge.
constexpr qreal kBodyWidth = kPageWidth - 2 * kMargin;

const TextStyle kRegular{12, false};
const TextStyle kBold{12, true};
const TextStyle kLabel{10, true};
const TextStyle kValue{10, false};

// Listed in the order a full table shows them from left to right. That order comes from the insert
// positions in columns(), so a new value here needs a place there, a heading and a cell text.
enum class Column { Name, Qty, Expiry, Hsn, Rate, Amount, Discount, Mrp, TaxableValue, Gst, Total };

// The optional parts of the invoice. One line that needs a column gives it to the whole table, and
// the other lines then show a filler or an empty cell in it.
struct Flags
{
    bool expiry = false;
    bool hsn = false;
    bool mrp = false;
    bool gst = false;
    bool discount = false;
};

// A discount that is missing, zero, negative or unreadable does not open the discount column. An
// unreadable one that has no leading minus still ends the build later, when lineDiscount needs its
// value.
bool discountCounts(const std::optional<QString> &text)
{
    if (isEmptyOrNullText(text))
        return false;
    const std::optional<double> value = parseDecimal(*text);
    return value && *value > 0;
}

Flags columnFlags(const Order &order)
{
    Flags flags;
    for (const OrderItemInput &line : order.orderItems) {
        // Looked at before the product check, because the discount belongs to the line and counts
        // even when the line has no product.
        flags.discount = flags.discount || discountCounts(line.discountAmt);
        if (!line.product)
            continue;
        const Product &product = *line.product;
        flags.expiry = flags.expiry || product.expiryDate.has_value();
        flags.hsn = flags.hsn || !isEmptyOrNullText(product.hsn);
        flags.mrp = flags.mrp || (product.mrp && *product.mrp != 0);
        flags.gst = flags.gst || !isNullText(product.gstRate.value_or(QString()));
    }
    return flags;
}

// Starts from the five columns that every invoice has and inserts the optional ones at fixed
// positions. With all flags set on a sale the result is Name, Qty, Expiry, HSN, Rate, Amount,
// Discount, MRP, Taxable value, GST, Total. A purchase leaves out Expiry and HSN whatever the
// flags say.
QList<Column> columns(const Flags &flags, OrderType type)
{
    QList<Column> list = {Column::Name, Column::Qty, Column::Rate, Column::Amount, Column::Total};
    // Each insert at 4 lands right after Amount and pushes the earlier ones to the right, so the
    // rightmost column has to go in first. The inserts at 2 come last; done earlier, they would
    // shift Amount and make position 4 wrong.
    if (flags.gst) {
        list.insert(4, Column::Gst);
        list.insert(4, Column::TaxableValue);
    }
    if (flags.mrp)
        list.insert(4, Column::Mrp);
    if (flags.discount)
        list.insert(4, Column::Discount);
    if (flags.hsn && type != OrderType::purchase)
        list.insert(2, Column::Hsn);
    if (flags.expiry && type != OrderType::purchase)
        list.insert(2, Column::Expiry);
    return list;
}

QString heading(Column column)
{
    switch (column) {
    case Column::Name:
        return QStringLiteral("Name");
    case Column::Qty:
        return QStringLiteral("Qty");
    case Column::Expiry:
        return QStringLiteral("Expiry");
    case Column::Hsn:
        return QStringLiteral("HSN");
    case Column::Rate:
        return QStringLiteral("Rate");
    case Column::Amount:
        return QStringLiteral("Amount");
    case Column::Discount:
        return QStringLiteral("Discount");
    case Column::Mrp:
        return QStringLiteral("MRP");
    case Column::TaxableValue:
        return QStringLiteral("Taxable value");
    case Column::Gst:
        return QStringLiteral("GST");
    case Column::Total:
        return QStringLiteral("Total");
    }
    return {};
}

Qt::Alignment placement(Column column)
{
    switch (column) {
    case Column::Mrp:
    case Column::TaxableValue:
        return Qt::AlignHCenter;
    case Column::Gst:
    case Column::Total:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

// A number text of a line; "null" and nothing count as 0, anything else must read.
double lineNumber(const std::optional<QString> &text, int lineNumber, const QString &what)
{
    if (isEmptyOrNullText(text))
        return 0;
    const std::optional<double> value = parseDecimal(*text);
    if (!value)
        throw DocumentError(QStringLiteral("Could not build Invoice.pdf: the %1 of line %2 is not a number: %3")
                                .arg(what)
                                .arg(lineNumber)
                                .arg(*text));
    return *value;
}

// A missing rate is treated as the text "null", so one comparison covers both. The rate is
// compared as text and is not parsed here.
bool hasGstRate(const Product &product)
{
    const QString rate = product.gstRate.value_or(QStringLiteral("null"));
    return rate != QLatin1String("null") && rate != QLatin1String("0") && rate != QLatin1String("0.0");
}

// The unit value before tax.
double unitValue(const OrderItemInput &line, int number)
{
    // A line without a product is worth 0 and still gets its row, so the row count matches the
    // order.
    if (!line.product)
        return 0;
    const Product &product = *line.product;
    // Without a GST rate there is no tax to take out, so the selling price already is the value
    // before tax.
    if (!hasGstRate(product))
        return product.sellingPrice;
    // The price set on the line goes before the product's. A line with "90" on a product with
    // "100" gives 90, while an empty text, "null" or "0" on the line means not set and gives 100.
    const QString own = line.baseSellingPrice;
    if (own.isEmpty() || own == QLatin1String("null") || own == QLatin1String("0"))
        return lineNumber(product.baseSellingPrice, number, QStringLiteral("base price"));
    return lineNumber(own, number, QStringLiteral("base price"));
}

// A negative discount counts as none, and the sign is checked on the text before parsing.
// discountCell keeps the same rule, so the discount shown and the rate worked out from it agree.
double lineDiscount(const OrderItemInput &line, int number)
{
    if (!line.discountAmt || line.discountAmt->startsWith(QLatin1Char('-')))
        return 0;
    return lineNumber(line.discountAmt, number, QStringLiteral("discount"));
}

QString discountCell(const std::optional<QString> &text)
{
    if (isEmptyOrNullText(text) || text->startsWith(QLatin1Char('-')))
        return twoDecimals(0);
    return twoDecimalsText(*text);
}

// An infinite value or NaN prints as zero, so neither can reach the paper as a word.
QString finiteTwoDecimals(double value)
{
    return std::isfinite(value) ? twoDecimals(value) : twoDecimals(0);
}

// Makes the text of one cell. The number is the line's place in the order, counted from 1, and
// serves only the error messages. A line without a product gives empty texts or zero-based amounts
// and does not fail.
QString cellText(Column column, const OrderItemInput &line, OrderType type, int number)
{
    const std::optional<Product> &product = line.product;
    const double q = line.quantity;
    switch (column) {
    case Column::Name:
        return paddedTo30(product ? textOrEmpty(product->name) : QString());
    case Column::Qty:
        return plainNumberText(q);
    case Column::Expiry:
        return product && product->expiryDate ? product->expiryDate->date().toString(QStringLiteral("d/M/yyyy"))
                                              : QString();
    case Column::Hsn: {
        const QString hsn = product ? textOrEmpty(product->hsn) : QString();
        return hsn == QLatin1String("null") ? QString() : hsn;
    }
    // The discount is added back and shared over the quantity: 2 units at 50 with a discount of 10
    // give (100 + 10) / 2 = 55. A quantity of 0 would divide by zero, so it takes the unit value
    // as it is.
    case Column::Rate: {
        const double v = unitValue(line, number);
        // Without a quantity there is no amount to share: the rate is the unit value.
        const double rate = q == 0 ? v : (q * v + lineDiscount(line, number)) / q;
        return paddedTo30(finiteTwoDecimals(rate));
    }
    case Column::Amount:
        // The rate times the quantity, worked out from the same parts and not from the rounded
        // rate: 2 * 50 + 10 = 110.
        return paddedTo30(finiteTwoDecimals(q * unitValue(line, number) + lineDiscount(line, number)));
    case Column::Discount:
        return paddedTo30(discountCell(line.discountAmt));
    case Column::Mrp:
        // An MRP of 0 leaves the cell empty, in line with columnFlags, where 0 does not open the
        // column either.
        return product && product->mrp && *product->mrp != 0 ? twoDecimals(*product->mrp) + QStringLiteral("MRP")
                                                             : QString();
    case Column::TaxableValue:
        return finiteTwoDecimals(unitValue(line, number));
    case Column::Gst:
        if (!product)
            return {};
        return isNullText(product->gstRate.value_or(QString())) ? QStringLiteral("N/A")
                                                                : twoDecimalsText(textOrEmpty(product->saleIGST));
    // Uses the price that linePrice gives for the order type, not unitValue, so this column does
    // not depend on the line's own base price or its discount.
    case Column::Total: {
        if (!product)
            return {};
        return finiteTwoDecimals(q * linePrice(*product, type).unit);
    }
    }
    return {};
}

// Picks the invoice date: the stored day when there is one that can be read, else today. An
// estimate being converted gets today's date, because the sale is made now and not when the
// estimate was written.
QString dateText(const A4InvoiceInput &input, QDate today)
{
    if (!input.convertToSale && !input.createdAt.isEmpty() && input.createdAt != QLatin1String("null")) {
        // The day on the shop's clock: a sale stored just after midnight is
        // dated that day, though the service keeps it as the evening before in UTC.
        if (const std::optional<QDateTime> created = parseIsoDateTime(input.createdAt))
            return created->toLocalTime().date().toString(QStringLiteral("dd/MM/yyyy"));
        // A text that does not parse as a full timestamp may still begin with a plain day, so its
        // first ten characters get a try before today is used.
        const QDate created = QDate::fromString(input.createdAt.left(10), QStringLiteral("yyyy-MM-dd"));
        if (created.isValid())
            return created.toString(QStringLiteral("dd/MM/yyyy"));
    }
    // Today is written without leading zeros, unlike a stored day: 5 March gives 5/3 here and
    // 05/03 above.
    return today.toString(QStringLiteral("d/M/yyyy"));
}

// A text at the left edge and one at the right edge of the body.
Block edgesBlock(const PdfSheet &sheet, const QString &left, const QString &right, const TextStyle &style)
{
    // Each text gets half of the body, so a long header text cannot run into the date.
    const TextBox leftBox = sheet.layout(left, style, kBodyWidth / 2);
    const TextBox rightBox = sheet.layout(right, style, kBodyWidth / 2, Qt::AlignRight);
    return boxesBlock({{leftBox, 0}, {rightBox, kBodyWidth / 2}});
}

// A line of one of the two party blocks. It is 6 pt short of half the body, which leaves a gap
// between the blocks even when both are full.
Block line(const PdfSheet &sheet, const QList<TextRun> &runs)
{
    return textBlock(sheet, runs, kBodyWidth / 2 - 6, Qt::AlignLeft);
}

Stack fromBlock(const PdfSheet &sheet, const A4InvoiceInput &input, const Flags &flags)
{
    const User &user = input.user;
    Stack stack;
    stack.blocks.append(line(sheet, {{QStringLiteral("From: "), kRegular}}));
    stack.blocks.append(spaceBlock(10));
    stack.blocks.append(line(sheet, {{input.shopName, kBold}}));
    // Shown under the same flag as the GST column, so an invoice without GST rates carries no
    // GSTIN of the shop.
    if (flags.gst)
        stack.blocks.append(line(sheet, {{QStringLiteral("GSTIN: ") + textOrEmpty(user.gstIN), kRegular}}));
    for (const QString &address : a4AddressLines(user))
        stack.blocks.append(line(sheet, {{address, kRegular}}));
    stack.blocks.append(line(sheet, {{QStringLiteral("Email: ") + textOrNull(user.email), kRegular}}));
    stack.blocks.append(line(sheet, {{QStringLiteral("Phone: ") + phoneText(user), kRegular}}));
    const QString dl = isNullText(user.dlNum) ? QString() : *user.dlNum;
    stack.blocks.append(line(sheet, {{QStringLiteral("DL Number: ") + dl, kRegular}}));
    return stack;
}

Stack billedToBlock(const PdfSheet &sheet, const A4InvoiceInput &input)
{
    const Order &order = input.order;
    const auto present = [](const std::optional<QString> &text) { return text && !text->isEmpty(); };
    Stack stack;
    // The heading appears as soon as one detail below it will, so this condition has to list the
    // same five fields as the lines that follow.
    if (present(order.reciverName) || present(order.businessName) || present(order.businessAddress)
        || present(order.gst) || !input.dlNumber.isEmpty())
        stack.blocks.append(line(sheet, {{QStringLiteral("Billed to:") + QString(24, QLatin1Char(' ')), kRegular}}));
    // Added in any case; a customer without details leaves just this gap.
    stack.blocks.append(spaceBlock(10));
    const auto labelled = [&](const QString &label, const QString &value) {
        stack.blocks.append(line(sheet, {{label, kLabel}, {value, kRegular}}));
    };
    if (present(order.reciverName))
        labelled(QStringLiteral("Name: "), *order.reciverName);
    if (present(order.businessName))
        labelled(QStringLiteral("Business Name: "), *order.businessName);
    if (present(order.businessAddress))
        labelled(QStringLiteral("Business Add.: "), *order.businessAddress);
    if (present(order.gst))
        labelled(QStringLiteral("GSTIN: "), *order.gst);
    if (!input.dlNumber.isEmpty())
        labelled(QStringLiteral("DL Number: "), input.dlNumber);
    return stack;
}

Block partiesBlock(const PdfSheet &sheet, const A4InvoiceInput &input, const Flags &flags)
{
    const Stack from = fromBlock(sheet, input, flags);
    const Stack billed = billedToBlock(sheet, input);
    // The billed-to block ends at the right edge.
    const qreal billedX = kBodyWidth - billed.width();
    // The two blocks stand side by side, so the taller one decides where the table starts.
    const qreal height = std::max(from.height(), billed.height());
    // The block is painted after this function has returned, so the lambda takes copies of both
    // stacks and of the offset.
    return Block{height, [=](PdfSheet &target, QPointF at) {
                     from.paint(target, at);
                     billed.paint(target, at + QPointF(billedX, 0));
                 }};
}

// The table's type and the room inside its cells. A table too wide for the
// page at the first size is set smaller, step by step, so that no number and
// no word of a header is ever broken across lines.
struct TableLook
{
    TextStyle header{11, true};
    TextStyle cell{10, false};
    qreal padding = 8;
};

// The looks from roomiest to tightest, which tableLayout relies on when it takes the first that
// fits. Padding shrinks from 8 to 5 before the type does; then cells go from 9.5 down to 6 in half
// points with a padding of 3, the header half a point larger.
QList<TableLook> tableLooks()
{
    QList<TableLook> looks{TableLook{}, TableLook{{11, true}, {10, false}, 5}};
    for (qreal cell = 9.5; cell >= 6; cell -= 0.5)
        looks.append(TableLook{{cell + 0.5, true}, {cell, false}, 3});
    return looks;
}

RowLook gridLook(const TableLook &look)
{
    return RowLook{look.padding, true, 2, QColor(201, 201, 201)};
}

// The width below which a word would have to break. Only spaces part words, and empty parts are
// skipped, so padding made of spaces does not widen a column.
qreal longestWord(const PdfSheet &sheet, const QString &text, const TextStyle &style)
{
    qreal widest = 0;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, sheet.textWidth(word, style));
    return widest;
}

// The columns share the width equally, except that a column whose least
// width would not fit gets that room, when the page has room for every
// column's least width; otherwise each gets its part of the page in
// proportion to its least width.
QList<qreal> columnWidths(const QList<qreal> &least)
{
    const qsizetype count = least.size();
    const qreal needed = std::accumulate(least.cbegin(), least.cend(), qreal(0));
    // Too much for the page, so all shrink by one factor: least widths adding up to twice the body
    // each get half of what they asked for.
    if (needed >= kBodyWidth) {
        QList<qreal> widths;
        for (const qreal width : least)
            widths.append(needed > 0 ? width * kBodyWidth / needed : kBodyWidth / qreal(count));
        return widths;
    }
    QList<bool> widened(count, false);
    // Widening one column leaves less for the rest, which can push another below its least width,
    // so the share is worked out again until nothing changes. Least widths of 200, 150 and 50
    // start with a share of 160.6 and widen the first; the new share of 140.9 widens the second;
    // the third then gets the remaining 131.9. Each repeat widens at least one column, so the loop
    // ends.
    for (bool changed = true; changed;) {
        changed = false;
        qreal left = kBodyWidth;
        qsizetype shared = count;
        for (qsizetype i = 0; i < count; ++i) {
            if (widened[i]) {
                left -= least[i];
                --shared;
            }
        }
        const qreal share = shared > 0 ? left / qreal(shared) : 0;
        for (qsizetype i = 0; i < count; ++i) {
            if (!widened[i] && least[i] > share) {
                widened[i] = true;
                changed = true;
            }
        }
        if (!changed) {
            QList<qreal> widths;
            for (qsizetype i = 0; i < count; ++i)
                widths.append(widened[i] ? least[i] : share);
            return widths;
        }
    }
    return QList<qreal>(count, kBodyWidth / qreal(count));
}

// The texts of the table, before they are given a type size.
struct TableTexts
{
    QList<Column> columns;
    QStringList header;
    QList<QStringList> rows;
};

TableTexts tableTexts(const A4InvoiceInput &input, const QList<Column> &list)
{
    TableTexts texts;
    texts.columns = list;
    for (const Column column : list)
        texts.header.append(heading(column));
    int number = 0;
    for (const OrderItemInput &item : input.order.orderItems) {
        ++number;
        QStringList row;
        for (const Column column : list)
            row.append(cellText(column, item, input.orderType, number));
        texts.rows.append(row);
    }
    return texts;
}

// The least width of each column: its longest header word and the longest
// word of its cells; the name's words only when `wholeNames`.
QList<qreal> leastWidths(const PdfSheet &sheet, const TableTexts &texts, const TableLook &look, bool wholeNames)
{
    // The padding on both sides plus 1 pt to spare, so a word that just fits is not broken by
    // rounding. A padding of 8 makes this 17.
    const qreal inside = 2 * look.padding + 1;
    QList<qreal> least;
    for (const QString &heading : texts.header)
        least.append(longestWord(sheet, heading, look.header) + inside);
    for (const QStringList &row : texts.rows) {
        for (qsizetype i = 0; i < row.size() && i < least.size(); ++i) {
            // The heading of the name column has been counted already, so the column still keeps
            // room for that word.
            if (!wholeNames && texts.columns.at(i) == Column::Name)
                continue;
            least[i] = std::max(least[i], longestWord(sheet, row[i], look.cell) + inside);
        }
    }
    return least;
}

// The chosen look together with the widths measured for it. They belong together, since widths
// measured at one type size do not hold for another.
struct TableLayout
{
    TableLook look;
    QList<qreal> widths;
};

// The largest type at which every column's least width fits the page: with
// the products' names whole while the type stays readable, else with only
// the numbers and headings whole (a name may then wrap inside a word).
TableLayout tableLayout(const PdfSheet &sheet, const TableTexts &texts)
{
    // The smallest cell size at which whole names are worth keeping. The first pass thus tries the
    // sizes from 10 down to 8.
    constexpr qreal kReadableNames = 8;
    const QList<TableLook> looks = tableLooks();
    const auto fits = [](const QList<qreal> &least) {
        return std::accumulate(least.cbegin(), least.cend(), qreal(0)) <= kBodyWidth;
    };
    for (const TableLook &look : looks) {
        // The sizes never grow along the list, so all later looks are too small as well.
        if (look.cell.size < kReadableNames)
            break;
        const QList<qreal> least = leastWidths(sheet, texts, look, true);
        if (fits(least))
            return {look, columnWidths(least)};
    }
    QList<qreal> least;
    // Starts again at the largest look: once names may break, a large type may fit that failed
    // before.
    for (const TableLook &look : looks) {
        least = leastWidths(sheet, texts, look, false);
        if (fits(least))
            return {look, columnWidths(least)};
    }
    // Not even the smallest look fits. least still holds its widths from the last round, and
    // columnWidths scales them down to the page.
    return {looks.constLast(), columnWidths(least)};
}

// Serves the header and the item rows alike, so a heading has the same alignment as the cells
// below it. A row must not have more texts than there are columns.
QList<Cell> styledCells(const TableTexts &texts, const QStringList &row, const TextStyle &style)
{
    QList<Cell> cells;
    for (qsizetype i = 0; i < row.size(); ++i)
        cells.append(Cell{{{row.at(i), style}}, placement(texts.columns.at(i))});
    return cells;
}

// A label and its value in a box at the right edge: 50 pt, or as wide as a
// larger amount needs, so that no total is broken over two lines.
Block totalRow(const PdfSheet &sheet, const QString &label, const QString &value)
{
    // The spaces are the gap between label and value, and they are measured with the label.
    const QString text = label + QString(7, QLatin1Char(' '));
    const qreal labelWidth = sheet.textWidth(text, kLabel);
    // Rounded up with 1 pt to spare: a value 61.3 pt wide gets 63, one 38.2 pt wide gets the least
    // width of 50. The label moves left by the same amount.
    const qreal valueWidth = std::max<qreal>(50, std::ceil(sheet.textWidth(value, kValue)) + 1);
    const TextBox labelBox = sheet.layout(text, kLabel, 0);
    const TextBox valueBox = sheet.layout(value, kValue, valueWidth, Qt::AlignRight);
    return boxesBlock({{labelBox, kBodyWidth - valueWidth - labelWidth}, {valueBox, kBodyWidth - valueWidth}});
}

QString orZero(const QString &text)
{
    return text.isEmpty() ? twoDecimals(0) : text;
}

// The rows under the table, with Total Amount and Discount only when the table has a discount
// column. The amounts arrive as texts that the caller worked out; only the grand total is added up
// here.
QList<Block> totalRows(const PdfSheet &sheet, const A4InvoiceInput &input, const Flags &flags)
{
    QList<Block> rows;
    if (flags.discount) {
        rows.append(totalRow(sheet, QStringLiteral("Total Amount:"), input.totalAmount));
        rows.append(totalRow(sheet, QStringLiteral("Discount:"), input.totalDiscount));
    }
    const std::optional<double> sub = parseDecimal(input.subTotal);
    const std::optional<double> gst = parseDecimal(input.totalGst);
    // An empty subtotal prints as zero, a readable value with two decimals. If the subtotal cannot
    // be read, its own text is printed, in the Sub Total and the Grand Total row alike, and no
    // error is thrown.
    const auto written = [&](std::optional<double> value) {
        return input.subTotal.isEmpty() ? twoDecimals(0) : value ? twoDecimals(*value) : input.subTotal;
    };
    rows.append(totalRow(sheet, QStringLiteral("Sub Total:"), written(sub)));
    if (flags.gst)
        rows.append(totalRow(sheet, QStringLiteral("GST Total:"), orZero(input.totalGst)));
    // A subtotal of 100 and a GST of 18 give 118. A GST text that does not parse adds 0, but
    // without a readable subtotal there is no sum at all.
    const std::optional<double> grand = sub ? std::optional<double>(*sub + gst.value_or(0)) : std::nullopt;
    rows.append(totalRow(sheet, QStringLiteral("Grand Total:"), written(grand)));
    return rows;
}

} // namespace

// Puts the invoice together from top to bottom. The day comes in as an argument and the clock is
// not read here, so the date printed depends on the arguments.
QByteArray a4InvoicePdf(const A4InvoiceInput &input, const QString &fontFamily, QDate today)
{
    // The flags are worked out once and passed on, so that the table, the sender's block and the
    // totals agree on what is shown.
    const Flags flags = columnFlags(input.order);
    const QList<Column> list = columns(flags, input.orderType);
    PdfSheet sheet(fontFamily, kPageWidth);

    QList<Block> blocks;
    blocks.append(edgesBlock(sheet, input.headerText, QStringLiteral("Date: ") + dateText(input, today), kRegular));
    blocks.append(ruleBlock(kBodyWidth, 10, 1, Qt::black));
    blocks.append(spaceBlock(10));
    blocks.append(partiesBlock(sheet, input, flags));
    // Texts first, then the look and the widths, then the rows: the fit depends on every cell of
    // the table, so no row can be laid out before all texts are known.
    const TableTexts texts = tableTexts(input, list);
    const TableLayout table = tableLayout(sheet, texts);
    const RowLook grid = gridLook(table.look);
    const Block header = tableRowBlock(sheet, styledCells(texts, texts.header, table.look.header), table.widths, grid);
    blocks.append(header);
    for (const QStringList &row : texts.rows) {
        Block block = tableRowBlock(sheet, styledCells(texts, row, table.look.cell), table.widths, grid);
        // Tells paintPages that this block is a row of the table. The header block stays unmarked
        // and is passed to paintPages separately as well.
        block.tableRow = true;
        blocks.append(block);
    }
    blocks.append(spaceBlock(20));
    blocks.append(totalRows(sheet, input, flags));
    blocks.append(spaceBlock(10));
    blocks.append(ruleBlock(kBodyWidth, 10, 1, Qt::black));
    blocks.append(spaceBlock(20));
    blocks.append(
        textBlock(sheet, QStringLiteral("Thank you for your business"), kRegular, kBodyWidth, Qt::AlignHCenter));
    return paintPages(sheet, blocks, kPageHeight, kMargin, header);
}

QCoro::Task<> generatePdf(Order order, QString shopName, bool convertToSale, QString createdAt, QString totalDiscount,
                          QString dlNumber, QString totalGst, QString headerText, OrderType orderType, QString subTotal,
                          QString totalAmount, User user)
{
    // Everything is moved into one value that the lambda below then owns, so the build does not
    // depend on the caller's data or on this function's parameters.
    A4InvoiceInput input{std::move(order),     std::move(shopName),      convertToSale,
                         std::move(createdAt), std::move(totalDiscount), std::move(dlNumber),
                         std::move(totalGst),  std::move(headerText),    orderType,
                         std::move(subTotal),  std::move(totalAmount),   std::move(user)};
    // Taken before publishing starts, so the date on the invoice is the day it was asked for, even
    // if the build runs past midnight.
    const QDate today = QDate::currentDate();
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): a lambda's, not a coroutine's
    QCoro::Task<> publish = publishDocument(kInvoiceFileName, [input = std::move(input), today](const QString &family) {
        return a4InvoicePdf(input, family, today);
    });
    co_await std::move(publish);
}
