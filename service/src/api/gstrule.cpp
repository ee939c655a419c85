#include "api/gstrule.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <QList>

#include "api/bodyrules.h"

namespace svc::gstrule {

using namespace bodyrules;

namespace {

constexpr std::size_t kKeyCount = 4;

const char *keyAt(const TaxKeys &keys, std::size_t index)
{
    const char *const all[kKeyCount] = {keys.base, keys.igst, keys.cgst, keys.sgst};
    return all[index];
}

// What one of the tills' rules gives the GST keys: the values each key may
// have, to the paisa (more than one where the tills' two ways of working it
// out may round apart), in the order of TaxKeys.
struct TaxRule
{
    QList<double> allowed[kKeyCount];
};

// The GST is in the price (the product form with GST included, a discount to a
// total value): the base is worked back out of it, each part rounded on its own.
TaxRule taxFromPrice(double price, double rate)
{
    const double base = price * 100 / (100 + rate);
    const double tax = price - base;
    return TaxRule{{{base}, {tax}, {tax / 2}, {tax / 2}}};
}

// Whether two prices are one: worked out alike, they are the same number; a
// till that works in another order may differ in the last binary digits.
bool samePrice(double a, double b)
{
    return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(a));
}

// The GST is added to the base (the product form with GST excluded, a discount
// to a taxable value): the price is the base and its tax, as worked out, not
// rounded (a price a paisa off would let the tax be rounded either way).
std::optional<TaxRule> taxFromBase(double price, double base, double rate)
{
    const double tax = base * rate / 100;
    if (!samePrice(price, base + base * (rate / 100)) && !samePrice(price, base + tax))
        return std::nullopt;
    return TaxRule{{{base}, {tax, price - base}, {tax / 2, (price - base) / 2}, {tax / 2, (price - base) / 2}}};
}

std::optional<double> amountAt(const Json &map, const char *key)
{
    const auto found = map.find(key);
    return found == map.end() ? std::nullopt : numberOf(*found);
}

// The first key whose sent value the rule does not give; none when it gives them all.
std::optional<std::size_t> firstMismatch(const Json &map, const TaxKeys &keys, const TaxRule &rule)
{
    for (std::size_t key = 0; key < kKeyCount; ++key) {
        const auto sent = amountAt(map, keyAt(keys, key));
        if (!sent)
            continue;
        const auto &allowed = rule.allowed[key];
        if (std::none_of(allowed.begin(), allowed.end(),
                         [&](double value) { return paiseOf(value) == paiseOf(*sent); }))
            return key;
    }
    return std::nullopt;
}

} // namespace

std::optional<double> numberOf(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string() && value.get<std::string>().size() <= size_t(kMaxCodeLength))
        return decimalOf(QString::fromStdString(value.get<std::string>()));
    return std::nullopt;
}

std::optional<double> rateOf(const Json &productRecord)
{
    const auto found = productRecord.find("GSTRate");
    if (found == productRecord.end())
        return std::nullopt;
    const auto rate = numberOf(*found);
    if (!rate || !std::isfinite(*rate) || *rate <= -100)
        return std::nullopt;
    return rate;
}

void checkTaxParts(const Json &map, const TaxKeys &keys, double price, std::optional<double> rate, const QString &path)
{
    QList<TaxRule> rules;
    if (rate) {
        rules.append(taxFromPrice(price, *rate));
        if (const auto base = amountAt(map, keys.base)) {
            if (const auto fromBase = taxFromBase(price, *base, *rate))
                rules.append(*fromBase);
        }
    }
    if (!rate || *rate == 0)
        rules.append(TaxRule{{{price, 0}, {0}, {0}, {0}}});
    for (const TaxRule &rule : rules) {
        if (!firstMismatch(map, keys, rule))
            return;
    }
    // Named by what the price gives: that is what the product form would write.
    const TaxRule &shown = rules.first();
    const std::size_t key = firstMismatch(map, keys, shown).value_or(0);
    const QString expected = amountText(shown.allowed[key].first());
    const QString name = QString::fromUtf8(keyAt(keys, key));
    reject(path.isEmpty() ? name : path + QLatin1Char('.') + name,
           rate ? QStringLiteral("must be %1, as the price and the product's GST rate %2 give")
                      .arg(expected, QString::number(*rate, 'g', 10))
                : QStringLiteral("must be %1: the product has no GST rate").arg(expected));
}

} // namespace svc::gstrule
