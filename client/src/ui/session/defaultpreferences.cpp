/*
 * Shows the stored preferences as switches and drop-downs and writes each change straight back.
 * Two tables, switchRows() and choiceRows(), describe the rows, and buildCard() creates one
 * control for each entry. m_flags and m_choices hold the state: readStoredValues() fills them and
 * render() copies them to the controls. A user's change goes to its handler, which writes the
 * preference and calls render(). Table positions index the state and control arrays, so they have
 * to stay in step.
 */
#include "ui/session/defaultpreferences.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "core/support/preferences.h"
#include "ui/controls/appbar.h"
#include "ui/controls/customdropdownfield.h"
#include "ui/controls/pagelayout.h"
#include "ui/controls/plainlabel.h"
#include "ui/controls/uistyle.h"

namespace {

// The hint of the drop-downs, not an option that can be picked.
const QString kSelect = QStringLiteral("select");
// The option texts below double as the values compared in onChoice() and render(), so the tables
// and the comparisons must use the same constants.
const QString kPercent = QStringLiteral("percent");
const QString kAmount = QStringLiteral("amount");
const QString kGst = QStringLiteral("GST");
const QString kSimple = QStringLiteral("Simple");
constexpr int kSizeChoiceWidth = 90;

// An on/off switch drawn as a track with a round thumb.
class PreferenceSwitch : public QAbstractButton
{
public:
    explicit PreferenceSwitch(QWidget *parent)
        : QAbstractButton(parent)
    {
        // Without this a click would not change the state, and clicked() would always carry false.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Fixed in both directions, so layouts give it exactly the size hint, which the drawing
        // below is made for.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return {52, 32}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // At 52 by 32 the track runs from x 4 to 48 and from y 8 to 24; the radius of 8 is half
        // its height, which rounds the ends fully.
        const QRectF track(4, 8, width() - 8, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isChecked() ? QColor(0x99, 0xB5, 0xFF) : QColor(0xBD, 0xBD, 0xBD));
        painter.drawRoundedRect(track, 8, 8);
        const qreal diameter = 24;
        // With a width of 52 the thumb starts at x 2 when off and at 52 - 24 - 2 = 26 when on, so
        // it keeps 2 px from either edge.
        const qreal x = isChecked() ? width() - diameter - 2 : 2;
        painter.setBrush(isChecked() ? UiStyle::kAccent : QColor(0xFA, 0xFA, 0xFA));
        painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
        painter.drawEllipse(QRectF(x, (height() - diameter) / 2, diameter, diameter));
        if (hasFocus()) {
            painter.setPen(QPen(QColor(0, 0, 0, 90), 1, Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
            // Drawn one pixel short at the right and bottom, since a 1 px outline of the full rect
            // would fall outside the widget there.
            painter.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 6, 6);
        }
    }
};

// The parent given here is temporary: addRow in buildCard() moves the box into its row.
QWidget *rowText(const QString &title, const QString &subtitle, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *titleLabel = plainLabel(title, box);
    titleLabel->setObjectName(QStringLiteral("rowTitle"));
    QFont font = titleLabel->font();
    font.setPointSize(13);
    titleLabel->setFont(font);
    auto *subtitleLabel = plainLabel(subtitle, box);
    subtitleLabel->setObjectName(QStringLiteral("rowSubtitle"));
    subtitleLabel->setWordWrap(true);
    // Starts from the label's own palette, so that only the text colour differs.
    QPalette grey = subtitleLabel->palette();
    grey.setColor(QPalette::WindowText, QColor(0x61, 0x61, 0x61));
    subtitleLabel->setPalette(grey);
    layout->addWidget(titleLabel);
    layout->addWidget(subtitleLabel);
    return box;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E0E0E0;"));
    return line;
}

// One drop-down row. `key` is the name of the preference and also the object name of the control.
struct ChoiceRow
{
    QString key;
    QString title;
    QString subtitle;
    QStringList options;
};

// The entries must stand in the order of Choice, because buildCard() turns the position into a
// Choice. With two entries swapped, a title would stand beside a control that writes another row's
// preference.
const std::array<ChoiceRow, 5> &choiceRows()
{
    static const std::array<ChoiceRow, 5> rows{{
        {PreferenceKeys::discountType,
         QStringLiteral("Choose a discounting method"),
         QStringLiteral("Select which type of discounting you want(percent or amount)"),
         {kPercent, kAmount}},
        {PreferenceKeys::saleGst,
         QStringLiteral("Sale GST Report"),
         QStringLiteral("Select which type of report you want"),
         {kGst, kSimple}},
        {PreferenceKeys::purchaseGst,
         QStringLiteral("Purchase GST Report"),
         QStringLiteral("Select which type of report you want"),
         {kGst, kSimple}},
        {PreferenceKeys::defaultBill,
         QStringLiteral("Default bill size"),
         QStringLiteral("Select which type of bill you want to print in checkout"),
         {QStringLiteral("57mm"), QStringLiteral("80mm"), QStringLiteral("A4")}},
        {PreferenceKeys::defaultKot,
         QStringLiteral("Default kot bill size"),
         QStringLiteral("Select which type of bill you want to print in kot"),
         {QStringLiteral("57mm"), QStringLiteral("80mm")}},
    }};
    return rows;
}

// Tells three cases apart: no stored key gives no value, true gives "GST" and false gives
// "Simple". A bool alone could not say that nothing was chosen yet, hence the question to
// contains() first.
std::optional<QString> reportKind(const QString &key)
{
    if (!Preferences::contains(key))
        return std::nullopt;
    return Preferences::boolValue(key) ? kGst : kSimple;
}

} // namespace

// The position of an entry is its index in m_flags and m_switches. Values are stored under the
// key, so reordering the table moves rows on the screen without mixing up what was saved.
const std::array<DefaultPreferences::SwitchRow, 8> &DefaultPreferences::switchRows()
{
    using namespace PreferenceKeys;
    static const std::array<SwitchRow, 8> rows{{
        {shareButton, QStringLiteral("Share invoice before sale"),
         QStringLiteral("You can share invoice before saving order at checkout")},
        {barcodeButton, QStringLiteral("Barcode button"),
         QStringLiteral("You will get a barcode button which will open your camera and you can scan product barcode "
                        "to fetch them")},
        {pendingOrders, QStringLiteral("Skip pending orders"),
         QStringLiteral("You will be redirected to checkout after swiping in Sale page")},
        {readyOrders, QStringLiteral("Order Ready"),
         QStringLiteral("Kitchen staff can mark an order ready to notify the staff")},
        {refreshPendingOrders, QStringLiteral("Auto refresh pending orders"),
         QStringLiteral("Pending orders page will be refreshed in the interval of 30 seconds")},
        {inStockButton, QStringLiteral("In stock"), QStringLiteral("You can mark items in/out of stock\n")},
        {showName, QStringLiteral("Save Name"), QStringLiteral("Save name of user who has created the order")},
        {buzzerQrOrder, QStringLiteral("Notification"),
         QStringLiteral("Turn this on to get notification when you receive a new order")},
    }};
    return rows;
}

DefaultPreferences::DefaultPreferences(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("defaultPreferences"));
    setAutoFillBackground(true);

