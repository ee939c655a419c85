/*
 * Shows one report as a zoomable grid, with filters, look-ups of stored documents and an export
 * behind a menu. The constructor builds the widgets and starts load, which fills the model and
 * then enables the menu. Filter dialogs change m_filters and call rebuild, which makes the grid
 * again from the unchanged m_argument and m_columns. New rows and zoom steps both pass through
 * fitColumns, which measures the columns, and then layOutTotalView, which decides whether the last
 * column stands in a view of its own. Look-ups and exports run as coroutines started from the menu
 * or its dialogs.
 */
#include "ui/reports/reporttable.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <QDebug>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/documents/documenterror.h"
#include "core/documents/sharesheet.h"
#include "core/models/modelreaderror.h"
#include "core/models/ordertype.h"
#include "core/net/apierror.h"
#include "core/reports/reportexport.h"
#include "core/reports/reportlookups.h"
#include "core/reports/reporttablemodel.h"
#include "core/support/asynctask.h"
#include "core/support/globalservices.h"
#include "core/support/locator.h"
#include "ui/app/checkoutpageargs.h"
#include "ui/app/createpartyarguments.h"
#include "ui/app/estimatebillingpageargs.h"
#include "ui/app/pagenavigation.h"
#include "ui/checkout/partyfield.h"
#include "ui/controls/appbar.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/customdropdownfield.h"
#include "ui/controls/icons.h"
#include "ui/controls/loadingpages.h"
#include "ui/controls/modaldialog.h"
#include "ui/controls/plainlabel.h"
#include "ui/kot/kothistorysheet.h"

namespace {

// These texts are compared with m_argument.reportType to choose the title, the menu entries, the
// look-up and the export. Stock has no constant because it is what remains when none of these
// match.
const QString kSale = QStringLiteral("ReportType.sale");
const QString kPurchase = QStringLiteral("ReportType.purchase");
const QString kExpense = QStringLiteral("ReportType.expense");
const QString kEstimate = QStringLiteral("ReportType.estimate");
const QString kSaleReturn = QStringLiteral("ReportType.saleReturn");

// An entry's text is also its action's object name and data, and runMenuEntry compares against it.
// The label the user sees is set separately in fillMenu.
const QString kKotHistoryEntry = QStringLiteral("Kot history");
const QString kEditEntry = QStringLiteral("edit");
const QString kFilterEntry = QStringLiteral("filter");
const QString kShareEntry = QStringLiteral("share");

const QStringList kPaymentModes{QStringLiteral("Cash"), QStringLiteral("Bank Transfer"), QStringLiteral("UPI"),
                                QStringLiteral("Credit")};

// The grid's logical sizes; the zoom multiplies them.
constexpr int kDataFontSize = 6;
constexpr int kHeaderFontSize = 10;
constexpr int kDataRowHeight = 10;
constexpr int kHeadingRowHeight = 20;
constexpr int kColumnSpacing = 5;
// The frozen Total column's left rule and its other lines.
constexpr int kTotalRule = 2;
constexpr int kTotalLine = 1;
// With data text of 6 pixels and headings of 10, this range gives 6 to 30 pixels for data and 10
// to 50 for headings.
constexpr double kMinZoom = 1.0;
constexpr double kMaxZoom = 5.0;

QString titleFor(const QString &type)
{
    if (type == kSale)
        return QStringLiteral("Sale Report");
    if (type == kPurchase)
        return QStringLiteral("Purchase Report");
    if (type == kExpense)
        return QStringLiteral("Expense Report");
    if (type == kEstimate)
        return QStringLiteral("Estimate Report");
    if (type == kSaleReturn)
        return QStringLiteral("Sale Return Report");
    return QStringLiteral("Stock Report");
}

QLabel *dialogTitle(const QString &text, QWidget *parent)
{
    QLabel *title = plainLabel(text, parent);
    title->setObjectName(QStringLiteral("dialogTitle"));
    QFont font = title->font();
    font.setPixelSize(20);
    font.setBold(true);
    title->setFont(font);
    return title;
}

QPushButton *textButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    // Push buttons inside a dialog are auto-default unless told otherwise, and Enter could then
    // press one the user did not mean.
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("color: #1565c0;"));
    return button;
}

// An outlined one-line number field and the message under it.
struct NumberField
{
    // Both widgets belong to the parent given to numberField. The struct holds plain pointers and
    // is copied into button handlers, so it may be used only while the dialog lives.
    QLineEdit *edit;
    QLabel *error;
};

