/*
 * Collects a line discount in one or two text fields and passes it to the caller's submit
 * function. Each edit updates m_entries at once, so Submit reads the entries and not the widgets.
 * In percent mode an entry holds the value worked out from the base price, while the typed
 * percentage is kept beside it for the check on Submit. The outcome of the submit function then
 * decides whether the dialog closes or stays open with a message.
 */
#include "ui/sale/linediscountdialog.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "core/support/locator.h"
#include "ui/controls/custombutton.h"
#include "ui/controls/customtextfield.h"

namespace {

QIcon percentIcon()
{
    QPixmap pixmap(24, 24);
    // A new QPixmap has undefined contents, so without the fill, stray pixels could show around
    // the sign.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont font = painter.font();
    font.setPixelSize(16);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("%"));
    return QIcon(pixmap);
}

} // namespace

LineDiscountDialog::LineDiscountDialog(const Product &fresh, bool hasRate, bool percentMode, Submit submit,
                                       QWidget *parent, Style style)
    : ModalDialog(parent)
    , m_percentMode(percentMode)
    , m_submit(std::move(submit))
{
    setObjectName(QStringLiteral("lineDiscountDialog"));
    setWindowTitle(QStringLiteral("Discount"));
    // Worked out before the fields are built, as their hints come from it; the two bases are kept
    // for converting percentages later.
    const LineDiscount::Bases bases = LineDiscount::bases(fresh, hasRate);
    m_taxableBase = bases.taxable;
    m_totalBase = bases.total;

    auto *layout = new QVBoxLayout(panel());
    layout->setContentsMargins(24, 20, 24, 12);
    auto *title = new QLabel(QStringLiteral("Discount"), this);
    title->setObjectName(QStringLiteral("discountTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.4);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    // A hidden widget takes no room in the layout, so the sale return's dialog begins with the
    // field.
    title->setVisible(style == Style::standard);

    const QIcon suffix = percentMode ? percentIcon() : QIcon();
    m_taxable = new CustomTextField(
        {.hintText = QStringLiteral("Enter Taxable Value   (") + bases.taxableHint + QLatin1Char(')'),
         .suffixIcon = suffix,
         .keyboardType = KeyboardType::numberDecimal,
         .onChanged = [this](const QString &text) { onTaxableChanged(text); }},
        this);
    m_taxable->setObjectName(QStringLiteral("taxableField"));
    layout->addWidget(m_taxable);

    // Without a rate m_total stays null, which totalField() then returns, and no total entry can
    // be made.
    if (hasRate) {
        auto *orLabel = new QLabel(QStringLiteral("or"), this);
        orLabel->setObjectName(QStringLiteral("orLabel"));
        orLabel->setAlignment(Qt::AlignCenter);
        layout->addWidget(orLabel);
        m_total = new CustomTextField({.hintText = (style == Style::standard ? QStringLiteral("Enter total value   (")
                                                                             : QStringLiteral("Enter total ("))
                                           + bases.totalHint + QLatin1Char(')'),
                                       .suffixIcon = suffix,
                                       .keyboardType = KeyboardType::numberDecimal,
                                       .onChanged = [this](const QString &text) { onTotalChanged(text); }},
                                      this);
        m_total->setObjectName(QStringLiteral("totalField"));
        layout->addWidget(m_total);
    }

    auto *submitButton = new CustomButton(
        QStringLiteral("Submit"), [this] { onSubmit(); }, this);
    submitButton->setObjectName(QStringLiteral("submitButton"));
    layout->addWidget(submitButton, 0, Qt::AlignHCenter);
    setMainButton(submitButton);
}

void LineDiscountDialog::onTaxableChanged(const QString &text)
{
    // An emptied field must count as not filled: a taxable entry left behind would still win over
    // the total on Submit.
    if (text.isEmpty()) {
        m_entries.taxable.reset();
        m_taxablePercent.clear();
        return;
    }
    if (!m_percentMode) {
        m_entries.taxable = text;
        return;
    }
    // A text that is no number stays as typed, so Submit refuses it as the amount mode does.
    m_entries.taxable = LineDiscount::percentEntry(m_taxableBase, text).value_or(text);
    // Kept as typed because the entry now holds the converted value, from which onSubmit() could
    // not check the percentage.
    m_taxablePercent = text;
}

void LineDiscountDialog::onTotalChanged(const QString &text)
{
    if (text.isEmpty()) {
        m_entries.total.reset();
        m_totalPercent.clear();
        return;
    }
    if (!m_percentMode) {
        m_entries.total = text;
        return;
    }
    // As with the taxable field, text that cannot be converted is stored unchanged.
    m_entries.total = LineDiscount::percentEntry(m_totalBase, text).value_or(text);
    m_totalPercent = text;
}

void LineDiscountDialog::onSubmit()
{
    // With "10" in the taxable field and "150" in the total field, just the "10" is checked here;
    // clear the taxable field and the "150" is checked instead.
    if (m_percentMode) {
        // The field Submit would use: the taxable one wins.
        const QString percent = m_entries.taxable ? m_taxablePercent : m_entries.total ? m_totalPercent : QString();
        if (const auto message = LineDiscount::percentRefusal(percent)) {
            locator().globalServices().errorSnackBar(*message);
            return;
        }
    }
    // Calling an empty std::function throws, so a dialog without a submit function uses a default
    // Result.
    const LineDiscount::Result result = m_submit ? m_submit(m_entries) : LineDiscount::Result{};
    switch (result.outcome) {
    case LineDiscount::Outcome::applied:
    // Submitting with nothing filled in closes the dialog just as an applied discount does.
    case LineDiscount::Outcome::nothingFilled:
        accept();
        return;
    // This case and the next return without accept(), so the typed text stays and can be
    // corrected.
    case LineDiscount::Outcome::notANumber:
        locator().globalServices().errorSnackBar(QStringLiteral("Enter a valid number"));
        return;
    case LineDiscount::Outcome::refused:
        locator().globalServices().errorSnackBar(result.message);
        return;
    }
}
