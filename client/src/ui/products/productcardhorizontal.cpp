#include "ui/products/productcardhorizontal.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include "core/products/productpictureloader.h"
#include "core/support/locator.h"
#include "core/support/nulltext.h"
#include "core/support/numbertext.h"
#include "ui/controls/uistyle.h"
#include "ui/products/productlistmodel.h"

namespace {

constexpr int kCellMargin = 4;
constexpr int kPadding = 10;
constexpr int kRowHeight = 22;
constexpr int kButtonSide = 30;
constexpr int kFieldWidth = 80;
constexpr int kBadgeSide = 30;
const QColor kRed(0xE5, 0x39, 0x35);

const Product *productAt(const QModelIndex &index)
{
    return static_cast<const Product *>(index.data(ProductListModel::ProductRole).value<const void *>());
}

double pickedAt(const QModelIndex &index)
{
    return index.data(ProductListModel::PickedQuantityRole).toDouble();
}

bool hasRate(const Product &product)
{
    return !isNullText(product.gstRate);
}

QString rupees(const QString &amount)
{
    return QStringLiteral("₹ ") + amount;
}

void paintCircleIcon(QPainter *painter, const QRect &box, bool plus)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(UiStyle::kAccent, 2);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const QRectF circle = QRectF(box).adjusted(3, 3, -3, -3);
    painter->drawEllipse(circle);
    const QPointF c = circle.center();
    const qreal arm = circle.width() / 4;
    painter->drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
    if (plus)
        painter->drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
    painter->restore();
}

} // namespace

ProductCardHorizontal::ProductCardHorizontal(bool isSelecting, bool showInStockSwitch, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_isSelecting(isSelecting)
    , m_showInStockSwitch(showInStockSwitch)
    , m_placeholder(std::make_unique<QSvgRenderer>(QStringLiteral(":/assets/images/image_placeholder.svg")))
{}

ProductCardHorizontal::~ProductCardHorizontal() = default;

ProductCardHorizontal::Geometry ProductCardHorizontal::geometry(const QRect &cell)
{
    Geometry g;
    g.card = cell.adjusted(kCellMargin, kCellMargin, -kCellMargin, -kCellMargin);
    const QRect inner = g.card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const int pictureWidth = inner.width() * 2 / 5;
    g.picture = QRect(inner.left(), inner.top(), pictureWidth, inner.height());
    g.text = QRect(g.picture.right() + 1 + kPadding, inner.top(), inner.right() - g.picture.right() - kPadding,
                   inner.height());
    g.badge = QRect(g.card.right() - 8 - kBadgeSide + 1, g.card.top() + 8, kBadgeSide, kBadgeSide);
    g.menuButton = QRect(g.badge.left() - 4 - kButtonSide, g.card.top() + 8, kButtonSide, kButtonSide);
    g.inStockSwitch = QRect(g.text.left(), g.text.bottom() - 26 + 1, 46, 26);
    const int quantityTop = g.inStockSwitch.top() - 8 - kButtonSide;
    g.plus = QRect(g.text.left(), quantityTop, kButtonSide, kButtonSide);
    g.field = QRect(g.plus.right() + 1 + 6, quantityTop, kFieldWidth, kButtonSide);
    g.minus = QRect(g.field.right() + 1 + 6, quantityTop, kButtonSide, kButtonSide);
    return g;
}

QString ProductCardHorizontal::stockText(const Product &product)
{
    if (!product.quantity || *product.quantity > 9999)
        return QStringLiteral("Unlimited");
    return QString::number(*product.quantity, 'f', 3);
}

QList<QPair<QString, QString>> ProductCardHorizontal::textRows(const Product &product)
{
    QList<QPair<QString, QString>> rows{{QStringLiteral("Available"), stockText(product)}};
    // Stored price texts are shown as amounts: two decimals, whatever digits they were stored with.
    if (hasRate(product)) {
        rows.append({QStringLiteral("Price"), rupees(twoDecimalsText(textOrNull(product.baseSellingPrice)))});
        rows.append({QStringLiteral("GST @") + *product.gstRate + QStringLiteral("%"),
                     rupees(twoDecimalsText(textOrNull(product.saleIGST)))});
    }
    rows.append({QStringLiteral("Net Price"), rupees(twoDecimals(product.sellingPrice))});
    return rows;
}

QSize ProductCardHorizontal::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // A cell fills its grid slot: the screen sets two slots a row.
    if (const auto *view = qobject_cast<const QListView *>(option.widget); view && view->gridSize().isValid())
        return view->gridSize();
    return QSize(320, kCellHeight);
}

