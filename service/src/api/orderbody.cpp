#include "api/orderbody.h"

#include <algorithm>
#include <iterator>

#include <QDate>

#include "api/bodyrules.h"
#include "api/gstrule.h"
#include "http/httperror.h"

namespace svc {

using namespace bodyrules;

namespace {

const Json &nullJson()
{
    static const Json value;
    return value;
}

// How one key of an order map is checked.
enum class Rule {
    Text, // a text or null
    Plain, // a text, a number or null: values shown or compared as text
    Flag, // true, false or null
    Number, // a number or null
    Integer, // a whole number or null
    Decimal, // a number or a decimal text, required
    DecimalOrNot, // a number, a decimal text or null
    Amount, // a number, a decimal text, "", "null" or null
    Money, // as Amount, and not negative to the paisa: a line's prices and tax parts, as a sale keeps them
    Paise, // as Amount, and an amount in whole paise not below zero: a line's discount
    DateTime, // a date-time text, required
    Date, // null or a text starting with a yyyy-MM-dd date
    KotId, // null or a kotId text (kotIdText): the form of a new one is checked where it is made
    Lines, // the order's lines
    Payments, // the order's payment rows
    Product, // a line's product: a map, an id text or null
};

struct KeyRule
{
    const char *key;
    Rule rule;
    int maxLength = kMaxCodeLength;
    double low = -kMaxAmount;
    double high = kMaxAmount;
};

// The keys a held order keeps, as the till writes them; "_id", "user",
// "createdAt" and "updatedAt" are the service's own and never taken from a body.
const KeyRule kOrderRules[] = {
    {"userName", Rule::Text, kMaxNameLength},
    {"subUserName", Rule::Text, kMaxNameLength},
    {"orderReady", Rule::Flag},
    {"id", Rule::Text},
    {"kotId", Rule::KotId},
    {"orderItems", Rule::Lines},
    {"modeOfPayment", Rule::Payments},
    {"party", Rule::Text},
    {"reciverName", Rule::Text, kMaxNameLength},
    {"businessName", Rule::Text, kMaxNameLength},
    {"businessAddress", Rule::Text, kMaxNoteLength},
    {"gst", Rule::Text},
    {"tableNo", Rule::Plain},
    {"invoiceNum", Rule::Text},
    {"estimateNum", Rule::Plain},
    {"total", Rule::Amount, kMaxCodeLength, 0, kMaxAmount},
};

const KeyRule kLineRules[] = {
    {"price", Rule::Decimal, kMaxCodeLength, 0, kMaxAmount},
    {"quantity", Rule::Number, kMaxCodeLength, 0, kMaxQuantity},
    {"product", Rule::Product},
    {"saleCGST", Rule::Money},
    {"saleSGST", Rule::Money},
    {"baseSellingPrice", Rule::Money},
    {"saleIGST", Rule::Money},
    {"discountAmt", Rule::Paise},
    {"originalbaseSellingPrice", Rule::Money},
};

// A product as the line carries it: stock may have gone below zero by sales;
// its GST parts and base prices are not below zero to the paisa (a rounded
// tax part of a zero rate can read "-0.00"), as the product's own.
const KeyRule kProductRules[] = {
    {"name", Rule::Text, kMaxNameLength},
    {"sellingPrice", Rule::DecimalOrNot, kMaxCodeLength, 0, kMaxAmount},
    {"barCode", Rule::Text},
    {"image", Rule::Text, kMaxNoteLength},
    {"quantity", Rule::Number},
    {"user", Rule::Text},
    {"hsn", Rule::Text},
    {"mrp", Rule::Number, kMaxCodeLength, 0, kMaxAmount},
    {"_id", Rule::Text},
    {"purchasePrice", Rule::DecimalOrNot, kMaxCodeLength, 0, kMaxAmount},
    {"createdAt", Rule::DateTime},
    {"__v", Rule::Integer, kMaxCodeLength, 0, kMaxAmount},
    {"GSTRate", Rule::Amount, kMaxCodeLength, 0, kMaxRate},
    {"saleSGST", Rule::Money},
    {"saleCGST", Rule::Money},
    {"saleIGST", Rule::Money},
    {"baseSellingPrice", Rule::Money},
    {"purchaseSGST", Rule::Money},
    {"purchaseCGST", Rule::Money},
    {"purchaseIGST", Rule::Money},
    {"basePurchasePrice", Rule::Money},
    {"sellerName", Rule::Plain, kMaxNameLength},
    {"batchNumber", Rule::Text},
    {"quantityToBeSold", Rule::Number, kMaxCodeLength, 0, kMaxQuantity},
    {"available", Rule::Flag},
    {"expiryDate", Rule::Date},
};

// One payment row: its mode and amount.
const KeyRule kPaymentRules[] = {
    {"mode", Rule::Text, kMaxNameLength},
    {"amount", Rule::Amount, kMaxCodeLength, 0, kMaxAmount},
};

Json readMap(const Json &map, const QString &path, const KeyRule *begin, const KeyRule *end, bool flat);
void checkLineTax(const Json &line, const QString &path);
QString kotIdText(const Json &value, const QString &name);

// One value of a map; `name` is its place in the order ("orderItems[2].product.createdAt").
class ValueCheck
{
public:
    ValueCheck(const Json &value, QString name)
        : m_value(value)
        , m_name(std::move(name))
    {}

