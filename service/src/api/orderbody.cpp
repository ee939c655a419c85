#include "api/orderbody.h"

#include <cmath>

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include "http/httperror.h"

namespace svc {

namespace {

const Json &nullJson()
{
    static const Json value;
    return value;
}

// Walks one map, naming each key by its place in the order ("orderItems[2].product.createdAt").
class Checker
{
public:
    Checker(const Json &object, QString path) : m_object(object), m_path(std::move(path)) {}

    const Json &value(const char *key) const
    {
        const auto found = m_object.find(key);
        return found == m_object.end() ? nullJson() : *found;
    }

    [[noreturn]] void reject(const char *key, const QString &problem) const
    {
        throw BadRequest(QLatin1Char('"') + where(key) + QStringLiteral("\" ") + problem);
    }

    QString where(const char *key) const
    {
        return m_path.isEmpty() ? QString::fromUtf8(key) : m_path + QLatin1Char('.') + QString::fromUtf8(key);
    }

    void textOrNull(const char *key) const
    {
        const Json &v = value(key);
        if (!v.is_null() && !v.is_string())
            reject(key, QStringLiteral("must be a text or null"));
    }

    void flagOrNull(const char *key) const
    {
        const Json &v = value(key);
        if (!v.is_null() && !v.is_boolean())
            reject(key, QStringLiteral("must be true, false or null"));
    }

    void numberOrNull(const char *key) const
    {
        const Json &v = value(key);
        if (!v.is_null() && !v.is_number())
            reject(key, QStringLiteral("must be a number or null"));
    }

    void integerOrNull(const char *key) const
    {
        const Json &v = value(key);
        if (!v.is_null() && !v.is_number_integer())
            reject(key, QStringLiteral("must be a whole number or null"));
    }

    // A text, number or null: values shown or compared as text.
    void plainOrNull(const char *key) const
    {
        const Json &v = value(key);
        if (!v.is_null() && !v.is_string() && !v.is_number())
            reject(key, QStringLiteral("must be a text, a number or null"));
    }

    void decimal(const char *key, bool required) const
    {
        const Json &v = value(key);
        if (v.is_null()) {
            if (required)
                reject(key, QStringLiteral("is required"));
            return;
        }
        if (v.is_number())
            return;
        if (!v.is_string() || !isDecimalText(QString::fromStdString(v.get<std::string>())))
            reject(key, QStringLiteral("must be a number or a decimal text"));
    }

    // Absent, null, the text "null" or a decimal number.
    void decimalOrNullText(const char *key) const
    {
        const Json &v = value(key);
        if (v.is_null() || v.is_number())
            return;
        if (v.is_string()) {
            const QString text = QString::fromStdString(v.get<std::string>());
            if (text == QLatin1String("null") || isDecimalText(text))
                return;
        }
        reject(key, QStringLiteral("must be a number or a decimal text"));
    }

    void dateTime(const char *key) const
    {
        const Json &v = value(key);
        if (!v.is_string() || !isDateTimeText(QString::fromStdString(v.get<std::string>())))
            reject(key, QStringLiteral("must be a date-time text"));
    }

