#pragma once

#include <optional>

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include "store/documentstore.h"

namespace svc {

using Json = nlohmann::ordered_json;

// One line of a document body: its product id, unit price and quantity read as
// numbers, and the line's keys as checked (price and quantity as numbers, the
// product still as its id).
struct DocumentLine
{
    QString productId;
    double price = 0;
    double quantity = 0;
    Json map;
    // Read back from a stored document (an estimate being converted): checked when it was stored.
    bool stored = false;
};

// The body of a stored document as the till sends it: a sale, a sale return, a
// purchase, a new or updated estimate, or an estimate's conversion into a sale.
// Everything is checked before anything is looked up or stored; what needs the
// database (products and party of the business) is checked by the caller.
class DocumentBody
{
public:
    static constexpr qsizetype kMaxPaymentRows = 20;
    static constexpr qsizetype kMaxNumberLength = 64;

    // Throws BadRequest naming the first key that is wrong.
    static DocumentBody read(DocumentKind kind, const Json &body);
    // An estimate update: its number may be left out.
    static DocumentBody readEstimateUpdate(const Json &body);
    // A conversion: payments, the new sale's number and the party; no lines.
    static DocumentBody readConversion(const Json &body);

    // The document number; empty when an estimate update leaves it out.
    const QString &number() const { return m_number; }
    const std::optional<QString> &partyId() const { return m_partyId; }
    // The payment rows, each {"mode", "amount"}; an empty list when the body has none.
    const Json &payments() const { return m_payments; }
    const QList<DocumentLine> &lines() const { return m_lines; }
    // A checked text key ("reciverName", "kotId", "subUserName", "createdAt", ...): null when absent.
    Json text(const char *key) const;
    // A sale return's own total.
    std::optional<double> total() const { return m_total; }

    // Refuses payment rows whose amounts do not add up to `total`, as the till's
    // own check allows them: to within 99 paise.
    static void checkPayments(const Json &payments, double total);

    // Refuses a line whose GST parts or base price are not those its price and
    // the GST rate of its product (`productRecord`, as stored) give by the tills'
    // rules, to the paisa: the product form's (GST in the price, or added to the
    // base) and the line discount's. Parts a line leaves out are not looked at.
    static void checkLineTax(const DocumentLine &line, const Json &productRecord, qsizetype index);

    // Price × quantity over the lines, to the paisa.
    static double linesTotal(const QList<DocumentLine> &lines);
    // Lines of a stored document, read back for a conversion: each line's product
    // is the snapshot stored with it.
    static QList<DocumentLine> storedLines(const Json &record);

private:
    DocumentBody() = default;

    QString m_number;
    std::optional<QString> m_partyId;
    Json m_payments = Json::array();
    QList<DocumentLine> m_lines;
    Json m_texts = Json::object();
    std::optional<double> m_total;
};

} // namespace svc
