/*
 * Turns a kitchen order ticket into a bottom sheet that lists its entries. showKotHistory() awaits
 * the ticket, opens the sheet and waits until it closes; the model serves each entry as text, date
 * label and printed flag, and the delegate draws it. The delegate's sizeHint() and paint() build
 * on the same font sizes and gaps, and fitList() sums the hinted heights to size the list, so a
 * change to the row layout has to be made in both.
 */
#include "ui/kot/kothistorysheet.h"

#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "core/models/modelreaderror.h"
#include "core/net/apierror.h"
#include "core/kot/kotprint.h"
#include "core/support/globalservices.h"
#include "core/support/locator.h"
#include "ui/controls/dialogawait.h"
#include "ui/controls/icons.h"
#include "ui/controls/plainlabel.h"

namespace {

constexpr int kEntryPointSize = 16;
constexpr int kDatePointSize = 13;
constexpr int kIconSize = 22;
constexpr int kRowPadding = 6;
constexpr int kDateGap = 5;

QFont sized(QFont font, int pointSize)
{
    font.setPointSize(pointSize);
    return font;
}

} // namespace

QPixmap tintedIcon(const QString &svgPath, const QColor &colour, int size)
{
    // The path is taken to lie in a 24 x 24 box and is scaled to the asked size. colour.name()
    // gives #rrggbb, so an alpha value in the colour is lost.
    const QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">"
                                       "<path fill=\"%1\" d=\"%2\"/></svg>")
                            .arg(colour.name(), svgPath);
    QSvgRenderer renderer(svg.toUtf8());
    QPixmap pixmap(size, size);
    // A new QPixmap holds undefined pixels, so it is cleared before the icon is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    return pixmap;
}

KotHistoryModel::KotHistoryModel(QList<Item> entries, QObject *parent)
    : QAbstractListModel(parent)
    , m_entries(std::move(entries))
{}

int KotHistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant KotHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Item &entry = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return kotEntryText(entry);
    case DateRole:
        return currentdate(entry.createdAt);
    case PrintedRole:
        return isPrintedEntry(entry);
    default:
        return {};
    }
}

void KotHistoryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QFont entryFont = sized(option.font, kEntryPointSize);
    const QFont dateFont = sized(option.font, kDatePointSize);
    const QFontMetrics entryMetrics(entryFont);
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool printed = index.data(KotHistoryModel::PrintedRole).toBool();

    const int lineHeight = qMax(entryMetrics.height(), printed ? kIconSize : 0);
    const int textWidth = entryMetrics.horizontalAdvance(text);
    // Icon and text are centred as one block. A 100 px text after a print icon makes a block of
    // 122 px; around x = 200 the icon starts at 139 and the text at 161.
    const int width = textWidth + (printed ? kIconSize : 0);
    int left = option.rect.center().x() - width / 2;
    const int top = option.rect.top() + kRowPadding;
    if (printed) {
        painter->drawPixmap(left, top + (lineHeight - kIconSize) / 2, tintedIcon(Icons::print, Qt::black, kIconSize));
        left += kIconSize;
    }
    painter->setFont(entryFont);
    painter->setPen(Qt::black);
    painter->drawText(QRect(left, top, textWidth + 1, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, text);

    painter->setFont(dateFont);
    QColor grey(Qt::black);
    grey.setAlphaF(0.45);
    painter->setPen(grey);
    const QRect dateRect(option.rect.left(), top + lineHeight + kDateGap, option.rect.width(),
                         QFontMetrics(dateFont).height());
    painter->drawText(dateRect, Qt::AlignHCenter | Qt::AlignTop, index.data(KotHistoryModel::DateRole).toString());
    painter->restore();
}