NumberField numberField(const QString &label, const QString &text, QWidget *parent, QVBoxLayout *layout)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(QStringLiteral("documentNumberField"));
    edit->setPlaceholderText(label);
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    edit->setMinimumHeight(40);
    edit->setStyleSheet(
        QStringLiteral("QLineEdit { border: 1px solid #9e9e9e; border-radius: 10px; padding: 0 8px; }"));
    QLabel *error = plainLabel(QString(), parent);
    error->setObjectName(QStringLiteral("documentNumberError"));
    error->setStyleSheet(QStringLiteral("color: #d32f2f;"));
    error->hide();
    layout->addWidget(edit);
    layout->addWidget(error);
    return {edit, error};
}

// Checks the typed number before anything is asked: only a whole number goes
// to the service. Gives false, with the message under the field, otherwise.
bool acceptedNumber(const NumberField &field)
{
    // An empty optional means the number is accepted. Clearing the text and hiding the label in
    // that case also removes the message of an earlier failed attempt.
    const std::optional<QString> error = documentNumberError(field.edit->text());
    field.error->setText(error.value_or(QString()));
    field.error->setVisible(error.has_value());
    return !error;
}

ModalDialog *newDialog(QWidget *parent, const QString &name, ModalDialog::Backdrop backdrop)
{
    auto *dialog = new ModalDialog(parent, backdrop);
    dialog->setObjectName(name);
    // The dialog deletes itself once it closes, so code that may run after that, such as a look-up
    // still waiting, has to hold it through a QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->panel()->setStyleSheet(QStringLiteral("#dialogPanel { background: white; border-radius: 20px; }"));
    return dialog;
}

} // namespace

ReportTable::ReportTable(tableArg argument, QWidget *parent)
    : QWidget(parent)
    , m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("reportTable"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_bar = new AppBar(titleFor(m_argument.reportType), this);
    m_bar->setTitleCentred(true);
    m_bar->setBackButtonVisible(true);
    m_menuButton = new QToolButton(m_bar);
    m_menuButton->setObjectName(QStringLiteral("reportMenuButton"));
    m_menuButton->setIcon(AppBar::blackIcon(Icons::menu));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menu = new QMenu(m_menuButton);
    m_menu->setObjectName(QStringLiteral("reportMenu"));
    // Built each time it opens.
    connect(m_menu, &QMenu::aboutToShow, this, &ReportTable::fillMenu);
    m_menuButton->setMenu(m_menu);
    // The menu stays off until load has filled the columns and rows that its actions work on.
    m_menuButton->setEnabled(false);
    m_bar->addActionWidget(m_menuButton);
    layout->addWidget(m_bar);

    m_model = new ReportTableModel(this);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("reportGrid"));
    m_view->setModel(m_model);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSortingEnabled(false);
    m_view->setShowGrid(true);
    m_view->setWordWrap(false);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->verticalHeader()->hide();
    // Rows are not sized to their contents: their height is the default section size that
    // applyZoom sets, which also lets the Total view be given the same height.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Column widths come from the first rows only, so a year of sales opens at once.
    m_view->horizontalHeader()->setResizeContentsPrecision(300);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->setStyleSheet(QStringLiteral("QTableView { gridline-color: #424242; border: 1px solid #424242; }"
                                         "QHeaderView::section { border: 1px solid #424242; padding: 0 5px; }"));
    m_view->viewport()->installEventFilter(this);

    m_body = new LoadingPages(this, QColor(0x21, 0x96, 0xF3));
    auto *tablePage = new QWidget(m_body);
    auto *body = new QVBoxLayout(tablePage);
    body->setContentsMargins(10, 10, 10, 10);
    m_gridArea = new QWidget(tablePage);
    m_gridArea->setObjectName(QStringLiteral("reportGridArea"));
    // The filter is in place before buildTotalView has made the second view, which is why
    // eventFilter and layOutTotalView test m_totalView first.
    m_gridArea->installEventFilter(this);
    m_gridLayout = new QHBoxLayout(m_gridArea);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setSpacing(0);
    m_gridLayout->addWidget(m_view, 1);
    buildTotalView();
    body->addWidget(m_gridArea);
    m_body->setContent(tablePage);
    layout->addWidget(m_body, 1);

    // Fonts and row heights are set while the model is still empty, so that fitColumns measures
    // with the right fonts once load has delivered the rows.
    applyZoom();
    fireAndForget(load(), QStringLiteral("Building the report table"));
}

