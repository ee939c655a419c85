#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include <QCoro/QCoroTask>

#include "core/models/product.h"
#include "core/products/productforminput.h"
#include "core/products/subproduct.h"
#include "core/support/json.h"

// The product form's checks and its save preparation. Each validator gives
// the message shown under its field, or none. Whatever passes here the
// service takes: the form closes as soon as it saves, so a refusal then
// would lose what was typed.
namespace ProductFormRules {

inline constexpr int kMaxNameLength = 200;
inline constexpr int kMaxCodeLength = 64;
inline constexpr double kMaxPrice = 1.0e9;
inline constexpr double kMaxQuantity = 99999;

std::optional<QString> nameValidator(const QString &text);
std::optional<QString> sellingPriceValidator(const QString &text);
std::optional<QString> purchasePriceValidator(const QString &text);
// The price without GST: in mode Excluded the price the owner types, so it
// is needed there (the selling price and its parts are computed from it);
// in mode Included it is computed and empty passes.
std::optional<QString> basePriceValidator(const QString &text, bool typedByOwner);
std::optional<QString> gstRateValidator(const QString &text);
std::optional<QString> mrpValidator(const QString &text);
std::optional<QString> quantityValidator(const QString &text);
// The same on a product being edited, `storedStock` its stock when it has one:
// emptied, the field would leave no stock figure, so it is refused.
std::optional<QString> quantityValidator(const QString &text, const std::optional<QString> &storedStock);
// A row's quantity; a row without a name holds nothing, so its quantity is not checked.
std::optional<QString> subProductQuantityValidator(const QString &text, bool rowHasName);
// A named row must name a product exactly.
std::optional<QString> subProductNameMessage(const QString &name, bool matched);

// The products a row's name names exactly (case and spaces included), through
// every page of the keyword search; none asked for a blank name.
QCoro::Task<QList<Product>> productsNamedExactly(QString name);

// One sub-product per product each row names, in row order, with the row's quantity.
QList<SubProduct> subProductsOf(const QList<QList<Product>> &matches, const QStringList &quantities);

// The input as it is sent: texts without a value ("", blanks, "null") in HSN,
// MRP and seller name become none, and without GST details every GST value is
// dropped. A product that had GST details sends them as null so the stored
// ones go too. A Barcode left empty is sent as null, and a Batch number
// emptied on a product that had one as the empty text (the service's no
// value), so that a stored one is cleared; a batch number never given stays out.
void prepareForSave(ProductFormInput &input, bool gstDetails, bool hadGstDetails, bool hadBatchNumber = false);

// The form's fields whose text the stored record does not hold as it was
// sent, by their labels: what the owner typed that the service kept otherwise.
QStringList fieldsNotStored(const Json &sentBody, const Json &storedRecord);

} // namespace ProductFormRules
