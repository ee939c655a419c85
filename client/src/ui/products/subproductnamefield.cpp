/*
 * Typing in the field restarts a debounce timer, and when it runs out a coroutine asks the search
 * function for products. The suggestion model then holds one status with its rows, and the
 * completer's popup draws them through the tile delegate. Picking a product row writes its name to
 * both the line edit and the shared text controller. Each started search carries a generation
 * number, which decides whether its answer may still be shown.
 */
#include "ui/products/subproductnamefield.h"

#include <exception>

#include <QAbstractItemView>
#include <QCompleter>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "core/net/apierror.h"
#include "core/support/asynctask.h"
#include "core/support/numbertext.h"
#include "ui/controls/appbar.h"
#include "ui/controls/fielddecoration.h"
#include "ui/controls/icons.h"
#include "ui/controls/textcontroller.h"
#include "ui/controls/uistyle.h"

namespace {

QString failureText(const std::exception &error)
{
    if (const auto *api = dynamic_cast<const ApiError *>(&error))
        return api->description();
    return QString::fromUtf8(error.what());
}

} // namespace

// Status, products and text change together inside one model reset, so a view never sees a row
// count from one state with data from another.
void SubProductSuggestionModel::setStatus(Status status, QList<Product> products, QString text)
{
    beginResetModel();
    m_status = status;
    m_products = std::move(products);
    m_statusText = std::move(text);
    endResetModel();
}

void SubProductSuggestionModel::setLoading()
{
    setStatus(Status::loading, {}, QStringLiteral("Searching…"));
}

// An empty answer becomes a status of its own with one text row, so the found status always has at
// least one product.
void SubProductSuggestionModel::setProducts(QList<Product> products)
{
    if (products.isEmpty())
        setStatus(Status::empty, {}, QStringLiteral("No Items Found!"));
    else
        setStatus(Status::found, std::move(products), {});
}

void SubProductSuggestionModel::setFailed(const QString &reason)
{
    setStatus(Status::failed, {}, QStringLiteral("Error: ") + reason);
}

void SubProductSuggestionModel::clear()
{
    setStatus(Status::idle, {}, {});
}

std::optional<Product> SubProductSuggestionModel::productAt(int row) const
{
    // A status row is also row 0, so the status is checked as well as the range.
    if (m_status != Status::found || row < 0 || row >= m_products.size())
        return std::nullopt;
    return m_products.at(row);
}

int SubProductSuggestionModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent has no children.
    if (parent.isValid())
        return 0;
    // Three products found give three rows, while loading, empty and failed give the single row
    // that carries the status text.
    switch (m_status) {
    case Status::idle:
        return 0;
    case Status::found:
        return int(m_products.size());
    default:
        return 1;
    }
}

QVariant SubProductSuggestionModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == StatusRole)
        return static_cast<int>(m_status);
    if (role != Qt::DisplayRole)
        return {};
    if (m_status != Status::found)
        return m_statusText;
    return m_products.at(index.row()).name.value_or(QString());
}

Qt::ItemFlags SubProductSuggestionModel::flags(const QModelIndex &index) const
{
    // Only a product can be chosen.
    if (!index.isValid() || m_status != Status::found)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void SubProductSuggestionTile::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    // The option arrives const, so a copy takes the row's state and fonts from initStyleOption.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    painter->save();
    // Through the completer's proxy: the status comes with the row.
    const auto status = static_cast<SubProductSuggestionModel::Status>(
        index.data(SubProductSuggestionModel::StatusRole).toInt());
    const bool product = status == SubProductSuggestionModel::Status::found;
    // Only product rows are highlighted, and selection wins over hovering.
    if (product && (opt.state & QStyle::State_Selected))
        painter->fillRect(opt.rect, QColor(0xE3, 0xEA, 0xFF));
    else if (product && (opt.state & QStyle::State_MouseOver))
        painter->fillRect(opt.rect, QColor(0xF5, 0xF5, 0xF5));
    const QRect iconRect = SubProductSuggestionTile::iconRect(opt.rect);
    const int iconSize = iconRect.width();
    if (product) {
        static const QIcon cart = AppBar::blackIcon(Icons::shoppingCart);
        cart.paint(painter, iconRect);
    } else if (status == SubProductSuggestionModel::Status::loading) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(UiStyle::kAccent, 3));
        // Qt counts arc angles in sixteenths of a degree, and a negative span runs clockwise. The
        // arc goes from twelve o'clock through 270 degrees to nine o'clock, leaving the upper left
        // quarter open. The inset of 3 keeps the pen's width inside the icon's square.
        painter->drawArc(iconRect.adjusted(3, 3, -3, -3), 90 * 16, -270 * 16);
    }
    // Text starts 16 + 24 + 16 = 56 pixels in even when no icon is drawn, so status texts line up
    // with product names.
    const QRect textRect = opt.rect.adjusted(16 + iconSize + 16, 0, -16, 0);
    painter->setPen(Qt::black);
    painter->drawText(
        textRect, Qt::AlignVCenter | Qt::AlignLeft,
        opt.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width()));
    painter->restore();
}

