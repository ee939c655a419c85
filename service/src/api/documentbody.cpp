#include "api/documentbody.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include "api/bodyrules.h"
#include "api/documentnumber.h"
#include "api/gstrule.h"
#include "api/orderbody.h"
#include "http/httperror.h"

namespace svc {

using namespace bodyrules;

namespace {

// How one key of a line is checked.
enum class LineRule {
    Price, // a number or a decimal text, required, not negative
    Quantity, // a number or a decimal text, required, above 0
    Product, // the product's id text, required
    Amount, // a number, a decimal text, "", "null" or null; not negative to the paisa
    Paise, // as Amount, and an amount in whole paise not below zero: a discount
    Text, // a text or null
};

struct LineKey
{
    const char *key;
    LineRule rule;
};

// What the three line writers of the till send; other keys are not kept.
const LineKey kLineKeys[] = {
    {"price", LineRule::Price},
    {"discount", LineRule::Paise},
    {"quantity", LineRule::Quantity},
    {"product", LineRule::Product},
    {"_id", LineRule::Text},
    {"saleCGST", LineRule::Amount},
    {"saleSGST", LineRule::Amount},
    {"baseSellingPrice", LineRule::Amount},
    {"saleIGST", LineRule::Amount},
    {"discountAmt", LineRule::Paise},
    {"originalbaseSellingPrice", LineRule::Amount},
};

// Payment rows are typed by the cashier, and the till lets them be off the
// grand total by up to 99 paise.
constexpr qint64 kPaymentSlackPaise = 99;

struct TextKey
{
    const char *key;
    int maxLength;
};

// The receiver and till texts a document keeps, as sent.
const TextKey kTextKeys[] = {
    {"kotId", int(OrderBody::kMaxKotIdLength)}, {"reciverName", kMaxNameLength}, {"businessName", kMaxNameLength},
    {"businessAddress", kMaxNoteLength},        {"gst", kMaxCodeLength},         {"subUserName", kMaxNameLength},
};

const QString kPaymentModes[] = {
    QStringLiteral("Cash"), QStringLiteral("Credit"), QStringLiteral("Bank Transfer"), QStringLiteral("UPI"), QString(),
};

QString textOf(const Json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

QString pathOf(const QString &parent, const char *key)
{
    return parent + QLatin1Char('.') + QString::fromUtf8(key);
}

// A number or a decimal text as a number; nullopt for anything else.
std::optional<double> numberOf(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string() && value.get<std::string>().size() <= size_t(kMaxCodeLength))
        return decimalOf(textOf(value));
    return std::nullopt;
}

double requiredNumber(const Json &map, const char *key, const QString &name, double low, double high)
{
    const auto found = map.find(key);
    if (found == map.end() || found->is_null())
        reject(name, QStringLiteral("is required"));
    const auto value = numberOf(*found);
    if (!value)
        reject(name, QStringLiteral("must be a number or a decimal text"));
    checkRange(*value, name, low, high);
    return *value;
}

// A non-empty id or number text of at most kMaxNumberLength characters.
QString requiredText(const Json &map, const char *key, const QString &name)
{
    const auto found = map.find(key);
    if (found == map.end() || found->is_null())
        reject(name, QStringLiteral("is required"));
    if (!found->is_string())
        reject(name, QStringLiteral("must be a text"));
    QString text = textOf(*found);
    if (text.trimmed().isEmpty())
        reject(name, QStringLiteral("must not be empty"));
    checkText(text, name, int(DocumentBody::kMaxNumberLength));
    return text;
}

Json readLineValue(const Json &value, const LineKey &rule, const QString &name)
{
    switch (rule.rule) {
    case LineRule::Price:
    case LineRule::Quantity:
    case LineRule::Product:
        break; // read by readLine, required
    case LineRule::Text:
        if (!value.is_null() && !value.is_string())
            reject(name, QStringLiteral("must be a text or null"));
        if (value.is_string())
            checkText(textOf(value), name, kMaxCodeLength);
        return value;
    case LineRule::Amount:
    case LineRule::Paise: {
        // Only the no-value texts stand for no value: a text of blanks is no amount.
        if (value.is_null() || (value.is_string() && isNoValueText(textOf(value))))
            return value;
        const auto number = numberOf(value);
        if (!number)
            reject(name, QStringLiteral("must be a number or a decimal text"));
        if (rule.rule == LineRule::Paise)
            checkPaise(*number, name);
        else
            checkAmount(*number, name);
        return value;
    }
    }
    return value;
}

// A checked amount key of a line as a number; none when absent or a no-value text.
std::optional<double> lineAmount(const Json &map, const char *key)
{
    const auto found = map.find(key);
    return found == map.end() ? std::nullopt : numberOf(*found);
}

// A discount never exceeds what the line was worth before it. A purchase line
// takes its discount off price × quantity. A sale or estimate line carries the
// base price before its discount, which the till writes as the base it has
// now plus the discount: the discount dialog lowered the base by it, and never
// below zero.
void checkLineDiscount(const DocumentLine &line, const QString &name)
{
    if (const auto discount = lineAmount(line.map, "discount")) {
        const double amount = line.price * line.quantity;
        if (paiseOf(*discount) > paiseOf(amount))
            reject(pathOf(name, "discount"),
                   QStringLiteral("must not be more than the line's amount %1").arg(amountText(amount)));
    }
    const double discount = lineAmount(line.map, "discountAmt").value_or(0);
    const auto original = lineAmount(line.map, "originalbaseSellingPrice");
    if (!original) {
        if (paiseOf(discount) > 0)
            reject(pathOf(name, "originalbaseSellingPrice"), QStringLiteral("is required with a discount"));
        return;
    }
    const double base = lineAmount(line.map, "baseSellingPrice").value_or(0);
    // The till adds the two as written and sends the sum's shortest text: the same to the paisa.
    if (paiseOf(*original) != paiseOf(base + discount))
        reject(pathOf(name, "originalbaseSellingPrice"),
               QStringLiteral("must be the line's base price plus its discount, %1").arg(amountText(base + discount)));
}

DocumentLine readLine(const Json &map, const QString &name)
{
    if (!map.is_object())
        reject(name, QStringLiteral("must be a map"));
    DocumentLine line;
    line.price = requiredNumber(map, "price", pathOf(name, "price"), 0, kMaxAmount);
    line.quantity = requiredNumber(map, "quantity", pathOf(name, "quantity"), 0, kMaxQuantity);
    if (line.quantity <= 0)
        reject(pathOf(name, "quantity"), QStringLiteral("must be more than 0"));
    line.productId = requiredText(map, "product", pathOf(name, "product"));

    line.map = Json::object();
    for (const auto &item : map.items()) {
        // Named, not bound: clang 14 cannot capture a structured binding.
        const std::string &key = item.key();
        const Json &value = item.value();
        const auto rule = std::find_if(std::begin(kLineKeys), std::end(kLineKeys),
                                       [&key](const LineKey &r) { return key == r.key; });
        if (rule == std::end(kLineKeys))
            continue;
        if (rule->rule == LineRule::Price)
            line.map[key] = line.price;
        else if (rule->rule == LineRule::Quantity)
            line.map[key] = line.quantity;
        else if (rule->rule == LineRule::Product)
            line.map[key] = line.productId.toStdString();
        else
            line.map[key] = readLineValue(value, *rule, pathOf(name, rule->key));
    }
    checkLineDiscount(line, name);
    return line;
}

QList<DocumentLine> readLines(const Json &body)
{
    const auto found = body.find("orderItems");
    if (found == body.end() || found->is_null())
        reject(QStringLiteral("orderItems"), QStringLiteral("is required"));
    if (!found->is_array())
        reject(QStringLiteral("orderItems"), QStringLiteral("must be a list"));
    if (found->empty())
        reject(QStringLiteral("orderItems"), QStringLiteral("must hold at least one line"));
    if (qsizetype(found->size()) > OrderBody::kMaxLines)
        reject(QStringLiteral("orderItems"), QStringLiteral("may hold at most %1 lines").arg(OrderBody::kMaxLines));
    QList<DocumentLine> lines;
    for (size_t index = 0; index < found->size(); ++index)
        lines.append(readLine((*found)[index], QStringLiteral("orderItems[%1]").arg(index)));
    return lines;
}

Json readPayments(const Json &body)
{
    const QString name = QStringLiteral("modeOfPayment");
    const auto found = body.find("modeOfPayment");
    if (found == body.end() || found->is_null())
        reject(name, QStringLiteral("is required"));
    if (!found->is_array())
        reject(name, QStringLiteral("must be a list"));
    if (qsizetype(found->size()) > DocumentBody::kMaxPaymentRows)
        reject(name, QStringLiteral("may hold at most %1 rows").arg(DocumentBody::kMaxPaymentRows));
    Json rows = Json::array();
    for (size_t index = 0; index < found->size(); ++index) {
        const Json &row = (*found)[index];
        const QString rowName = QStringLiteral("modeOfPayment[%1]").arg(index);
        if (!row.is_object())
            reject(rowName, QStringLiteral("must be a map"));
        const Json mode = row.value("mode", Json());
        if (!mode.is_string()
            || std::find(std::begin(kPaymentModes), std::end(kPaymentModes), textOf(mode)) == std::end(kPaymentModes))
            reject(pathOf(rowName, "mode"), QStringLiteral("must be Cash, Credit, Bank Transfer, UPI or empty"));
        // Typed by the cashier or the grand total's two decimals: whole paise.
        checkPaise(requiredNumber(row, "amount", pathOf(rowName, "amount"), 0, kMaxAmount), pathOf(rowName, "amount"));
        rows.push_back(Json{{"mode", mode}, {"amount", row["amount"]}});
    }
    return rows;
}

std::optional<QString> readParty(const Json &body)
{
    const Json party = body.value("party", Json());
    if (party.is_null())
        return std::nullopt;
    if (!party.is_string())
        reject(QStringLiteral("party"), QStringLiteral("must be a party id text or null"));
    return requiredText(body, "party", QStringLiteral("party"));
}

bool hasCredit(const Json &payments)
{
    return std::any_of(payments.begin(), payments.end(), [](const Json &row) { return row["mode"] == "Credit"; });
}

Json readTexts(const Json &body)
{
    Json texts = Json::object();
    for (const TextKey &rule : kTextKeys) {
        const Json value = body.value(rule.key, Json());
        const QString name = QString::fromUtf8(rule.key);
        if (!value.is_null() && !value.is_string())
            reject(name, QStringLiteral("must be a text or null"));
        if (value.is_string())
            checkText(textOf(value), name, rule.maxLength);
        texts[rule.key] = value;
    }
    return texts;
}

// The till's local time: "YYYY-MM-DD hh:mm:ss.mmm", microseconds optional.
QString readLocalTime(const Json &body, const char *key)
{
    const QString name = QString::fromUtf8(key);
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2}) ([0-9]{2}):([0-9]{2}):([0-9]{2})\\.[0-9]{3}(?:[0-9]{3})?$"));
    const Json value = body.value(key, Json());
    if (value.is_null())
        reject(name, QStringLiteral("is required"));
    QString text = value.is_string() ? textOf(value) : QString();
    const auto match = pattern.match(text);
    const auto part = [&](int group) { return match.capturedView(group).toInt(); };
    if (!match.hasMatch() || !QDate(part(1), part(2), part(3)).isValid() || !QTime(part(4), part(5), part(6)).isValid())
        reject(name, QStringLiteral("must be a local time text YYYY-MM-DD hh:mm:ss.mmm"));
    return text;
}