QCoro::Task<> ReportTable::load()
{
    // The page can be closed while the table is being built; the guard then stops the coroutine
    // before it writes to members or widgets.
    QPointer guard(this);
    QCoro::Task<ReportTableContent> building = buildReportTable(m_argument);
    ReportTableContent content = co_await std::move(building);
    if (!guard)
        co_return;
    // The columns are kept because rebuild and the export need them again after the grid has gone
    // to the model.
    m_columns = std::move(content.columns);
    m_model->setGrid(std::move(content.grid));
    // The widths are measured from the model's texts, so this has to follow setGrid, and it comes
    // before the table is shown.
    fitColumns();
    m_body->showContent();
    m_menuButton->setEnabled(true);
    m_loaded = true;
}

ReportTable::~ReportTable() = default;

void ReportTable::rebuild()
{
    // The rows are worked out afresh from the full lists in m_argument, not from the rows on
    // screen. Changing or removing a filter therefore starts from the complete data again.
    m_model->setGrid(ReportRows(m_argument, m_columns, m_filters).grid());
    fitColumns();
}

// Every column, Total too, as wide as its texts; then Total is frozen or not.
void ReportTable::fitColumns()
{
    // A model without columns gives -1 here, and the checks on last keep that from being used as a
    // column number.
    const int last = m_model->columnCount() - 1;
    {
        // Not column by column: the header is in the middle of its own walk.
        const QScopedValueRollback resizing(m_layingOutTotal, true);
        // A hidden section has no width to measure, so a frozen Total column is brought back into
        // the grid before the widths are worked out.
        if (last >= 0)
            m_view->setColumnHidden(last, false);
        m_view->resizeColumnsToContents();
    }
    // This stands outside the block on purpose: while the flag is still set, layOutTotalView
    // returns at once and the Total column would not be laid out.
    layOutTotalView();
}

