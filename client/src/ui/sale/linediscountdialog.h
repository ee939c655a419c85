#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "core/models/product.h"
#include "core/sale/linediscount.h"
#include "ui/controls/modaldialog.h"

class CustomTextField;

// The line discount: a lower unit price typed as a taxable value or, for a
// product with a GST rate, as a total value; in percent mode each field
// takes a percentage of the product's current catalogue price instead.
// Submit hands the entries to the cart; a refused discount keeps the dialog
// open with the reason shown. A click beside it closes it with no change.
class LineDiscountDialog : public ModalDialog
{
    Q_OBJECT

public:
    using Submit = std::function<LineDiscount::Result(const LineDiscount::Entries &)>;

    // The sale-return cart's dialog has no title and a shorter hint on its total field.
    enum class Style { standard, saleReturn };

    // `fresh` is the product as the service has it now: its prices give the hints and the percent base.
    LineDiscountDialog(const Product &fresh, bool hasRate, bool percentMode, Submit submit, QWidget *parent = nullptr,
                       Style style = Style::standard);

    const LineDiscount::Entries &entries() const { return m_entries; }
    CustomTextField *taxableField() const { return m_taxable; }
    CustomTextField *totalField() const { return m_total; }

private:
    void onTaxableChanged(const QString &text);
    void onTotalChanged(const QString &text);
    void onSubmit();

    bool m_percentMode;
    double m_taxableBase;
    double m_totalBase;
    Submit m_submit;
    LineDiscount::Entries m_entries;
    QString m_taxablePercent;
    QString m_totalPercent;
    CustomTextField *m_taxable;
    CustomTextField *m_total = nullptr;
};