void ProductCardHorizontal::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.data(ProductListModel::LoadingCellRole).toBool()) {
        paintLoadingCell(painter, option.rect);
        return;
    }
    const Product *product = productAt(index);
    if (!product)
        return;
    const Geometry g = geometry(option.rect);
    const double quantity = pickedAt(index);
    const bool pendingDelete = index.data(ProductListModel::PendingDeleteRole).toBool();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor(0xDD, 0xDD, 0xDD), 1));
    painter->setBrush(Qt::white);
    painter->drawRoundedRect(QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

    paintPicture(painter, g.picture, *product);

    QFont font = option.font;
    font.setPixelSize(14);
    QFont bold = font;
    bold.setBold(true);
    bold.setPixelSize(16);
    painter->setPen(Qt::black);
    painter->setFont(bold);
    const QRect nameBox(g.text.left(), g.text.top() + 30, g.text.width(), 24);
    const QString name = painter->fontMetrics().elidedText(product->name.value_or(QString()), Qt::ElideRight,
                                                           nameBox.width());
    painter->drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, name);

    painter->setFont(font);
    int top = nameBox.bottom() + 6;
    const auto row = [&](const QString &label, const QString &value) {
        const QRect box(g.text.left(), top, g.text.width(), kRowHeight);
        painter->setPen(QColor(0x55, 0x55, 0x55));
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter, label);
        painter->setPen(Qt::black);
        const QString shown = painter->fontMetrics().elidedText(value, Qt::ElideLeft, box.width() * 3 / 5);
        painter->drawText(box, Qt::AlignRight | Qt::AlignVCenter, shown);
        top += kRowHeight;
    };
    for (const auto &[label, value] : textRows(*product))
        row(label, value);

    if (m_isSelecting && quantity > 0)
        paintQuantityRow(painter, g, quantity, font);
    if (m_showInStockSwitch) {
        paintSwitch(painter, g.inStockSwitch, product->available.value_or(true));
        painter->setPen(QColor(0x55, 0x55, 0x55));
        painter->drawText(QRect(g.inStockSwitch.right() + 8, g.inStockSwitch.top(), 120, g.inStockSwitch.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("In Stock"));
    }

    // The menu button: three vertical dots.
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0x44, 0x44, 0x44));
    const QPointF dots = QRectF(g.menuButton).center();
    for (int i = -1; i <= 1; ++i)
        painter->drawEllipse(QPointF(dots.x(), dots.y() + i * 6), 2.2, 2.2);

    if (m_isSelecting && quantity > 0) {
        painter->setBrush(UiStyle::kGreen);
        painter->drawEllipse(g.badge);
        QPen tick(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->setPen(tick);
        const QRectF b(g.badge);
        const QPointF points[] = {{b.left() + b.width() * 0.27, b.top() + b.height() * 0.52},
                                  {b.left() + b.width() * 0.44, b.top() + b.height() * 0.68},
                                  {b.left() + b.width() * 0.74, b.top() + b.height() * 0.36}};
        painter->drawPolyline(points, 3);
    }

    if (pendingDelete) {
        // Stays listed until the service has answered; greyed meanwhile.
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(255, 255, 255, 170));
        painter->drawRoundedRect(g.card, 10, 10);
        painter->setPen(kRed);
        painter->drawText(g.card, Qt::AlignCenter, QStringLiteral("Deleting…"));
    }
    painter->restore();
}

void ProductCardHorizontal::paintLoadingCell(QPainter *painter, const QRect &cell) const
{
    painter->save();
    painter->setPen(QColor(0x55, 0x55, 0x55));
    painter->drawText(cell, Qt::AlignCenter, QStringLiteral("loading"));
    painter->restore();
}