// The height mirrors paint(): with a 26 px entry line and a 21 px date line it is 6 + 26 + 5 + 21
// + 6 = 64. The width allows for the icon even on rows without one.
QSize KotHistoryDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QFontMetrics entryMetrics(sized(option.font, kEntryPointSize));
    const QFontMetrics dateMetrics(sized(option.font, kDatePointSize));
    const bool printed = index.data(KotHistoryModel::PrintedRole).toBool();
    const int lineHeight = qMax(entryMetrics.height(), printed ? kIconSize : 0);
    const int width = entryMetrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + kIconSize;
    return {width, 2 * kRowPadding + lineHeight + kDateGap + dateMetrics.height()};
}

KotHistorySheet::KotHistorySheet(const Kot &kot, QWidget *parent)
    : ModalDialog(parent, Backdrop::cancels)
    , m_model(new KotHistoryModel(kot.item, this))
{
    setObjectName(QStringLiteral("kotHistorySheet"));
    dockAtBottom();

    auto *column = new QVBoxLayout(panel());
    column->setContentsMargins(16, 10, 16, 0);
    column->setSpacing(0);
    auto *handle = new QFrame(panel());
    handle->setObjectName(QStringLiteral("grabHandle"));
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: #E0E0E0; border-radius: 2px;"));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    auto *title = plainLabel(QStringLiteral("KOT History"), panel());
    title->setObjectName(QStringLiteral("kotHistoryTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = title->font();
    titleFont.setPointSize(22);
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);
    column->addSpacing(20);

    m_view = new QListView(panel());
    m_view->setObjectName(QStringLiteral("kotHistoryView"));
    m_view->setModel(m_model);
    // A view does not take ownership of its delegate, so the delegate gets the view as its parent.
    m_view->setItemDelegate(new KotHistoryDelegate(m_view));
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setFrameShape(QFrame::NoFrame);
    // Row heights can differ, as a print row is at least as high as its icon.
    m_view->setUniformItemSizes(false);
    column->addWidget(m_view);
    if (m_model->rowCount() < 5)
        column->addSpacing(50);
}

void KotHistorySheet::showEvent(QShowEvent *event)
{
    // The base class goes first, so fitList() measures the sheet after ModalDialog has handled the
    // event.
    ModalDialog::showEvent(event);
    fitList();
}

void KotHistorySheet::resizeEvent(QResizeEvent *event)
{
    ModalDialog::resizeEvent(event);
    fitList();
}

// In a sheet 800 px high, room is 560 - 120 = 440. Three rows of 64 px give a list of 194 px; with
// eight, the loop stops after the seventh at 448, and the list is held to 440 and scrolls. In a
// sheet 300 px high the minimum of 120 applies.
void KotHistorySheet::fitList()
{
    // As tall as the entries, up to most of the page; a longer ticket scrolls.
    const int room = qMax(120, int(height() * 0.7) - 120);
    int rows = 0;
    // Measured only until the sheet is full, so a long ticket opens at once.
    for (int row = 0; row < m_model->rowCount() && rows <= room; ++row)
        rows += m_view->sizeHintForRow(row);
    m_view->setFixedHeight(qMin(rows + 2, room));
}

QCoro::Task<> showKotHistory(QWidget *owner, QCoro::Task<Kot> ticket)
{
    // The owner can be destroyed while the ticket is on its way; the QPointer then turns null and
    // no sheet is built on a dead parent.
    QPointer guard(owner);
    std::optional<Kot> kot;
    try {
        kot = co_await std::move(ticket);
    } catch (const ApiError &error) {
        qInfo().noquote() << "KOT history not read:" << error.description();
        co_return;
    } catch (const ModelReadError &error) {
        locator().globalServices().errorSnackBar(
            QStringLiteral("Could not read the KOT history: %1").arg(QString::fromUtf8(error.what())));
        co_return;
    }
    if (!guard)
        co_return;
    // Both handlers return, so kot holds a ticket here. The sheet deletes itself on closing, which
    // turns this QPointer null rather than leaving it dangling.
    QPointer<QDialog> sheet = new KotHistorySheet(*kot, owner);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setModal(true);
    // open() returns at once; the await after it keeps this task unfinished until the sheet
    // closes.
    sheet->open();
    co_await dialogClosed(sheet);
}