double readTotal(const Json &body)
{
    const Json value = body.value("total", Json());
    if (value.is_null())
        reject(QStringLiteral("total"), QStringLiteral("is required"));
    if (!value.is_number())
        reject(QStringLiteral("total"), QStringLiteral("must be a number"));
    checkPaise(value.get<double>(), QStringLiteral("total"));
    return value.get<double>();
}

// The amount of a checked payment row: a number, or a decimal text such as the "0" of an empty row.
double paymentAmount(const Json &row)
{
    return numberOf(row.value("amount", Json())).value_or(0);
}

// A sale return carries its grand total: the total of its lines, each priced as
// its line discount left it.
void checkReturnTotal(double total, const QList<DocumentLine> &lines)
{
    const double linesTotal = DocumentBody::linesTotal(lines);
    // The till sums the same prices and quantities in the same order: the same to the paisa.
    if (paiseOf(total) != paiseOf(linesTotal))
        reject(QStringLiteral("total"), QStringLiteral("must be the lines' total %1").arg(amountText(linesTotal)));
}

} // namespace

DocumentBody DocumentBody::read(DocumentKind kind, const Json &body)
{
    if (!body.is_object())
        throw BadRequest(QStringLiteral("Request body must be a JSON object"));
    DocumentBody document;
    document.m_lines = readLines(body);
    if (kind != DocumentKind::Estimate) {
        document.m_payments = readPayments(body);
        document.m_partyId = readParty(body);
    }
    const char *numberKey = kind == DocumentKind::Estimate ? "estimateNum" : "invoiceNum";
    document.m_number = requiredText(body, numberKey, QString::fromUtf8(numberKey));
    documentnumber::check(kind, document.m_number, QString::fromUtf8(numberKey));
    document.m_texts = readTexts(body);
    if (kind == DocumentKind::SaleReturn) {
        document.m_texts["createdAt"] = readLocalTime(body, "createdAt").toStdString();
        document.m_total = readTotal(body);
        checkReturnTotal(*document.m_total, document.m_lines);
    }
    if (hasCredit(document.m_payments) && !document.m_partyId)
        throw BadRequest(QStringLiteral("A credit payment needs a party"));
    if (kind != DocumentKind::Estimate)
        checkPayments(document.m_payments, document.m_total.value_or(linesTotal(document.m_lines)));
    return document;
}

