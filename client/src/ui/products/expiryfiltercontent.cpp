#include "ui/products/expiryfiltercontent.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "ui/controls/custombutton.h"
#include "ui/controls/customtextfield.h"

namespace {

// Up to six digits: the service looks at most that far ahead anyway.
bool isWholeDays(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    return digits.match(text.trimmed()).hasMatch();
}

} // namespace

ExpiryFilterContent::ExpiryFilterContent(std::function<void(int)> onDaysSelected, QWidget *parent)
    : QWidget(parent)
    , m_onDaysSelected(std::move(onDaysSelected))
    , m_radios(new QButtonGroup(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const int days : {7, 15, 30, 90, 180}) {
        auto *radio = new QRadioButton(QString::number(days), this);
        radio->setObjectName(QStringLiteral("expiryDays%1").arg(days));
        radio->setChecked(days == m_selectedDays);
        m_radios->addButton(radio, days);
        layout->addWidget(radio);
    }
    connect(m_radios, &QButtonGroup::idClicked, this, [this](int days) { m_selectedDays = days; });
    layout->addSpacing(20);

    auto *custom = new CustomTextField(
        CustomTextField::Options{
            .hintText = QStringLiteral("Custom Expiry"),
            .keyboardType = KeyboardType::number,
            // The radios stay as they are: the typed count simply wins on "Submit".
            .onChanged =
                [this](const QString &text) {
                    if (isWholeDays(text))
                        m_selectedDays = text.trimmed().toInt();
                },
        },
        this);
    custom->setObjectName(QStringLiteral("customExpiryField"));
    layout->addWidget(custom);
    layout->addSpacing(20);

    auto *submit = new CustomButton(
        QStringLiteral("Submit"), [this] { m_onDaysSelected(m_selectedDays); },
        CustomButton::Options{.padding = QMargins(10, 10, 10, 10), .margin = 0}, this);
    submit->setObjectName(QStringLiteral("submitExpiryButton"));
    layout->addWidget(submit);
}