    [[noreturn]] void reject(const QString &problem) const { bodyrules::reject(m_name, problem); }

    Json read(const KeyRule &rule) const
    {
        switch (rule.rule) {
        case Rule::Text:
            text(rule, QStringLiteral("must be a text or null"));
            return m_value;
        case Rule::Plain:
            if (m_value.is_number())
                number(rule);
            else
                text(rule, QStringLiteral("must be a text, a number or null"));
            return m_value;
        case Rule::Flag:
            if (!m_value.is_null() && !m_value.is_boolean())
                reject(QStringLiteral("must be true, false or null"));
            return m_value;
        case Rule::Number:
            if (!m_value.is_null() && !m_value.is_number())
                reject(QStringLiteral("must be a number or null"));
            number(rule);
            return m_value;
        case Rule::Integer:
            if (!m_value.is_null() && !m_value.is_number_integer())
                reject(QStringLiteral("must be a whole number or null"));
            number(rule);
            return m_value;
        case Rule::Decimal:
            if (m_value.is_null())
                reject(QStringLiteral("is required"));
            decimal(rule, false);
            return m_value;
        case Rule::DecimalOrNot:
            decimal(rule, false);
            return m_value;
        case Rule::Amount:
            if (!m_value.is_null() && !m_value.is_string() && !m_value.is_number())
                reject(QStringLiteral("must be a text, a number or null"));
            decimal(rule, true);
            return m_value;
        case Rule::Money:
            if (!m_value.is_null() && !m_value.is_string() && !m_value.is_number())
                reject(QStringLiteral("must be a text, a number or null"));
            decimal(rule, true);
            money(rule);
            return m_value;
        case Rule::Paise:
            if (!m_value.is_null() && !m_value.is_string() && !m_value.is_number())
                reject(QStringLiteral("must be a text, a number or null"));
            decimal(rule, true);
            paise(rule);
            return m_value;
        case Rule::DateTime:
            if (!m_value.is_string() || !isDateTimeText(textOf()))
                reject(QStringLiteral("must be a date-time text"));
            return m_value;
        case Rule::Date:
            date();
            return m_value;
        case Rule::KotId:
            if (!m_value.is_null())
                kotIdText(m_value, m_name);
            return m_value;
        case Rule::Lines:
            return lines();
        case Rule::Payments:
            return payments();
        case Rule::Product:
            return product();
        }
        return m_value;
    }

private:
    QString textOf() const { return QString::fromStdString(m_value.get<std::string>()); }

    void text(const KeyRule &rule, const QString &wrongKind) const
    {
        if (m_value.is_null())
            return;
        if (!m_value.is_string())
            reject(wrongKind);
        if (const auto problem = textProblem(textOf(), rule.maxLength))
            reject(*problem);
    }

