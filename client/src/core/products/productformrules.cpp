/*
 * Holds the product form's checks and the steps around its save. A validator returns the message
 * to show, or none when the text is accepted. For sub-products, productsNamedExactly finds the
 * products behind a typed name and subProductsOf joins them with the typed quantities. Before a
 * save, prepareForSave settles which values are sent or cleared; afterwards fieldsNotStored
 * compares the sent body with the service's record. No state is kept between calls.
 */
#include "core/products/productformrules.h"

#include <utility>

#include "core/products/searchproductservices.h"
#include "core/support/json.h"
#include "core/support/numbertext.h"

namespace ProductFormRules {

namespace {

const QString kNoComma = QStringLiteral("(,) characters are not allowed");
const QString kInvalidPrice = QStringLiteral("Enter a valid price");
const QString kMaximumQuantity = QStringLiteral("Maximum value is 99999");
const QString kInvalidQuantity = QStringLiteral("Enter a valid quantity");

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// Both ends of the range count as prices, so 0 is valid; a text that does not parse is not a
// price.
bool isPrice(const QString &text)
{
    const auto value = parseDecimal(text);
    return value && *value >= 0 && *value <= kMaxPrice;
}

// Blanks and "null" are what the service and a loaded product use for no value.
std::optional<QString> withValue(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("null"))
        return std::nullopt;
    return trimmed;
}

// A text field's value as the service keeps it: trimmed, with "" and "null" for none.
std::optional<QString> textValue(const Json &value)
{
    // A value that is not a string is compared by its JSON text, so the number 5 equals the string
    // "5".
    if (!value.is_string())
        return value.is_null() ? std::nullopt : std::optional<QString>(toQString(value.dump()));
    return withValue(toQString(value.get<std::string>()));
}

} // namespace

std::optional<QString> nameValidator(const QString &text)
{
    if (isBlank(text))
        return QStringLiteral("Please enter product name");
    return std::nullopt;
}

std::optional<QString> sellingPriceValidator(const QString &text)
{
    // Tested first, so "1,200" gets the message about commas and not the general one.
    if (text.contains(QLatin1Char(',')))
        return kNoComma;
    if (text.isEmpty())
        return QStringLiteral("Please enter selling price");
    if (!isPrice(text))
        return kInvalidPrice;
    return std::nullopt;
}

std::optional<QString> purchasePriceValidator(const QString &text)
{
    if (text.contains(QLatin1Char(',')))
        return kNoComma;
    if (!isBlank(text) && !isPrice(text))
        return kInvalidPrice;
    return std::nullopt;
}

// A blank base price is refused only when `typedByOwner` is set; a text that is not blank is held
// to the price range either way.
std::optional<QString> basePriceValidator(const QString &text, bool typedByOwner)
{
    if (typedByOwner && isBlank(text))
        return QStringLiteral("Please enter base selling price");
    if (!isBlank(text) && !isPrice(text))
        return kInvalidPrice;
    return std::nullopt;
}

std::optional<QString> gstRateValidator(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("Enter Rate");
    const auto rate = parseDecimal(text);
    // 0 and 100 both pass. The lower bound also keeps away the rate of -100, at which calculateGst
    // does nothing.
    if (!rate || *rate < 0 || *rate > 100)
        return QStringLiteral("Enter a rate from 0 to 100");
    return std::nullopt;
}

std::optional<QString> mrpValidator(const QString &text)
{
    // Blank and "null" both mean no MRP, so a loaded product without one passes unchanged.
    if (!withValue(text))
        return std::nullopt;
    if (!isPrice(text))
        return QStringLiteral("Enter a valid MRP");
    return std::nullopt;
}

std::optional<QString> quantityValidator(const QString &text, const std::optional<QString> &storedStock)
{
    if (text.contains(QLatin1Char(',')))
        return kNoComma;
    // A product with stored stock may not have its quantity blanked, and the message quotes the
    // old figure so that it can be typed again. Without stored stock an empty quantity is accepted
    // below.
    if (storedStock && isBlank(text))
        return QStringLiteral("Enter the quantity in stock (it was %1)").arg(storedStock->trimmed());
    if (text.isEmpty())
        return std::nullopt;
    const auto value = parseDecimal(text);
    if (!value)
        return kInvalidQuantity;
    if (*value > kMaxQuantity)
        return kMaximumQuantity;
    // Stock may stand below zero after sales; it is kept as it is.
    if (*value < -kMaxQuantity)
        return kInvalidQuantity;
    return std::nullopt;
}

std::optional<QString> quantityValidator(const QString &text)
{
    return quantityValidator(text, std::nullopt);
}

