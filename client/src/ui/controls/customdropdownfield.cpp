/*
 * Wraps a combo box and an error label around two sources for the choice: the user's pick and the
 * page's value. Display and validation both ask currentChoice(), which prefers the pick. Only an
 * item activated by the user sets the pick and calls onChanged; an index set from code does
 * neither, so setValue() never triggers the handler.
 */
#include "ui/controls/customdropdownfield.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/controls/fielddecoration.h"
#include "ui/controls/wheelguard.h"

namespace {

const QString kComboStyle = QStringLiteral(
    "QComboBox { background: white; border: 1px solid #9E9E9E; border-radius: 10px; padding: 4px 10px;"
    " font-size: 16px; }"
    "QComboBox:focus { border: 2px solid #0047FF; }"
    "QComboBox::drop-down { border: none; width: 28px; }"
    "QComboBox::down-arrow { image: url(:/assets/icon/arrow_drop_down.svg); width: 20px; height: 20px; }"
    "QComboBox QAbstractItemView { background: white; selection-background-color: #E3EAFF;"
    " selection-color: black; }");

} // namespace

CustomDropDownField::CustomDropDownField(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_combo(new QComboBox(this))
    , m_error(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_combo->setObjectName(QStringLiteral("field"));
    m_combo->setMinimumHeight(FieldDecoration::kFieldHeight);
    m_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_combo->setStyleSheet(kComboStyle);
    WheelGuard::install(m_combo);
    m_combo->addItems(m_options.items);
    if (m_options.hint)
        m_combo->setPlaceholderText(*m_options.hint);
    layout->addWidget(m_combo);

    m_error->setObjectName(QStringLiteral("errorText"));
    FieldDecoration::styleError(m_error);
    layout->addWidget(m_error);

    setFixedWidth(kWidth);
    // Has to follow addItems(), because the value is searched for among the items. It also undoes
    // a first item that the combo box may have selected by itself.
    showChoice();

    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        const QString choice = m_combo->itemText(index);
        // Remember first, so a handler that reads the choice sees the pick.
        m_pick = choice;
        if (m_options.onChanged)
            m_options.onChanged(choice);
    });
}

// With value "A" and a pick of "B", a later setValue("C") is stored but the answer stays "B".
std::optional<QString> CustomDropDownField::currentChoice() const
{
    return m_pick ? m_pick : m_options.value;
}

void CustomDropDownField::setValue(std::optional<QString> value)
{
    m_options.value = std::move(value);
    showChoice();
}

QString CustomDropDownField::errorText() const
{
    // isHidden() looks at the label's own state, so a message is reported even while the page
    // around it is not on the screen.
    return m_error->isHidden() ? QString() : m_error->text();
}

bool CustomDropDownField::validate()
{
    const std::optional<QString> choice = currentChoice();
    std::optional<QString> message;
    // A validator replaces the built-in check altogether, so it has to deal with a missing choice
    // itself.
    if (m_options.validator)
        message = m_options.validator(choice);
    else if (!choice || choice->isEmpty())
        message = QStringLiteral("Please select a Business Type");
    if (!message) {
        // Hiding leaves the old text in the label, which is why errorText() tests for hidden
        // first.
        m_error->hide();
        return true;
    }
    m_error->setText(*message);
    m_error->show();
    return false;
}

// The search compares the whole text and its case, so "retail" does not find "Retail" and gives
// -1. Such a choice still counts in validate(), which looks at the text and not at the index.
void CustomDropDownField::showChoice()
{
    const std::optional<QString> choice = currentChoice();
    // A choice that is not among the items shows the hint.
    m_combo->setCurrentIndex(choice ? m_combo->findText(*choice) : -1);
}