    void number(const KeyRule &rule) const
    {
        if (!m_value.is_number())
            return;
        if (const auto problem = rangeProblem(m_value.get<double>(), rule.low, rule.high))
            reject(*problem);
    }

    // The value read as decimal() reads it; none for no value.
    std::optional<double> valueOf() const
    {
        return m_value.is_number()                                     ? std::optional(m_value.get<double>())
            : m_value.is_string() && textOf().size() <= kMaxCodeLength ? decimalOf(textOf())
                                                                       : std::nullopt;
    }

    // An amount of money read as decimal() reads it: not negative once rounded to the paisa.
    void money(const KeyRule &rule) const
    {
        const auto value = valueOf();
        if (!value)
            return;
        if (const auto problem = amountProblem(*value, rule.high))
            reject(*problem);
    }

    // An amount the tills work out to the paisa: whole paise, not below zero.
    void paise(const KeyRule &rule) const
    {
        const auto value = valueOf();
        if (!value)
            return;
        if (const auto problem = paiseProblem(*value, rule.high))
            reject(*problem);
    }

    // A number or a decimal text within the rule's range; with `blankAllowed`
    // also "", "null" and null, the texts the till writes for "no value".
    void decimal(const KeyRule &rule, bool blankAllowed) const
    {
        if (m_value.is_null())
            return;
        if (m_value.is_number()) {
            number(rule);
            return;
        }
        const QString text = m_value.is_string() ? textOf() : QString();
        if (m_value.is_string() && text.size() <= kMaxCodeLength) {
            // Only the no-value texts stand for no value: a text of blanks is no amount.
            if (blankAllowed && isNoValueText(text))
                return;
            if (const auto value = decimalOf(text)) {
                if (const auto problem = rangeProblem(*value, rule.low, rule.high))
                    reject(*problem);
                return;
            }
        }
        reject(QStringLiteral("must be a number or a decimal text"));
    }

