#pragma once

#include <QString>

#include <optional>

#include "core/models/orderiteminput.h"
#include "core/models/product.h"

// A line discount lowers the line's product prices in place and keeps in
// `discountAmt` the whole reduction of the line: (base price before any
// discount - current base price) x quantity, so a second discount replaces
// the first. Typed numbers are read strictly.
namespace LineDiscount {

inline const QString kNegative = QStringLiteral("Discount can't be negative");
inline const QString kAboveValue = QStringLiteral("Discount can't be more than the item's value");
inline const QString kAbovePercent = QStringLiteral("Discount can't be more than 100%");

// A taxable value T: the base becomes T as typed, the GST is added on top
// (splitGst, Excluded).
// False, with nothing changed, when T is not a number.
bool applyTaxableValue(Product &product, const QString &taxable);
// A total value S: the base is worked back out of S (splitGst, Included) and
// kept unrounded.
bool applyTotalValue(Product &product, const QString &total);

// The entry a percent typed into a field stands for: base - p% of base, in
// shortest form; none when the text is not a number.
std::optional<QString> percentEntry(double base, const QString &percentText);
// The message refusing a typed percent; none when it is 0 to 100.
std::optional<QString> percentRefusal(const QString &percentText);

// What the discount's two fields start from, for the product as the catalogue
// has it now: the amount each field's hint shows and the base a percent typed
// into it is taken of. With a GST rate the taxable field starts from the base
// price as stored ("null" when there is none, a percent then taking the
// selling price); without one, from the selling price. The total field always
// starts from the selling price.
struct Bases
{
    QString taxableHint;
    double taxable = 0;
    QString totalHint;
    double total = 0;
};
Bases bases(const Product &fresh, bool hasRate);

struct Entries
{
    std::optional<QString> taxable;
    std::optional<QString> total;
};

enum class Outcome { applied, nothingFilled, notANumber, refused };

struct Result
{
    Outcome outcome = Outcome::nothingFilled;
    QString message; // for refused
};

// Submit: the taxable entry wins over the total entry. A discount that would
// be negative or above the line's value changes nothing.
Result submit(OrderItemInput &line, const Entries &entries);

} // namespace LineDiscount