    auto *appBar = new AppBar(QStringLiteral("Preferences"), this);
    appBar->setBackButtonVisible(true);
    if (auto *title = appBar->findChild<QLabel *>(QStringLiteral("appBarTitle")))
        title->setAlignment(Qt::AlignCenter);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 16);
    column->addWidget(buildCard());
    column->addStretch(1);

    setBarOverScrolledBody(this, appBar, content, QStringLiteral("preferencesScroll"));

    // The store answers at once, so the reading ends before the first paint and
    // no change can come in before it.
    readStoredValues();
    // Needs the controls made by buildCard() and the state read just above, so it comes last.
    render();
}

QWidget *DefaultPreferences::buildCard()
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("preferencesCard"));
    // Selected by object name, because the dividers inside the card are QFrames too and would
    // otherwise get the border and rounded corners.
    card->setStyleSheet(QStringLiteral("QFrame#preferencesCard { background: white; border: 1px solid #E0E0E0;"
                                       " border-radius: 12px; }"));
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(16, 4, 16, 4);
    rows->setSpacing(0);

    // Puts a text and its control in one row, with a divider before each row but the first: 8
    // switches and 5 drop-downs make 13 rows and 12 dividers.
    const auto addRow = [&](QWidget *text, QWidget *control) {
        if (rows->count() > 0)
            rows->addWidget(divider(card));
        auto *row = new QWidget(card);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 10, 0, 10);
        line->setSpacing(16);
        text->setParent(row);
        control->setParent(row);
        line->addWidget(text, 1);
        line->addWidget(control, 0, Qt::AlignVCenter);
        rows->addWidget(row);
    };

    for (std::size_t i = 0; i < switchRows().size(); ++i) {
        const SwitchRow &definition = switchRows()[i];
        auto *toggle = new PreferenceSwitch(card);
        toggle->setObjectName(definition.key);
        toggle->setAccessibleName(definition.title);
        // Connected to clicked and not to toggled: setChecked() in render() emits toggled, which
        // would write values back to the store when they are only being shown.
        connect(toggle, &QAbstractButton::clicked, this, [this, i](bool on) {
            // The state changes before render(), which would otherwise set the switch back to its
            // old position.
            m_flags[i] = on;
            render();
            Preferences::setBool(switchRows()[i].key, on);
        });
        m_switches[i] = toggle;
        addRow(rowText(definition.title, definition.subtitle, card), toggle);
    }

    for (int i = 0; i < ChoiceCount; ++i) {
        const ChoiceRow &definition = choiceRows()[static_cast<std::size_t>(i)];
        // A copy made for this pass of the loop; the callback below captures it by value and so
        // still knows its row after the loop has ended.
        const auto row = static_cast<Choice>(i);
        CustomDropDownField::Options options;
        options.items = definition.options;
        options.hint = kSelect;
        options.onChanged = [this, row](const QString &option) { onChoice(row, option); };
        auto *dropDown = new CustomDropDownField(std::move(options), card);
        dropDown->setObjectName(definition.key);
        dropDown->setAccessibleName(definition.title);
        // Only the two paper size rows get their width here; the other three follow the page width
        // in resizeEvent().
        if (row == BillSize || row == KotSize) {
            dropDown->setFixedWidth(kSizeChoiceWidth);
            // Narrow: less padding, so "select" and "80mm" fit whole.
            QComboBox *box = dropDown->comboBox();
            // Added after the existing style sheet: where both set the same property for the same
            // selector the later rule wins, and the rest of the style stays.
            box->setStyleSheet(box->styleSheet()
                               + QStringLiteral("QComboBox { padding: 4px 2px 4px 8px; }"
                                                "QComboBox::drop-down { width: 18px; }"));
        }
        m_dropDowns[static_cast<std::size_t>(i)] = dropDown;
        addRow(rowText(definition.title, definition.subtitle, card), dropDown);
    }
    return card;
}