    void date() const
    {
        if (m_value.is_null())
            return;
        // Only the first ten characters count: the calendar date.
        const QString text = m_value.is_string() ? textOf() : QString();
        if (text.size() > kMaxCodeLength || !QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")).isValid())
            reject(QStringLiteral("must be a text starting with a yyyy-MM-dd date"));
    }

    Json lines() const
    {
        if (m_value.is_null())
            reject(QStringLiteral("is required"));
        if (!m_value.is_array())
            reject(QStringLiteral("must be a list"));
        if (qsizetype(m_value.size()) > OrderBody::kMaxLines)
            reject(QStringLiteral("may hold at most %1 lines").arg(OrderBody::kMaxLines));
        Json kept = Json::array();
        for (size_t index = 0; index < m_value.size(); ++index) {
            const QString path = m_name + QStringLiteral("[%1]").arg(index);
            if (!m_value[index].is_object())
                bodyrules::reject(path, QStringLiteral("must be a map"));
            kept.push_back(readMap(m_value[index], path, std::begin(kLineRules), std::end(kLineRules), true));
            checkLineTax(kept.back(), path);
        }
        return kept;
    }

    Json payments() const
    {
        if (m_value.is_null())
            return m_value;
        if (!m_value.is_array())
            reject(QStringLiteral("must be a list or null"));
        Json kept = Json::array();
        for (size_t index = 0; index < m_value.size(); ++index) {
            const QString path = m_name + QStringLiteral("[%1]").arg(index);
            if (!m_value[index].is_object())
                bodyrules::reject(path, QStringLiteral("must be a map"));
            kept.push_back(readMap(m_value[index], path, std::begin(kPaymentRules), std::end(kPaymentRules), true));
        }
        return kept;
    }

    Json product() const
    {
        // A line without a product map is kept: the board shows and counts it as empty.
        if (m_value.is_object())
            return readMap(m_value, m_name, std::begin(kProductRules), std::end(kProductRules), true);
        if (m_value.is_string()) {
            text(KeyRule{"product", Rule::Text}, QString());
            return m_value;
        }
        if (!m_value.is_null())
            reject(QStringLiteral("must be a product map, an id text or null"));
        return m_value;
    }

    const Json &m_value;
    QString m_name;
};

// The map with only the keys of `rules`, in the order sent, each checked; a
// key it leaves out stays out. In a `flat` map (a line, its product, a payment
// row) every value is plain: a list or a map where none belongs is refused,
// under a key not kept too.
Json readMap(const Json &map, const QString &path, const KeyRule *begin, const KeyRule *end, bool flat)
{
    const auto nameOf = [&path](const std::string &key) {
        return path.isEmpty() ? QString::fromStdString(key) : path + QLatin1Char('.') + QString::fromStdString(key);
    };
    Json kept = Json::object();
    for (const auto &item : map.items()) {
        // Named, not bound: clang 14 cannot capture a structured binding.
        const std::string &key = item.key();
        const Json &value = item.value();
        const auto rule = std::find_if(begin, end, [&key](const KeyRule &r) { return key == r.key; });
        if (rule == end) {
            if (flat && value.is_structured())
                bodyrules::reject(nameOf(key), QStringLiteral("must be a text, a number, true, false or null"));
            continue;
        }
        kept[key] = ValueCheck(value, nameOf(key)).read(*rule);
    }
    // Checked when absent too: required keys say so.
    for (const KeyRule *rule = begin; rule != end; ++rule) {
        if (map.contains(rule->key))
            continue;
        if (rule->rule == Rule::Decimal || rule->rule == Rule::DateTime || rule->rule == Rule::Lines)
            ValueCheck(nullJson(), nameOf(rule->key)).read(*rule);
    }
    return kept;
}

// A held line's GST keys are what its price and its product's GST rate give, as
// a sale line's are: the checkout sends them as they are held. A line without a
// product map is kept as it came: the board shows and counts it as empty.
void checkLineTax(const Json &line, const QString &path)
{
    const auto product = line.find("product");
    if (product == line.end() || !product->is_object())
        return;
    if (const auto price = gstrule::numberOf(line.value("price", Json())))
        gstrule::checkTaxParts(line, gstrule::kSaleKeys, *price, gstrule::rateOf(*product), path);
}

// A text a held order or a ticket is known by: not empty, within its length,
// without control characters.
QString kotIdText(const Json &value, const QString &name)
{
    if (value.is_null())
        bodyrules::reject(name, QStringLiteral("is required"));
    if (!value.is_string())
        bodyrules::reject(name, QStringLiteral("must be a text"));
    QString kotId = QString::fromStdString(value.get<std::string>());
    if (kotId.trimmed().isEmpty())
        bodyrules::reject(name, QStringLiteral("must not be empty"));
    checkText(kotId, name, int(OrderBody::kMaxKotIdLength));
    return kotId;
}

} // namespace

OrderBody OrderBody::read(const Json &body)
{
    if (!body.is_object())
        throw BadRequest(QStringLiteral("Request body must be a JSON object"));
    return OrderBody(readMap(body, QString(), std::begin(kOrderRules), std::end(kOrderRules), false));
}

std::optional<QString> OrderBody::kotId() const
{
    const Json kotId = m_map.value("kotId", Json());
    if (!kotId.is_string())
        return std::nullopt;
    return kotIdText(kotId, QStringLiteral("kotId"));
}

Json OrderBody::heldRecord(Json record, const QString &id, const QString &kotId, const QString &businessId,
                           const QString &createdAt, const QString &updatedAt)
{
    record["_id"] = id.toStdString();
    record["kotId"] = kotId.toStdString();
    record["user"] = businessId.toStdString();
    record["createdAt"] = createdAt.toStdString();
    record["updatedAt"] = updatedAt.toStdString();
    return record;
}

QString readKotId(const Json &object, const char *key)
{
    const QString name = QString::fromUtf8(key);
    const auto found = object.find(key);
    QString kotId = kotIdText(found == object.end() ? Json() : *found, name);
    if (!isKotIdText(kotId))
        bodyrules::reject(name, QStringLiteral("must be the till's local time, such as \"2024-03-05 14:07:09.123\""));
    return kotId;
}

} // namespace svc