QRect SubProductSuggestionTile::iconRect(const QRect &row)
{
    constexpr int kIconSize = 24;
    // In a 44 pixel row with its top at 0, the centre is at 21, so the icon's top is at 21 - 12 =
    // 9.
    return QRect(row.left() + 16, row.center().y() - kIconSize / 2, kIconSize, kIconSize);
}

QSize SubProductSuggestionTile::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return {QStyledItemDelegate::sizeHint(option, index).width(), kHeight};
}

SubProductNameField::SubProductNameField(TextController *name, Search search, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_search(std::move(search))
    , m_edit(new QLineEdit(this))
    , m_error(new QLabel(this))
    , m_model(new SubProductSuggestionModel(this))
    , m_completer(new QCompleter(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FieldDecoration::makeLabel(QStringLiteral("Name"), this));
    layout->addSpacing(5);

    m_edit->setObjectName(QStringLiteral("field"));
    m_edit->setMinimumHeight(FieldDecoration::kFieldHeight);
    m_edit->setStyleSheet(FieldDecoration::outlinedStyle(10, 1, 2));
    if (m_name)
        m_edit->setText(m_name->text());
    layout->addWidget(m_edit);

    m_error->setObjectName(QStringLiteral("errorText"));
    FieldDecoration::styleError(m_error);
    layout->addWidget(m_error);

    // The completer only shows and picks; the choice goes through choose().
    m_completer->setModel(m_model);
    // The rows are already the search's answer, so they are shown unfiltered, status rows
    // included, and popup rows match model rows.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    // With setWidget the popup is only attached to the line edit. Through QLineEdit::setCompleter
    // the edit would open the popup and insert the text itself.
    m_completer->setWidget(m_edit);
    m_completer->popup()->setObjectName(QStringLiteral("subProductSuggestions"));
    // A view does not own its delegate, so the popup is made its parent and deletes it.
    m_completer->popup()->setItemDelegate(new SubProductSuggestionTile(m_completer->popup()));

    m_debounce.setObjectName(QStringLiteral("subProductSearchDebounce"));
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kDebounce);
    // Raising the generation here makes the answer of an earlier search stale before the new one
    // begins.
    connect(&m_debounce, &QTimer::timeout, this, [this] {
        Q_EMIT wantsVisible();
        fireAndForget(searchFor(m_edit->text(), ++m_generation), QStringLiteral("Sub-product suggestions"));
    });
    // textEdited comes from the user's editing and not from setText, so a chosen or synchronised
    // name starts no search. Keystrokes at 0, 100 and 200 ms restart the timer and lead to one
    // search at 500 ms.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_name)
            m_name->setText(text);
        clearError();
        m_debounce.start();
    });
    if (m_name) {
        connect(m_name, &TextController::textChanged, m_edit, [this](const QString &text) {
            // While the user types, the controller echoes the same text back. Setting it again
            // would move the cursor to the end.
            if (m_edit->text() != text)
                m_edit->setText(text);
        });
    }
    connect(m_completer, qOverload<const QModelIndex &>(&QCompleter::activated), this,
            [this](const QModelIndex &index) {
                // A status row or an invalid index gives no product, and then nothing is chosen.
                if (const auto product = m_model->productAt(index.row()))
                    choose(*product);
            });
}

QString SubProductNameField::errorText() const
{
    // isHidden tells whether the label itself was hidden, so an error counts even while the window
    // is not on screen. validate() relies on this.
    return m_error->isHidden() ? QString() : m_error->text();
}

void SubProductNameField::showError(const QString &message)
{
    m_error->setText(message);
    m_error->show();
}

void SubProductNameField::clearError()
{
    m_error->clear();
    m_error->hide();
}

// The text is taken by value because the coroutine outlives the caller's string once it suspends.
QCoro::Task<> SubProductNameField::searchFor(QString text, quint64 generation)
{
    // A number is a quantity or a code, never a product's name.
    if (!m_search || text.isEmpty() || readsAsWholeNumber(text)) {
        m_model->clear();
        m_completer->popup()->hide();
        co_return;
    }
    m_model->setLoading();
    if (m_edit->isVisible())
        m_completer->complete(m_edit->rect());
    QPointer guard(this);
    QList<Product> products;
    QString failure;
    try {
        QCoro::Task<QList<Product>> lookup = m_search(text);
        products = co_await std::move(lookup);
    } catch (const std::exception &error) {
        failure = failureText(error);
        qDebug().noquote() << "Sub-product search failed:" << failure;
    }
    // The field may be destroyed during the wait, so the guard is tested before any member is
    // read. If search 1 answers after search 2 has started, 1 differs from 2 and the answer is
    // dropped.
    if (!guard || generation != m_generation)
        co_return;
    if (failure.isEmpty())
        m_model->setProducts(std::move(products));
    else
        m_model->setFailed(failure);
    // Completing again fits the popup to the new number of rows.
    if (m_edit->isVisible())
        m_completer->complete(m_edit->rect());
}

void SubProductNameField::choose(const Product &product)
{
    const QString name = product.name.value_or(QString());
    m_completer->popup()->hide();
    // setText emits no textEdited, so the choice does not start another search.
    m_edit->setText(name);
    if (m_name)
        m_name->setText(name);
    clearError();
    m_edit->clearFocus();
}