void ProductCardHorizontal::paintPicture(QPainter *painter, const QRect &box, const Product &product) const
{
    QImage image;
    if (product.image)
        image = ProductPictureLoader::instance().picture(*product.image);
    painter->save();
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    painter->setClipPath(clip);
    if (!image.isNull()) {
        // Fills the box, cut to it.
        const QSize scaled = image.size().scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(box.center().x() - scaled.width() / 2 + 1, box.center().y() - scaled.height() / 2 + 1,
                           scaled.width(), scaled.height());
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(target, image);
    } else {
        painter->fillRect(box, QColor(0xEE, 0xF1, 0xF5));
        const int side = qMin(box.width(), box.height());
        m_placeholder->render(painter,
                              QRectF(box.center().x() - side / 2.0, box.center().y() - side / 2.0, side, side));
    }
    painter->restore();
}

void ProductCardHorizontal::paintQuantityRow(QPainter *painter, const Geometry &g, double quantity,
                                             const QFont &font) const
{
    paintCircleIcon(painter, g.plus, true);
    paintCircleIcon(painter, g.minus, false);
    painter->save();
    painter->setPen(QPen(QColor(0xAA, 0xAA, 0xAA), 1));
    painter->setBrush(Qt::white);
    painter->drawRoundedRect(QRectF(g.field).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter->setPen(Qt::black);
    painter->setFont(font);
    painter->drawText(g.field.adjusted(6, 0, -6, 0), Qt::AlignCenter, plainNumberText(quantity));
    painter->restore();
}

void ProductCardHorizontal::paintSwitch(QPainter *painter, const QRect &box, bool on) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(on ? UiStyle::kGreen : QColor(0xBD, 0xBD, 0xBD));
    const QRectF track = QRectF(box).adjusted(2, 5, -2, -5);
    painter->drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = box.height() - 4;
    const qreal x = on ? box.right() - knob - 1 : box.left() + 2;
    painter->setBrush(Qt::white);
    painter->setPen(QPen(QColor(0x99, 0x99, 0x99), 0.5));
    painter->drawEllipse(QRectF(x, box.top() + 2, knob, knob));
    painter->restore();
}

bool ProductCardHorizontal::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                        const QModelIndex &index)
{
    Q_UNUSED(model);
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    if (index.data(ProductListModel::LoadingCellRole).toBool())
        return true;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return true;
    // Presses and double clicks are taken here so the view never starts an edit or a selection itself.
    if (type != QEvent::MouseButtonRelease)
        return true;
    if (index.data(ProductListModel::PendingDeleteRole).toBool())
        return true;

    const Geometry g = geometry(option.rect);
    const QPoint at = mouse->position().toPoint();
    if (!g.card.contains(at))
        return true;
    if (g.menuButton.contains(at)) {
        Q_EMIT menuRequested(index, mouse->globalPosition().toPoint());
        return true;
    }
    if (m_showInStockSwitch && g.inStockSwitch.contains(at)) {
        Q_EMIT inStockToggled(index);
        return true;
    }
    if (m_isSelecting && pickedAt(index) > 0) {
        if (g.plus.contains(at)) {
            Q_EMIT increaseClicked(index);
            return true;
        }
        if (g.minus.contains(at)) {
            Q_EMIT decreaseClicked(index);
            return true;
        }
        if (g.field.contains(at)) {
            Q_EMIT quantityFieldClicked(index);
            return true;
        }
    }
    Q_EMIT tapped(index);
    return true;
}

QWidget *ProductCardHorizontal::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("quantityField"));
    edit->setAlignment(Qt::AlignCenter);
    edit->setFrame(true);
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(edit, &QLineEdit::textEdited, edit, [](const QString &text) {
        if (text.contains(QLatin1Char('-')))
            locator().globalServices().errorSnackBar(QStringLiteral("Negative quantity not allowed"));
    });
    return edit;
}

void ProductCardHorizontal::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *edit = static_cast<QLineEdit *>(editor);
    // Only when opened: a text being typed stays as typed.
    if (!edit->isModified())
        edit->setText(plainNumberText(pickedAt(index)));
}

void ProductCardHorizontal::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    auto *edit = static_cast<QLineEdit *>(editor);
    const QString text = edit->text().trimmed();
    if (text.isEmpty() || !edit->isModified())
        return;
    const auto value = parseDecimal(text);
    // Not a number: ignored. A negative one goes on: the asking cart's rules refuse it.
    if (!value)
        return;
    Q_EMIT const_cast<ProductCardHorizontal *>(this)->quantityTyped(index, *value);
}

void ProductCardHorizontal::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                 const QModelIndex &) const
{
    editor->setGeometry(geometry(option.rect).field);
}