// The maximum applies to every row, but the other quantity rules only once the row has a name. A
// quantity of 0 passes in an unnamed row and is refused in a named one.
std::optional<QString> subProductQuantityValidator(const QString &text, bool rowHasName)
{
    if (text.contains(QLatin1Char(',')))
        return QStringLiteral("(,) character are not allowed");
    const auto value = parseDecimal(text);
    if (!text.isEmpty() && value && *value > kMaxQuantity)
        return kMaximumQuantity;
    if (!rowHasName)
        return std::nullopt;
    if (!value)
        return kInvalidQuantity;
    if (*value <= 0)
        return QStringLiteral("Enter a quantity above 0");
    return std::nullopt;
}

// A blank name gets no message, since an unused row is not an error.
std::optional<QString> subProductNameMessage(const QString &name, bool matched)
{
    if (isBlank(name) || matched)
        return std::nullopt;
    return QStringLiteral("No product has exactly this name");
}

QCoro::Task<QList<Product>> productsNamedExactly(QString name)
{
    QList<Product> named;
    if (isBlank(name))
        co_return named;
    // The search finds the text anywhere in a name or barcode, a page at a
    // time, names equal to it (in any case) first: past the first other name
    // no exact one follows.
    const QString lowered = name.toLower();
    const SearchProductServices search;
    // Bounds the number of requests when full pages of equal names keep coming.
    constexpr int kMaxPages = 50;
    for (int page = 1; page <= kMaxPages; ++page) {
        const QList<Product> found = co_await search.searchproductPage(name, page);
        for (const Product &product : found) {
            const QString candidate = product.name.value_or(QString());
            // For "Tea", a product named "TEA" passes this test but is not taken, and the search
            // goes on; "Tea Mug" ends it with what was found so far.
            if (candidate.toLower() != lowered)
                co_return named;
            if (candidate == name)
                named.append(product);
        }
        // A page that is not full is the last one.
        if (found.size() < SearchProductServices::kPageLimit)
            break;
    }
    co_return named;
}

QList<SubProduct> subProductsOf(const QList<QList<Product>> &matches, const QStringList &quantities)
{
    QList<SubProduct> subs;
    for (qsizetype row = 0; row < matches.size(); ++row) {
        // value() gives an empty string past the end of the list, so fewer quantities than rows
        // never index out of range.
        const auto quantity = parseDecimal(quantities.value(row));
        if (!quantity)
            continue;
        // Each product matched by the row gets the row's full quantity: two matches at quantity 3
        // become two entries of 3.
        for (const Product &product : matches.at(row))
            subs.append(SubProduct{product.name, product.id, *quantity});
    }
    return subs;
}

// Must run before toMap builds the body, which reads `condition` and tells unset texts from empty
// ones. The two `had` flags decide whether an emptied value is sent as cleared or left out.
void prepareForSave(ProductFormInput &input, bool gstDetails, bool hadGstDetails, bool hadBatchNumber)
{
    input.hsn = withValue(input.hsn);
    input.mrp = withValue(input.mrp);
    input.barCode = withValue(input.barCode);
    input.batchNumber = withValue(input.batchNumber);
    // Empty rather than unset: toMap leaves out an unset batch number, and the body would then not
    // mention the removal.
    if (!input.batchNumber && hadBatchNumber)
        input.batchNumber = QString();
    input.sellerName = withValue(input.sellerName);
    // With GST details the computed prices and taxes stay as they are; the resets below are for a
    // form without them.
    if (gstDetails) {
        input.condition = true;
        return;
    }
    input.gstRate.reset();
    input.saleSGST.reset();
    input.saleCGST.reset();
    input.saleIGST.reset();
    input.purchaseSGST.reset();
    input.purchaseCGST.reset();
    input.purchaseIGST.reset();
    input.baseSellingPrice.reset();
    input.basePurchasePrice.reset();
    // Still true for a product that had GST details, so that toMap sends the texts just reset as
    // nulls; for one that had none, the GST keys stay out of the body.
    input.condition = hadGstDetails;
}

QStringList fieldsNotStored(const Json &sentBody, const Json &storedRecord)
{
    static const std::pair<const char *, QString> kTextFields[] = {
        {"name", QStringLiteral("Name")},
        {"barCode", QStringLiteral("Barcode")},
        {"batchNumber", QStringLiteral("Batch number")},
        {"hsn", QStringLiteral("HSN")},
    };
    QStringList kept;
    // Without two objects there is nothing to compare, so an empty result does not prove that the
    // fields were stored.
    if (!sentBody.is_object() || !storedRecord.is_object())
        return kept;
    for (const auto &[key, label] : kTextFields) {
        // A key that was not sent, such as a blank barcode left out by toMap, is not reported.
        if (!sentBody.contains(key))
            continue;
        // A key the record lacks counts as null, which equals a sent "" or "null". Trimming makes
        // a sent "Tea " equal to a stored "Tea".
        const Json stored = storedRecord.contains(key) ? storedRecord.at(key) : Json();
        if (textValue(sentBody.at(key)) != textValue(stored))
            kept.append(label);
    }
    return kept;
}

} // namespace ProductFormRules
