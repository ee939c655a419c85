/*
 * Reads a worksheet by running unzip on the .xlsx file and walking the XML it prints.
 * XlsxSheet::read() fetches the sheet's XML first and gives up if that fails, then loads the
 * shared strings and style formats that cells refer to by index. Each cell element is then
 * resolved to a kind, text and number format and stored under its (row, column) pair. The
 * accessors work on that map alone, so the file is not needed after read() returns.
 */
#include "xlsxsheet.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>

namespace {

// `unzip -p` writes the member to standard output, so nothing is unpacked on disk. `error` is
// written on failure only: when unzip cannot start, runs past 30 seconds or exits with a nonzero
// code.
QByteArray unzipped(const QString &path, const QString &member, QString *error)
{
    QProcess process;
    process.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, member});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        *error = QStringLiteral("unzip %1 %2 failed: %3")
                     .arg(path, member, QString::fromUtf8(process.readAllStandardError()));
        return {};
    }
    return process.readAllStandardOutput();
}

QStringList sharedStrings(const QByteArray &xml)
{
    QStringList strings;
    QXmlStreamReader reader(xml);
    QString current;
    bool inItem = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("si")) {
            inItem = true;
            current.clear();
        } else if (inItem && reader.isStartElement() && reader.name() == QLatin1String("t")) {
            // Appended, not assigned: a string with mixed formatting is split over several "t"
            // elements inside one "si". An entry is added per "si", even an empty one, so that
            // list positions match the indexes in the cells.
            current += reader.readElementText();
        } else if (reader.isEndElement() && reader.name() == QLatin1String("si")) {
            strings.append(current);
            inItem = false;
        }
    }
    return strings;
}

// The number format of each cell style (the index a cell's "s" names), from
// the workbook's styles: its own formats and the built-in ones it uses.
QStringList styleFormats(const QByteArray &xml)
{
    // Built-in formats have no "numFmt" element in the file, so their codes must be listed here.
    // An id found in neither place falls back to "General".
    QMap<int, QString> codes{{0, QStringLiteral("General")},  {1, QStringLiteral("0")},
                             {2, QStringLiteral("0.00")},     {3, QStringLiteral("#,##0")},
                             {4, QStringLiteral("#,##0.00")}, {49, QStringLiteral("@")}};
    QStringList formats;
    QXmlStreamReader reader(xml);
    bool inCellStyles = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("numFmt")) {
            codes.insert(reader.attributes().value(QLatin1String("numFmtId")).toInt(),
                         reader.attributes().value(QLatin1String("formatCode")).toString());
        } else if (reader.name() == QLatin1String("cellXfs")) {
            // True at the opening tag and false at the closing one. Without this limit, "xf"
            // elements from other style lists would shift the indexes.
            inCellStyles = reader.isStartElement();
        } else if (inCellStyles && reader.isStartElement() && reader.name() == QLatin1String("xf")) {
            formats.append(
                codes.value(reader.attributes().value(QLatin1String("numFmtId")).toInt(), QStringLiteral("General")));
        }
    }
    return formats;
}

// "AB12" -> (12, 28)
QPair<int, int> position(const QString &reference)
{
    // Letters are read as base 26 with A = 1: for "AB12", A gives 1, then B gives 1 * 26 + 2 = 28,
    // and the rest is row 12.
    int column = 0;
    int i = 0;
    for (; i < reference.size() && reference.at(i).isLetter(); ++i)
        column = column * 26 + (reference.at(i).toLatin1() - 'A' + 1);
    return {reference.mid(i).toInt(), column};
}

} // namespace

bool unzipAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty();
}

XlsxSheet XlsxSheet::read(const QString &path)
{
    XlsxSheet sheet;
    const QByteArray xml = unzipped(path, QStringLiteral("xl/worksheets/sheet1.xml"), &sheet.m_error);
    if (!sheet.m_error.isEmpty())
        return sheet;
    // A workbook may lack shared strings or styles, so failures here are dropped and the lists
    // stay empty.
    QString ignored;
    const QStringList strings = sharedStrings(unzipped(path, QStringLiteral("xl/sharedStrings.xml"), &ignored));
    const QStringList formats = styleFormats(unzipped(path, QStringLiteral("xl/styles.xml"), &ignored));

    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != QLatin1String("c"))
            continue;
        const QPair<int, int> at = position(reader.attributes().value(QLatin1String("r")).toString());
        const QString type = reader.attributes().value(QLatin1String("t")).toString();
        XlsxCell cell;
        if (reader.attributes().hasAttribute(QLatin1String("s")))
            cell.numberFormat = formats.value(reader.attributes().value(QLatin1String("s")).toInt(), cell.numberFormat);
        QString value;
        // Runs to the closing "c"; the atEnd() test stops it on truncated XML.
        while (!(reader.isEndElement() && reader.name() == QLatin1String("c")) && !reader.atEnd()) {
            reader.readNext();
            if (!reader.isStartElement())
                continue;
            if (reader.name() == QLatin1String("f")) {
                cell.formula = true;
                sheet.m_hasFormula = true;
            } else if (reader.name() == QLatin1String("v") || reader.name() == QLatin1String("t")) {
                value += reader.readElementText();
            }
        }
        if (type == QLatin1String("inlineStr") || type == QLatin1String("str")) {
            cell.kind = XlsxCell::Kind::text;
            cell.value = value;
        } else if (type == QLatin1String("s")) {
            cell.kind = XlsxCell::Kind::text;
            cell.value = strings.value(value.toInt());
        } else if (type.isEmpty() || type == QLatin1String("n")) {
            // A cell with a style but no value is kept as `other`, and it still counts for
            // lastRow() and width().
            cell.kind = value.isEmpty() ? XlsxCell::Kind::other : XlsxCell::Kind::number;
            cell.value = value;
        } else {
            cell.value = value;
        }
        sheet.m_cells.insert(at, cell);
    }
    // Cells read before the XML error stay in the sheet, so callers have to look at error().
    if (reader.hasError())
        sheet.m_error = reader.errorString();
    return sheet;
}

int XlsxSheet::lastRow() const
{
    int last = 0;
    for (auto it = m_cells.keyBegin(); it != m_cells.keyEnd(); ++it)
        last = std::max(last, it->first);
    return last;
}

// This is the highest column number, not a count of filled cells: with only A1 and C1 present, row
// 1 has width 3. A row without cells gives 0.
int XlsxSheet::width(int row) const
{
    int last = 0;
    for (auto it = m_cells.keyBegin(); it != m_cells.keyEnd(); ++it) {
        if (it->first == row)
            last = std::max(last, it->second);
    }
    return last;
}

XlsxCell XlsxSheet::cell(int row, int column) const
{
    return m_cells.value({row, column});
}

QStringList XlsxSheet::row(int row) const
{
    QStringList texts;
    // Gaps become empty strings, so the text of column n is at index n - 1.
    for (int column = 1; column <= width(row); ++column)
        texts.append(cell(row, column).value);
    return texts;
}