    void date(const char *key) const
    {
        const Json &v = value(key);
        if (v.is_null())
            return;
        // Only the first ten characters count: the calendar date.
        const QString text = v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
        if (!QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")).isValid())
            reject(key, QStringLiteral("must be a text starting with a yyyy-MM-dd date"));
    }

private:
    const Json &m_object;
    QString m_path;
};

void checkProduct(const Json &product, const QString &path)
{
    const Checker c(product, path);
    for (const char *key : {"name", "barCode", "user", "image", "_id", "hsn", "batchNumber"})
        c.textOrNull(key);
    c.decimal("sellingPrice", false);
    c.decimal("purchasePrice", false);
    c.numberOrNull("quantity");
    c.numberOrNull("mrp");
    c.numberOrNull("quantityToBeSold");
    c.dateTime("createdAt");
    c.integerOrNull("__v");
    for (const char *key : {"GSTRate", "saleCGST", "saleIGST", "saleSGST", "baseSellingPrice", "purchaseCGST",
                            "purchaseIGST", "purchaseSGST", "basePurchasePrice", "sellerName"})
        c.plainOrNull(key);
    c.flagOrNull("available");
    c.date("expiryDate");
}

void checkLine(const Json &line, const QString &path)
{
    const Checker c(line, path);
    c.decimal("price", true);
    c.numberOrNull("quantity");
    // A line without a product map is kept: the board shows and counts it as empty.
    const Json &product = c.value("product");
    if (product.is_object())
        checkProduct(product, c.where("product"));
    else if (!product.is_null() && !product.is_string())
        c.reject("product", QStringLiteral("must be a product map, an id text or null"));
    for (const char *key : {"saleCGST", "saleSGST", "baseSellingPrice", "saleIGST", "discountAmt"})
        c.plainOrNull(key);
    c.decimalOrNullText("originalbaseSellingPrice");
}

void checkLines(const Checker &c)
{
    const Json &lines = c.value("orderItems");
    if (lines.is_null())
        c.reject("orderItems", QStringLiteral("is required"));
    if (!lines.is_array())
        c.reject("orderItems", QStringLiteral("must be a list"));
    if (qsizetype(lines.size()) > OrderBody::kMaxLines)
        c.reject("orderItems", QStringLiteral("may hold at most %1 lines").arg(OrderBody::kMaxLines));
    for (size_t index = 0; index < lines.size(); ++index) {
        const QString path = QStringLiteral("orderItems[%1]").arg(index);
        if (!lines[index].is_object())
            throw BadRequest(QLatin1Char('"') + path + QStringLiteral("\" must be a map"));
        checkLine(lines[index], path);
    }
}

void checkPayments(const Checker &c)
{
    const Json &modes = c.value("modeOfPayment");
    if (modes.is_null())
        return;
    if (!modes.is_array())
        c.reject("modeOfPayment", QStringLiteral("must be a list or null"));
    for (size_t index = 0; index < modes.size(); ++index) {
        if (!modes[index].is_object())
            throw BadRequest(QStringLiteral("\"modeOfPayment[%1]\" must be a map").arg(index));
    }
}

} // namespace

OrderBody OrderBody::read(const Json &body)
{
    if (!body.is_object())
        throw BadRequest(QStringLiteral("Request body must be a JSON object"));
    const Checker c(body, QString());
    c.textOrNull("userName");
    c.textOrNull("subUserName");
    c.flagOrNull("orderReady");
    if (!c.value("kotId").is_null())
        readKotId(body);
    checkLines(c);
    checkPayments(c);
    c.textOrNull("id");
    // The till sends its party by id; a held order embeds no party of its own.
    c.textOrNull("party");
    c.textOrNull("invoiceNum");
    c.plainOrNull("estimateNum");
    c.plainOrNull("total");
    for (const char *key : {"businessName", "businessAddress", "reciverName", "gst"})
        c.textOrNull(key);
    c.plainOrNull("tableNo");
    return OrderBody(body);
}

std::optional<QString> OrderBody::kotId() const
{
    if (!m_map.value("kotId", Json()).is_string())
        return std::nullopt;
    return readKotId(m_map);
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
    const QString name = QLatin1Char('"') + QString::fromUtf8(key) + QLatin1Char('"');
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        throw BadRequest(name + QStringLiteral(" is required"));
    if (!found->is_string())
        throw BadRequest(name + QStringLiteral(" must be a text"));
    const QString kotId = QString::fromStdString(found->get<std::string>());
    if (kotId.trimmed().isEmpty())
        throw BadRequest(name + QStringLiteral(" must not be empty"));
    if (kotId.size() > OrderBody::kMaxKotIdLength)
        throw BadRequest(name + QStringLiteral(" must be at most %1 characters").arg(OrderBody::kMaxKotIdLength));
    for (const QChar c : kotId) {
        if (c.category() == QChar::Other_Control)
            throw BadRequest(name + QStringLiteral(" must not hold control characters"));
    }
    return kotId;
}

bool isDateTimeText(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})"
        "(?:[T ]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]+))?)?"
        "\\s*(?:[zZ]|[+-]([0-9]{2})(?::?([0-9]{2}))?)?)?$"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return false;
    const auto number = [&](int group) { return match.capturedView(group).toInt(); };
    if (!QDate(number(1), number(2), number(3)).isValid())
        return false;
    if (!QTime(number(4), number(5), number(6)).isValid())
        return false;
    return number(8) <= 23 && number(9) <= 59;
}

bool isDecimalText(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    const QString trimmed = text.trimmed();
    return pattern.match(trimmed).hasMatch() && std::isfinite(trimmed.toDouble());
}

} // namespace svc
