#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "core/reports/reportcolumns.h"
#include "core/reports/reportrows.h"
#include "core/reports/tablearg.h"

class AppBar;
class LoadingPages;
class QDialog;
class QHBoxLayout;
class QMenu;
class QTableView;
class QToolButton;
class ReportTableModel;

// "/table_page": one fetched report as a grid with its totals, a menu of
// look-ups, filters and the spreadsheet export. The column lists are built
// once when the screen opens; a filter only changes which entries show.
class ReportTable : public QWidget
{
    Q_OBJECT

public:
    explicit ReportTable(tableArg argument, QWidget *parent = nullptr);
    ~ReportTable() override;

    const tableArg &argument() const { return m_argument; }
    const ReportColumns &columns() const { return m_columns; }
    const ReportFilters &filters() const { return m_filters; }
    ReportTableModel *model() const { return m_model; }
    QTableView *view() const { return m_view; }
    // The Total column kept at the grid's right edge, beside the other columns
    // as they scroll sideways, never over them; hidden when every column fits.
    QTableView *totalView() const { return m_totalView; }
    QMenu *menu() const { return m_menu; }

    // The lists and the grid are built off the GUI thread when the screen
    // opens; until then a spinner shows and the menu is off.
    bool isLoaded() const { return m_loaded; }

    // The values of the menu's entries for this report, in menu order.
    QStringList menuEntries() const;
    // Runs the menu entry of that value, as a pick in the menu does.
    void runMenuEntry(const QString &value);

    // The data font's pixel size; Ctrl with the mouse wheel zooms the grid.
    int zoomedPixelSize() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> load();
    void rebuild();
    void fillMenu();
    void applyZoom();
    void fitColumns();
    void buildTotalView();
    void layOutTotalView();

    void _showKotHistoryDialog();
    QCoro::Task<> kotHistory(QPointer<QDialog> dialog, QString number);
    QCoro::Task<> _showKotHistory(QString kotId);
    void _goToEstimateDialog();
    QCoro::Task<> goToEstimate(QString number);

    void _showFilterDialog();
    void _showFilterByPaymentModeDialog();
    void _showFilterByPartyDialog();

    void saleExcelReport();
    void PurchaseExcelReport();
    void saleReturnExcelReport();
    void estimateExcelReport();
    void ExpenseExcelReport();
    void STOCKExcelReport();
    void startExport();
    QCoro::Task<> exportAndShare();

    tableArg m_argument;
    ReportColumns m_columns;
    ReportFilters m_filters;
    // The texts the dialogs' fields keep between openings.
    QString m_kotInvoiceText;
    QString m_documentNumberText;
    QString m_typeAheadText;

    AppBar *m_bar = nullptr;
    QToolButton *m_menuButton = nullptr;
    QMenu *m_menu = nullptr;
    LoadingPages *m_body = nullptr;
    ReportTableModel *m_model = nullptr;
    QTableView *m_view = nullptr;
    QWidget *m_gridArea = nullptr;
    QHBoxLayout *m_gridLayout = nullptr;
    QWidget *m_totalColumn = nullptr;
    QTableView *m_totalView = nullptr;
    QWidget *m_scrollBarRoom = nullptr;
    // The Total column's width as it fits its texts, kept while the grid's own
    // copy of the column is hidden.
    int m_totalWidth = 0;
    bool m_layingOutTotal = false;
    double m_zoom = 2.0;
    bool m_loaded = false;
};