DocumentBody DocumentBody::readEstimateUpdate(const Json &body)
{
    if (!body.is_object())
        throw BadRequest(QStringLiteral("Request body must be a JSON object"));
    DocumentBody document;
    document.m_lines = readLines(body);
    if (!body.value("estimateNum", Json()).is_null())
        document.m_number = requiredText(body, "estimateNum", QStringLiteral("estimateNum"));
    document.m_texts = readTexts(body);
    return document;
}

DocumentBody DocumentBody::readConversion(const Json &body)
{
    if (!body.is_object())
        throw BadRequest(QStringLiteral("Request body must be a JSON object"));
    DocumentBody document;
    document.m_payments = readPayments(body);
    document.m_number = requiredText(body, "invoiceNum", QStringLiteral("invoiceNum"));
    documentnumber::check(DocumentKind::Sale, document.m_number, QStringLiteral("invoiceNum"));
    document.m_partyId = readParty(body);
    if (hasCredit(document.m_payments) && !document.m_partyId)
        throw BadRequest(QStringLiteral("A credit payment needs a party"));
    return document;
}

void DocumentBody::checkPayments(const Json &payments, double total)
{
    // Each row in whole paise, as the till adds them up; a credit row counts as any other.
    qint64 paid = 0;
    double shown = 0;
    for (const Json &row : payments) {
        paid += paiseOf(paymentAmount(row));
        shown += paymentAmount(row);
    }
    if (std::llabs(paid - paiseOf(total)) > kPaymentSlackPaise)
        reject(QStringLiteral("modeOfPayment"),
               QStringLiteral("adds up to %1, not the total %2").arg(amountText(shown), amountText(total)));
}