// Fills the state only and touches no control; render() must follow for the values to be seen.
void DefaultPreferences::readStoredValues()
{
    using namespace PreferenceKeys;
    // Comes before the reads, so that any value it stores is picked up by them.
    Preferences::seedScreenDefaults();
    for (std::size_t i = 0; i < switchRows().size(); ++i)
        m_flags[i] = Preferences::boolValue(switchRows()[i].key);

    // true stands for "percent" and false for "amount", the same mapping onChoice() writes.
    // Without a stored key the choice is not assigned.
    if (Preferences::contains(discountType))
        m_choices[DiscountType] = Preferences::boolValue(discountType) ? kPercent : kAmount;
    m_choices[SaleGst] = reportKind(saleGst);
    m_choices[PurchaseGst] = reportKind(purchaseGst);
    // The paper sizes are kept as the option text itself, such as "80mm", so renaming an option
    // would leave stored values that match no entry.
    m_choices[BillSize] = Preferences::textValue(defaultBill);
    m_choices[KotSize] = Preferences::textValue(defaultKot);
}

// Sets every control from the state, not just the changed one, so calling it again with the same
// state gives the same picture.
void DefaultPreferences::render()
{
    for (std::size_t i = 0; i < m_switches.size(); ++i)
        m_switches[i]->setChecked(m_flags[i]);
    // The discount row shows "amount" for anything but "percent", also while nothing is stored.
    m_dropDowns[DiscountType]->setValue(m_choices[DiscountType] == kPercent ? kPercent : kAmount);
    for (const Choice row : {SaleGst, PurchaseGst, BillSize, KotSize})
        m_dropDowns[row]->setValue(m_choices[row]);
}

// Called with the text of the picked option; `row` decides both the preference to write and the
// form it is stored in.
void DefaultPreferences::onChoice(Choice row, const QString &option)
{
    using namespace PreferenceKeys;
    switch (row) {
    case DiscountType:
        // The row keeps showing the pick; the stored text of the state stays as read.
        Preferences::setBool(discountType, option == kPercent);
        break;
    case SaleGst:
    case PurchaseGst:
        // The state keeps the text while the store keeps a bool, true for "GST". reportKind()
        // reads it back, so the two mappings must change together.
        m_choices[row] = option;
        Preferences::setBool(row == SaleGst ? saleGst : purchaseGst, option == kGst);
        break;
    case BillSize:
    case KotSize:
        // Stored as text, unlike the rows above, since three bill sizes do not fit in a bool.
        m_choices[row] = option;
        Preferences::setText(row == BillSize ? defaultBill : defaultKot, option);
        break;
    // The number of rows and not a row, listed so that the switch names it; nothing is stored or
    // redrawn for it.
    case ChoiceCount:
        return;
    }
    render();
}

// Keeps the three wider drop-downs at a quarter of the page but not below 120 px: a page of 1000
// px gives 250, while one of 400 px would give 100 and gets 120. The floor applies below 480 px.
void DefaultPreferences::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int quarter = std::max(120, width() / 4);
    for (const Choice row : {DiscountType, SaleGst, PurchaseGst})
        m_dropDowns[row]->setFixedWidth(quarter);
}