// A wide report (the tax columns on) scrolls sideways on a laptop; its Total
// column, and so the report total, stays in view at the right edge. It stands
// beside the scrolling columns, a column's space apart, never over them: a
// column cut off under it would run its text into the totals and read as one
// number with them. The grid's own copy of the column is hidden meanwhile, and
// the vertical scroll bar moves to the Total column's right.
void ReportTable::buildTotalView()
{
    m_totalColumn = new QWidget(m_gridArea);
    m_totalColumn->setObjectName(QStringLiteral("reportTotalArea"));
    auto *column = new QVBoxLayout(m_totalColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_totalView = new QTableView(m_totalColumn);
    m_totalView->setObjectName(QStringLiteral("reportTotalColumn"));
    // Both views read the same model, so one setGrid call changes the rows in both and they cannot
    // show different data.
    m_totalView->setModel(m_model);
    m_totalView->setSelectionMode(QAbstractItemView::NoSelection);
    m_totalView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_totalView->setFocusPolicy(Qt::NoFocus);
    m_totalView->setWordWrap(false);
    m_totalView->verticalHeader()->hide();
    m_totalView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_totalView->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_totalView->horizontalHeader()->setHighlightSections(false);
    m_totalView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_totalView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_totalView->setStyleSheet(QStringLiteral("QTableView { gridline-color: #424242; background: white;"
                                              " border: %1px solid #424242; border-left: %2px solid #424242; }"
                                              "QHeaderView::section { border: 1px solid #424242; padding: 0 5px; }")
                                   .arg(kTotalLine)
                                   .arg(kTotalRule));
    m_totalView->viewport()->installEventFilter(this);
    column->addWidget(m_totalView, 1);
    // Level with the grid's horizontal scroll bar, so both views show the same rows.
    m_scrollBarRoom = new QWidget(m_totalColumn);
    column->addWidget(m_scrollBarRoom);
    m_gridLayout->addWidget(m_totalColumn);
    m_totalColumn->hide();
    // The two bars drive each other without looping, because a slider sends valueChanged only when
    // its value really changes. A wheel turn over either view thus moves both.
    connect(m_view->verticalScrollBar(), &QAbstractSlider::valueChanged, m_totalView->verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(m_totalView->verticalScrollBar(), &QAbstractSlider::valueChanged, m_view->verticalScrollBar(),
            &QAbstractSlider::setValue);
    // Once the header is done: a header resizes its sections in a walk of its
    // own, which hiding one of them in the middle would upset.
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this, &ReportTable::layOutTotalView,
            Qt::QueuedConnection);
}

void ReportTable::layOutTotalView()
{
    if (!m_totalView || m_layingOutTotal)
        return;
    // Hiding or showing a column resizes sections and views, which call here again.
    const QScopedValueRollback guard(m_layingOutTotal, true);
    // From here on one decision is made: whether all columns fit in the grid area, or the last one
    // moves to m_totalView. Both outcomes set the full state, so the method can be called again at
    // any time after a resize, a zoom step or new rows.
    const int last = m_model->columnCount() - 1;
    QHeaderView *header = m_view->horizontalHeader();
    // A hidden section reports a width of 0, so the width is taken while the column is visible and
    // remembered for the passes in which it is hidden.
    if (last >= 0 && !m_view->isColumnHidden(last))
        m_totalWidth = header->sectionSize(last);
    // The header's length leaves hidden sections out. Adding the remembered width makes the sum
    // the same in both states: 900 for the other columns and 80 for Total give 980 whether Total
    // is frozen or not. Without this the layout could flip back and forth.
    const int length = header->length() + (last >= 0 && m_view->isColumnHidden(last) ? m_totalWidth : 0);
    // Worked out from the sizes just set, not from the scroll bars, which the
    // views bring up to date only when they next lay themselves out.
    const int frame = m_view->frameWidth();
    const int rowsLength = m_view->verticalHeader()->length();
    // This is the height left for rows when no horizontal scroll bar is shown; the case with the
    // bar is worked out further down.
    const int rowsRoom = m_gridArea->height() - 2 * frame - header->height();
    const int barWidth = m_view->verticalScrollBar()->sizeHint().width();
    const int barHeight = m_view->horizontalScrollBar()->sizeHint().height();
    // The vertical bar takes width only when the rows overflow. An area of 1000 with a frame of 1
    // and a bar of 15 leaves 983 when they do, so columns of 980 fit and columns of 990 do not.
    const int room = m_gridArea->width() - 2 * frame - (rowsLength > rowsRoom ? barWidth : 0);
    // Only while the grid is wider than its room: otherwise Total is in view already.
    if (last < 0 || length <= room) {
        // Everything the frozen state sets up is undone here, so that widening the window or
        // zooming out gives back a plain grid with its own scroll bars.
        m_totalColumn->hide();
        m_gridLayout->setSpacing(0);
        if (last >= 0)
            m_view->setColumnHidden(last, false);
        m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        return;
    }
    // Below the grid's horizontal scroll bar, now always there, fewer rows fit.
    const bool moreRows = rowsLength > rowsRoom - barHeight;
    m_view->setColumnHidden(last, true);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The vertical bar is shown by the Total view instead. Scrolling still reaches the grid
    // because the two bars are connected.
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The Total view holds the whole model, so the columns before the last are hidden in it. This
    // is done in each pass because the number of columns can change with a new grid.
    for (int column = 0; column <= last; ++column)
        m_totalView->setColumnHidden(column, column != last);
    m_totalView->setColumnWidth(last, m_totalWidth);
    QHeaderView *totalHeader = m_totalView->horizontalHeader();
    // A header paints on its viewport, whose font the style sheet's polish keeps
    // apart from the header's own: both are given the headings' font.
    totalHeader->setFont(header->font());
    totalHeader->viewport()->setFont(header->font());
    // Equal heading heights here and equal row heights below keep a total on the same level as the
    // row it belongs to.
    totalHeader->setFixedHeight(header->height());
    m_totalView->setFont(m_view->font());
    m_totalView->verticalHeader()->setDefaultSectionSize(m_view->verticalHeader()->defaultSectionSize());
    m_totalView->setVerticalScrollBarPolicy(moreRows ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The parts add up to the view's exact width: a rule of 2, a column of 80, a line of 1 and a
    // bar of 15 make 98, or 83 when there is no bar.
    m_totalColumn->setFixedWidth(kTotalRule + m_totalWidth + kTotalLine + (moreRows ? barWidth : 0));
    m_scrollBarRoom->setFixedHeight(barHeight);
    // The space between columns, between the last one scrolled into view and Total.
    m_gridLayout->setSpacing(qRound(kColumnSpacing * m_zoom));
    // The connected bars pass on later changes only, so a view that has just appeared must be
    // brought to the grid's present position by hand.
    m_totalView->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value());
    m_totalColumn->show();
}

int ReportTable::zoomedPixelSize() const
{
    // One step up from zoom 1.0 gives 6 × 1.1 = 6.6, which rounds to 7 pixels.
    return qRound(kDataFontSize * m_zoom);
}

void ReportTable::applyZoom()
{
    QFont data = m_view->font();
    data.setPixelSize(zoomedPixelSize());
    m_view->setFont(data);
    // The heading font starts as a copy of the data font, so the two differ in size and weight
    // alone.
    QFont heading = data;
    heading.setPixelSize(qRound(kHeaderFontSize * m_zoom));
    heading.setBold(true);
    m_view->horizontalHeader()->setFont(heading);
    // The extra 4 pixels, and the 6 for data rows below, do not grow with the zoom. A heading is
    // 24 high at zoom 1 and 44 at zoom 2; a data row goes from 16 to 26.
    m_view->horizontalHeader()->setFixedHeight(qRound(kHeadingRowHeight * m_zoom) + 4);
    m_view->verticalHeader()->setDefaultSectionSize(qRound(kDataRowHeight * m_zoom) + 6);
    // Text widths depend on the fonts set above, so the columns are fitted last, and that in turn
    // decides again whether Total is frozen.
    fitColumns();
}

bool ReportTable::eventFilter(QObject *watched, QEvent *event)
{
    // Whether every column fits is a matter of the room the grid is given.
    if (watched == m_gridArea && event->type() == QEvent::Resize)
        layOutTotalView();
    // The wheel is handled the same way over both views, so zooming also works with the pointer on
    // the frozen Total column.
    const bool grid = watched == m_view->viewport() || (m_totalView && watched == m_totalView->viewport());
    if (grid && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // The two factors undo each other, so a step up and a step down lead back to the same
            // zoom.
            const double step = wheel->angleDelta().y() > 0 ? 1.1 : 1 / 1.1;
            // At the ends the zoom stays put: 1.0 / 1.1 is about 0.91 and becomes 1.0 again, and
            // 4.8 × 1.1 = 5.28 becomes 5.0.
            m_zoom = std::clamp(m_zoom * step, kMinZoom, kMaxZoom);
            applyZoom();
            // The event is consumed, so the grid does not scroll while it zooms. Other events, the
            // resize above included, go on to their usual handling.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QStringList ReportTable::menuEntries() const
{
    const QString &type = m_argument.reportType;
    // A sale offers all four entries, an estimate edit and share, a purchase or sale return filter
    // and share, and the remaining kinds share alone.
    QStringList entries;
    if (type == kSale)
        entries.append(kKotHistoryEntry);
    if (type == kSale || type == kEstimate)
        entries.append(kEditEntry);
    if (type == kSale || type == kPurchase || type == kSaleReturn)
        entries.append(kFilterEntry);
    entries.append(kShareEntry);
    return entries;
}

void ReportTable::fillMenu()
{
    // The actions belong to the menu, so clearing it deletes them together with their connections,
    // and reopening the menu does not pile up entries.
    m_menu->clear();
    for (const QString &value : menuEntries()) {
        QString label;
        QString icon;
        if (value == kKotHistoryEntry) {
            label = QStringLiteral("Kot history");
            icon = Icons::print;
        } else if (value == kEditEntry) {
            label = QStringLiteral("Edit");
            icon = Icons::edit;
        } else if (value == kFilterEntry) {
            label = QStringLiteral("Filter");
            icon = Icons::filter;
        } else {
            label = QStringLiteral("Share");
            icon = Icons::arrowForward;
        }
        QAction *action = m_menu->addAction(AppBar::blackIcon(icon), label);
        action->setObjectName(value);
        action->setData(value);
        // The handler keeps its own copy of the value, since the loop variable is gone by the time
        // the user picks an entry.
        connect(action, &QAction::triggered, this, [this, value] { runMenuEntry(value); });
    }
}

void ReportTable::runMenuEntry(const QString &value)
{
    if (!m_loaded)
        return;
    // Each action checks the kind again: an entry is never run for a report that does not offer it.
    if (!menuEntries().contains(value))
        return;
    if (value == kKotHistoryEntry)
        _showKotHistoryDialog();
    else if (value == kEditEntry)
        _goToEstimateDialog();
    else if (value == kFilterEntry)
        _showFilterDialog();
    else if (value == kShareEntry)
        startExport();
}

// ---- look-ups

void ReportTable::_showKotHistoryDialog()
{
    // The dialog opens without blocking, so this method returns while it is still up. Its handlers
    // therefore hold copies of the pointers and no references to locals.
    ModalDialog *dialog = newDialog(this, QStringLiteral("kotInvoiceDialog"), ModalDialog::Backdrop::cancels);
    auto *layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(24, 20, 24, 12);
    layout->addWidget(dialogTitle(QStringLiteral("Enter Invoice no."), dialog->panel()));
    layout->addSpacing(12);
    const NumberField field = numberField(QStringLiteral("Invoice no"), m_kotInvoiceText, dialog->panel(), layout);
    // The typed text is kept in the page, so the dialog shows it again when it is next opened.
    connect(field.edit, &QLineEdit::textChanged, this, [this](const QString &text) { m_kotInvoiceText = text; });
    QPointer<QDialog> guard(dialog);
    auto *submit = new CustomButton(
        QStringLiteral("  Submit  "),
        [this, field, guard] {
            // A number that fails the check starts no look-up; the message appears under the field
            // and the dialog stays open for another try.
            if (acceptedNumber(field))
                fireAndForget(kotHistory(guard, field.edit->text()), QStringLiteral("KOT history of a sale"));
        },
        dialog->panel());
    submit->setObjectName(QStringLiteral("submitButton"));
    layout->addWidget(submit);
    dialog->setMainButton(submit);
    dialog->open();
    field.edit->setFocus();
}

// The number is taken by value because the coroutine goes on after its caller has returned; a
// reference to the field's text would be dangling by then.
QCoro::Task<> ReportTable::kotHistory(QPointer<QDialog> dialog, QString number)
{
    QPointer guard(this);
    std::optional<Order> sale;
    try {
        sale = co_await findSale(number);
    } catch (const ApiError &error) {
        // The client's interceptor has shown the service's message; the dialog stays open.
        qInfo().noquote() << "Sale not found for its KOT history:" << error.description();
        co_return;
    } catch (const ModelReadError &error) {
        locator().globalServices().errorSnackBar(
            QStringLiteral("Could not read the sale: %1").arg(QString::fromUtf8(error.what())));
        co_return;
    }
    if (!guard)
        co_return;
    // Only the dialog is closed: if the user closed it already, nothing else is.
    if (dialog)
        dialog->accept();
    // This check has to come before kotId is read below, which a sale without one could not
    // supply.
    if (!hasKot(*sale)) {
        locator().globalServices().infoSnackBar(QStringLiteral("kot id not available"));
        co_return;
    }
    co_await _showKotHistory(*sale->kotId);
}

QCoro::Task<> ReportTable::_showKotHistory(QString kotId)
{
    // The result of findKot is passed on without being awaited here, so showKotHistory decides how
    // the wait is handled.
    co_await showKotHistory(this, findKot(std::move(kotId)));
}

void ReportTable::_goToEstimateDialog()
{
    // Sales and estimates share this dialog. The kind changes only the title and the field's hint
    // here; goToEstimate picks the look-up and the page.
    const bool estimate = m_argument.reportType == kEstimate;
    ModalDialog *dialog = newDialog(this, QStringLiteral("goToDocumentDialog"), ModalDialog::Backdrop::cancels);
    auto *layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(24, 20, 24, 12);
    layout->addWidget(
        dialogTitle(estimate ? QStringLiteral("Go to Estimate") : QStringLiteral("Go to Sale"), dialog->panel()));
    layout->addSpacing(12);
    const NumberField field = numberField(estimate ? QStringLiteral("Enter Estimate no")
                                                   : QStringLiteral("Enter Invoice no"),
                                          m_documentNumberText, dialog->panel(), layout);
    // This text is kept apart from the one for the KOT history, so a number typed in one dialog
    // does not turn up in the other.
    connect(field.edit, &QLineEdit::textChanged, this, [this](const QString &text) { m_documentNumberText = text; });
    layout->addSpacing(20);
    auto *actions = new QHBoxLayout;
    QPushButton *submit = textButton(QStringLiteral("Submit"), QStringLiteral("submitButton"), dialog->panel());
    QPushButton *cancel = textButton(QStringLiteral("Cancel"), QStringLiteral("cancelButton"), dialog->panel());
    actions->addStretch(1);
    actions->addWidget(submit);
    actions->addSpacing(150);
    actions->addWidget(cancel);
    actions->addStretch(1);
    layout->addLayout(actions);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(submit, &QPushButton::clicked, this, [this, field] {
        if (acceptedNumber(field))
            fireAndForget(goToEstimate(field.edit->text()), QStringLiteral("Opening a stored document"));
    });
    dialog->setMainButton(submit);
    dialog->open();
    field.edit->setFocus();
}

QCoro::Task<> ReportTable::goToEstimate(QString number)
{
    const QString type = m_argument.reportType;
    // Other report kinds have no document to open here, so they end before a request is made.
    if (type != kEstimate && type != kSale)
        co_return;
    QPointer guard(this);
    std::optional<Order> document;
    try {
        if (type == kEstimate)
            document = co_await findEstimate(number);
        else
            document = co_await findSale(number);
    } catch (const ApiError &error) {
        qInfo().noquote() << "Stored document not found:" << error.description();
        co_return;
    } catch (const ModelReadError &error) {
        locator().globalServices().errorSnackBar(
            QStringLiteral("Could not read the document: %1").arg(QString::fromUtf8(error.what())));
        co_return;
    }
    if (!guard)
        co_return;
    // The dialog stays open under the page and shows again on the way back.
    auto order = std::make_shared<Order>(std::move(*document));
    if (type == kEstimate)
        PageNavigation::open(QStringLiteral("/create_estimate"), EstimateBillingPageArgs{order, true});
    else
        PageNavigation::open(QStringLiteral("/checkout"), CheckoutPageArgs{OrderType::sale, order, false});
}

// ---- filters

void ReportTable::_showFilterDialog()
{
    ModalDialog *dialog = newDialog(this, QStringLiteral("filterChooserDialog"), ModalDialog::Backdrop::cancels);
    auto *layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(24, 20, 24, 12);
    layout->addWidget(dialogTitle(QStringLiteral("Select Filter Type: "), dialog->panel()));
    layout->addSpacing(12);
    const auto card = [dialog, layout](const QString &text, const QString &icon, const QString &name) {
        auto *button = new QPushButton(AppBar::blackIcon(icon), text, dialog->panel());
        button->setObjectName(name);
        button->setAutoDefault(false);
        button->setMinimumHeight(48);
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0 12px; background: white;"
                                             " border: 1px solid #e0e0e0; border-radius: 4px; }"));
        layout->addWidget(button);
        return button;
    };
    QPushButton *party = card(QStringLiteral("Party"), Icons::person, QStringLiteral("partyFilterCard"));
    connect(party, &QPushButton::clicked, this, [this, dialog] {
        // The chooser closes before the next dialog opens, so the two are not stacked and a cancel
        // in the second leads back to the table.
        dialog->accept();
        _showFilterByPartyDialog();
    });
    // Sale returns can be filtered by party only.
    if (m_argument.reportType != kSaleReturn) {
        QPushButton *mode = card(QStringLiteral("Payment Mode"), Icons::receipt,
                                 QStringLiteral("paymentModeFilterCard"));
        connect(mode, &QPushButton::clicked, this, [this, dialog] {
            dialog->accept();
            _showFilterByPaymentModeDialog();
        });
    }
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    // This is decided when the dialog is built, so the button is there only if a filter was set at
    // that moment.
    if (m_filters.isSet()) {
        QPushButton *remove = textButton(QStringLiteral("Remove Filter"), QStringLiteral("removeFilterButton"),
                                         dialog->panel());
        connect(remove, &QPushButton::clicked, this, [this, dialog] {
            // A fresh object clears the party and payment-mode filters together, and the rebuild
            // then works with no filter set.
            m_filters = ReportFilters();
            rebuild();
            dialog->accept();
        });
        actions->addWidget(remove);
    }
    QPushButton *cancel = textButton(QStringLiteral("Cancel"), QStringLiteral("cancelButton"), dialog->panel());
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    actions->addWidget(cancel);
    layout->addLayout(actions);
    dialog->open();
}

void ReportTable::_showFilterByPaymentModeDialog()
{
    // Opening it takes the payment-mode filter off; the grid shows that at its next rebuild.
    m_filters.modeFilter.clear();
    ModalDialog *dialog = newDialog(this, QStringLiteral("paymentModeFilterDialog"),
                                    ModalDialog::Backdrop::ignoresClicks);
    auto *layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(24, 20, 24, 12);
    layout->addWidget(dialogTitle(QStringLiteral("Select Payment Method to filter"), dialog->panel()));
    layout->addSpacing(12);
    auto *modes = new CustomDropDownField(CustomDropDownField::Options{.items = kPaymentModes,
                                                                       .hint = QStringLiteral("Payment Mode"),
                                                                       .onChanged =
                                                                           [this](const QString &mode) {
                                                                               // The party filter goes when a mode is picked, and
                                                                               // choosing a party clears the mode in the same way,
                                                                               // so the two are not combined.
                                                                               m_filters.partyFilter.clear();
                                                                               m_filters.modeFilter = mode;
                                                                               // The grid changes as soon as a mode is picked;
                                                                               // Submit has only to check that there is one and
                                                                               // close the dialog.
                                                                               rebuild();
                                                                           }},
                                          dialog->panel());
    modes->setObjectName(QStringLiteral("paymentModeField"));
    layout->addWidget(modes);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton *cancel = textButton(QStringLiteral("Cancel"), QStringLiteral("cancelButton"), dialog->panel());
    QPushButton *submit = textButton(QStringLiteral("Submit"), QStringLiteral("submitButton"), dialog->panel());
    actions->addWidget(cancel);
    actions->addWidget(submit);
    layout->addLayout(actions);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(submit, &QPushButton::clicked, this, [this, dialog] {
        // The filter was cleared when the dialog opened, so an empty value means that no mode has
        // been picked since then.
        if (m_filters.modeFilter.isEmpty()) {
            locator().globalServices().errorSnackBar(QStringLiteral("Please select a payment mode"));
            return;
        }
        dialog->accept();
    });
    dialog->open();
}

void ReportTable::_showFilterByPartyDialog()
{
    ModalDialog *dialog = newDialog(this, QStringLiteral("partyFilterDialog"), ModalDialog::Backdrop::ignoresClicks);
    auto *layout = new QVBoxLayout(dialog->panel());
    layout->setContentsMargins(24, 20, 24, 12);
    layout->addWidget(dialogTitle(QStringLiteral("Enter party name to filter"), dialog->panel()));
    layout->addSpacing(12);
    const QString type = m_argument.reportType;
    // The callback carries its own copy of the report kind, as the field calls it later, while the
    // user types.
    auto *field = new PartyField([type](QString text) { return reportPartySuggestions(std::move(text), type); },
                                 dialog->panel());
    field->setObjectName(QStringLiteral("partyFilterField"));
    // The last text is put back before the edited signal is connected, so restoring it does not
    // run the handler below.
    field->setText(m_typeAheadText);
    layout->addWidget(field);
    connect(field, &PartyField::edited, this, [this](const QString &text) { m_typeAheadText = text; });
    connect(field, &PartyField::partyChosen, this, [this, field, dialog](const Party &party) {
        // A party without a name gives an empty text, the same value that the clear button leaves
        // in the filter.
        const QString name = party.name.value_or(QString());
        m_filters.modeFilter.clear();
        m_filters.partyFilter = name;
        m_typeAheadText = name;
        field->setText(name);
        // The filter members are set before this call, because rebuild reads m_filters and takes
        // no argument.
        rebuild();
        dialog->accept();
    });
    connect(field, &PartyField::addRequested, this, [] {
        PageNavigation::open(
            QStringLiteral("/create_party"),
            CreatePartyArguments{QString(), QString(), QString(), QString(), QStringLiteral("supplier")});
    });
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton *cancel = textButton(QStringLiteral("Cancel"), QStringLiteral("cancelButton"), dialog->panel());
    QPushButton *clear = textButton(QStringLiteral("clear"), QStringLiteral("clearButton"), dialog->panel());
    actions->addWidget(cancel);
    actions->addWidget(clear);
    layout->addLayout(actions);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(clear, &QPushButton::clicked, this, [this, dialog] {
        // Only the party filter is emptied here. The typed text stays in m_typeAheadText and is
        // offered again the next time.
        m_filters.partyFilter.clear();
        rebuild();
        dialog->accept();
    });
    dialog->open();
    field->lineEdit()->setFocus();
}

// ---- exports

void ReportTable::startExport()
{
    // The methods chosen here differ in nothing but the label given to fireAndForget.
    // exportAndShare finds out the kind of report from m_argument by itself.
    const QString &type = m_argument.reportType;
    if (type == kSale)
        saleExcelReport();
    else if (type == kPurchase)
        PurchaseExcelReport();
    else if (type == kExpense)
        ExpenseExcelReport();
    else if (type == kEstimate)
        estimateExcelReport();
    else if (type == kSaleReturn)
        saleReturnExcelReport();
    else
        STOCKExcelReport();
}

void ReportTable::saleExcelReport()
{
    fireAndForget(exportAndShare(), QStringLiteral("Sale report export"));
}

void ReportTable::PurchaseExcelReport()
{
    fireAndForget(exportAndShare(), QStringLiteral("Purchase report export"));
}

void ReportTable::saleReturnExcelReport()
{
    fireAndForget(exportAndShare(), QStringLiteral("Sale return report export"));
}

void ReportTable::estimateExcelReport()
{
    fireAndForget(exportAndShare(), QStringLiteral("Estimate report export"));
}

void ReportTable::ExpenseExcelReport()
{
    fireAndForget(exportAndShare(), QStringLiteral("Expense report export"));
}

void ReportTable::STOCKExcelReport()
{
    fireAndForget(exportAndShare(), QStringLiteral("Stock report export"));
}

QCoro::Task<> ReportTable::exportAndShare()
{
    // The file's details are fetched before the wait and kept in a local, so the steps after it do
    // not need to read m_argument again.
    const ReportExportFile file = reportExportFile(m_argument.reportType);
    QString path;
    try {
        // The worker reads copies: the lists are shared, not duplicated.
        QCoro::Task<QString> work = exportReport(m_argument, m_columns);
        path = co_await std::move(work);
    } catch (const DocumentError &error) {
        // A failed export ends here with its message, so no path is announced and nothing is
        // shared.
        locator().globalServices().errorSnackBar(error.message());
        co_return;
    }
    if (file.announcesPath)
        locator().globalServices().infoSnackBar(QStringLiteral("Downloaded at ") + path);
    // The file is offered for sharing whether or not its path was announced first.
    shareFile(path, file.mimeType);
}