Json DocumentBody::text(const char *key) const
{
    return m_texts.value(key, Json());
}

void DocumentBody::checkLineTax(const DocumentLine &line, const Json &productRecord, qsizetype index)
{
    gstrule::checkTaxParts(line.map, gstrule::kSaleKeys, line.price, gstrule::rateOf(productRecord),
                           QStringLiteral("orderItems[%1]").arg(index));
}

double DocumentBody::linesTotal(const QList<DocumentLine> &lines)
{
    double sum = 0;
    for (const DocumentLine &line : lines)
        sum += line.price * line.quantity;
    // Two decimals as the till rounds its grand total: exact ties away from zero.
    return QString::number(sum, 'f', 2).toDouble();
}

QList<DocumentLine> DocumentBody::storedLines(const Json &record)
{
    QList<DocumentLine> lines;
    for (const Json &stored : record.value("orderItems", Json::array())) {
        DocumentLine line;
        line.map = stored;
        line.price = numberOf(stored.value("price", Json())).value_or(0);
        line.quantity = numberOf(stored.value("quantity", Json())).value_or(0);
        const Json product = stored.value("product", Json());
        const Json id = product.is_object() ? product.value("_id", Json()) : product;
        line.productId = id.is_string() ? textOf(id) : QString();
        line.map["product"] = line.productId.toStdString();
        line.stored = true;
        lines.append(line);
    }
    return lines;
}

} // namespace svc
