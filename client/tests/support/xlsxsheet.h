#pragma once

#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

// The first worksheet of a written .xlsx file, unpacked with unzip and read
// from its XML, as a spreadsheet program would see its cells.
struct XlsxCell
{
    enum class Kind { text, number, other };
    Kind kind = Kind::other;
    QString value;
    bool formula = false;
    // The number format the cell is shown with: "General" unless its style
    // names another ("0.00").
    QString numberFormat = QStringLiteral("General");
};

class XlsxSheet
{
public:
    // Reads the sheet; `error()` says why when it could not.
    static XlsxSheet read(const QString &path);

    QString error() const { return m_error; }
    bool hasFormula() const { return m_hasFormula; }
    // The last row that holds a cell (1 = the header row).
    int lastRow() const;
    // The cells of row `row` (1-based), as texts, up to its last cell.
    QStringList row(int row) const;
    // Columns counted from 1; an empty cell gives a default cell.
    XlsxCell cell(int row, int column) const;
    // How many cells the row holds, up to its last one.
    int width(int row) const;

private:
    QMap<QPair<int, int>, XlsxCell> m_cells;
    QString m_error;
    bool m_hasFormula = false;
};

// Whether unzip is installed.
bool unzipAvailable();
