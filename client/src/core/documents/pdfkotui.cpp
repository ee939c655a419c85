/*
 * Prints a kitchen ticket on a roll of either width. The two public functions pack their arguments
 * into a KotInput for generate(), which hands kotPdf() to publishDocument() as the builder.
 * kotPdf() stacks headings, time, table number and entries as measured blocks, and paintRoll()
 * makes one page as long as they need. Building happens on a pool thread, so kotPdf() works from
 * its arguments and a sheet of its own.
 */
#include "core/documents/pdfkotui.h"

#include <QLocale>

#include "core/documents/documentfile.h"
#include "core/documents/documentlayout.h"
#include "core/documents/documenttexts.h"
#include "core/support/jsontext.h"

namespace {

// A row that is not an object or lacks the key prints as an empty cell; the check comes first
// because at() throws on a missing key.
QString entryText(const Json &row, const char *key)
{
    if (!row.is_object() || !row.contains(key))
        return {};
    return jsonTextForm(row.at(key));
}

// Goes over the rows twice: the widest name and quantity must be known before a row can be laid
// out in the common column widths.
Block entryTable(const PdfSheet &sheet, const std::vector<Json> &rows, qreal width)
{
    constexpr qreal padding = 1;
    const TextStyle style{12, false};
    qreal nameWidth = 0;
    qreal qtyWidth = 0;
    for (const Json &row : rows) {
        // The half point is slack against rounding: a name 40 wide asks for 42.5, and after the
        // padding is taken off it is laid out in 40.5 and stays on one line.
        nameWidth = std::max(nameWidth, sheet.textWidth(entryText(row, "name"), style) + 2 * padding + 0.5);
        qtyWidth = std::max(qtyWidth, sheet.textWidth(entryText(row, "qty"), style) + 2 * padding + 0.5);
    }
    // The quantity keeps its width; a long name wraps in what is left.
    const QList<qreal> widths = fitColumns({nameWidth, qtyWidth}, {std::max<qreal>(12, width - qtyWidth), std::nullopt},
                                           width);
    Stack stack;
    for (const Json &row : rows) {
        const QList<Cell> cells = {Cell{{{entryText(row, "name"), style}}},
                                   Cell{{{entryText(row, "qty"), style}}, Qt::AlignRight}};
        stack.blocks.append(tableRowBlock(sheet, cells, widths, RowLook{padding, false, 0, {}}));
    }
    // The table becomes a single block, which suits a roll because there are no page breaks.
    // Without rows its height is 0.
    return Block{stack.height(), [stack](PdfSheet &target, QPointF at) { stack.paint(target, at); }};
}

} // namespace

QByteArray kotPdf(const KotInput &input, RollWidth rollWidth, const QString &fontFamily)
{
    const bool wide = rollWidth == RollWidth::mm80;
    // The 80 mm body keeps 15 pt more on the right; the 57 mm one 10 pt on every side.
    const qreal left = kRollMargin + (wide ? 0 : 10);
    const qreal width = rollPageWidth(rollWidth) - 2 * kRollMargin - (wide ? 15 : 20);
    // A fixed locale keeps month names and AM/PM in English whatever the system's language is.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The blocks below are measured on this sheet and painted on it by paintRoll(), so it has to
    // live until the end.
    PdfSheet sheet(fontFamily, rollPageWidth(rollWidth));

    QList<Block> blocks;
    if (!wide)
        blocks.append(spaceBlock(10));
    blocks.append(textBlock(sheet, QStringLiteral("KOT"), {15, true}, width, Qt::AlignHCenter));
    blocks.append(spaceBlock(20));
    blocks.append(textBlock(sheet, textOrEmpty(input.user.businessName), {14, true}, width, Qt::AlignHCenter));
    blocks.append(spaceBlock(20));
    const QDateTime local = input.moment.toLocalTime();
    // The line break stays inside one block, so date and time are centred one below the other.
    const QString when = english.toString(local, QStringLiteral("MMM d, yyyy")) + QLatin1Char('\n')
        + english.toString(local, QStringLiteral("hh:mm:ss AP"));
    blocks.append(textBlock(sheet, when, {12, true}, width, Qt::AlignHCenter));
    blocks.append(spaceBlock(20));
    blocks.append(textBlock(sheet, QStringLiteral("Table No: ") + input.tableNo, {12, false}, width, Qt::AlignHCenter));
    blocks.append(spaceBlock(15));
    // value() gives an empty text when the heading list is too short. Each heading gets half the
    // body, the second aligned right to stand over the quantities.
    const TextBox first = sheet.layout(input.header.value(0), {12, false}, width / 2);
    const TextBox second = sheet.layout(input.header.value(1), {12, false}, width / 2, Qt::AlignRight);
    blocks.append(boxesBlock({{first, 0}, {second, width / 2}}));
    if (wide)
        blocks.append(spaceBlock(10));
    blocks.append(entryTable(sheet, input.rows, width));
    // Tickets with three rows or fewer, none included, get 30 points more below the table.
    if (input.rows.size() < 4)
        blocks.append(spaceBlock(30));
    if (!wide)
        blocks.append(spaceBlock(10));
    return paintRoll(sheet, blocks, kRollMargin, left);
}

// Not a coroutine itself: it moves the arguments into generate() and returns that task.
QCoro::Task<> PdfKotUI::generate80mmKot(QDateTime moment, QStringList header, std::vector<Json> rows, QString tableNo,
                                        User user)
{
    return generate({std::move(moment), std::move(header), std::move(rows), std::move(tableNo), std::move(user)},
                    RollWidth::mm80);
}

QCoro::Task<> PdfKotUI::generate57mmKot(QDateTime moment, QStringList header, std::vector<Json> rows, QString tableNo,
                                        User user)
{
    return generate({std::move(moment), std::move(header), std::move(rows), std::move(tableNo), std::move(user)},
                    RollWidth::mm57);
}

QCoro::Task<> PdfKotUI::generate(KotInput input, RollWidth width)
{
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters): the lambda's, not the coroutine's.
    QCoro::Task<> publish = publishDocument(kKotFileName, [input = std::move(input), width](const QString &family) {
        return kotPdf(input, width, family);
    });
    // A DocumentError from publishing is rethrown here and reaches whoever awaits the task.
    co_await std::move(publish);
}
