#include "api/kotapi.h"

#include <cmath>
#include <cstdint>

#include "api/bodyrules.h"
#include "api/orderbody.h"
#include "api/storekey.h"
#include "http/httperror.h"
#include "http/revisiontag.h"
#include "http/router.h"
#include "store/writetransaction.h"

namespace svc {

namespace {

const QString kKotNotFound = QStringLiteral("KOT not found");
const QString kKeyReused = QStringLiteral("This Idempotency-Key was sent before with other entries");

// The cart counts quantities in four decimals, so every change it sends is at
// least 0.0001 either way; half of that leaves room for a change worked out in
// binary (1.0001 - 1.0002 is a hair short of it).
constexpr double kLeastChange = 0.00005;

QString entryKey(size_t index, const char *key)
{
    return QStringLiteral("item[%1].%2").arg(index).arg(QString::fromUtf8(key));
}

// One entry as it is kept: exactly its name, signed quantity and time, the
// quantity as the number sent (2.0 stays 2.0). A removed line is a negative
// entry, the printed mark an entry of 0.
Json readEntry(const Json &entry, size_t index)
{
    if (!entry.is_object())
        throw BadRequest(QStringLiteral("\"item[%1]\" must be a map").arg(index));

    // The kitchen reads the entry by its name: one without is no entry.
    const Json name = entry.value("name", Json());
    if (name.is_null())
        bodyrules::reject(entryKey(index, "name"), QStringLiteral("is required"));
    if (!name.is_string())
        bodyrules::reject(entryKey(index, "name"), QStringLiteral("must be a text"));
    const QString nameText = QString::fromStdString(name.get<std::string>());
    if (nameText.trimmed().isEmpty())
        bodyrules::reject(entryKey(index, "name"), QStringLiteral("must not be empty"));
    bodyrules::checkText(nameText, entryKey(index, "name"), bodyrules::kMaxNameLength);

    const Json quantity = entry.value("quantity", Json());
    if (quantity.is_null())
        bodyrules::reject(entryKey(index, "quantity"), QStringLiteral("is required"));
    if (!quantity.is_number())
        bodyrules::reject(entryKey(index, "quantity"), QStringLiteral("must be a number"));
    bodyrules::checkRange(quantity.get<double>(), entryKey(index, "quantity"), -bodyrules::kMaxQuantity,
                          bodyrules::kMaxQuantity);
    if (const double amount = quantity.get<double>(); amount != 0 && std::fabs(amount) < kLeastChange)
        bodyrules::reject(entryKey(index, "quantity"),
                          QStringLiteral("must be 0 or a change of at least 0.0001, as the cart counts"));

    const Json createdAt = entry.value("createdAt", Json());
    if (createdAt.is_null())
        bodyrules::reject(entryKey(index, "createdAt"), QStringLiteral("is required"));
    if (!createdAt.is_string() || !bodyrules::isDateTimeText(QString::fromStdString(createdAt.get<std::string>())))
        bodyrules::reject(entryKey(index, "createdAt"), QStringLiteral("must be a date-time text"));

    return Json{{"name", name}, {"quantity", quantity}, {"createdAt", createdAt}};
}

QList<Json> readEntries(const Json &body)
{
    const Json &items = requireArray(body, "item");
    if (qsizetype(items.size()) > KotApi::kMaxEntries)
        throw BadRequest(QStringLiteral("\"item\" may hold at most %1 entries").arg(KotApi::kMaxEntries));
    QList<Json> entries;
    entries.reserve(qsizetype(items.size()));
    for (size_t index = 0; index < items.size(); ++index)
        entries.append(readEntry(items[index], index));
    return entries;
}

// Where a print's "Printed" entry goes: right after the ticket's first "after"
// entries, the revision of the ticket that print read; none: after the last.
std::optional<qint64> printedPlaceOf(const Json &body, const QList<Json> &entries)
{
    const auto found = body.find("after");
    if (found == body.end() || found->is_null())
        return std::nullopt;
    const bool whole = found->is_number_unsigned() || (found->is_number_integer() && found->get<std::int64_t>() >= 0);
    if (!whole || (found->is_number_unsigned() && found->get<std::uint64_t>() > std::uint64_t(INT64_MAX)))
        throw BadRequest(QStringLiteral("\"after\" must be a whole number of entries, 0 or more"));
    // Any other entry placed among those already printed would never be printed.
    for (const Json &entry : entries) {
        if (entry.value("name", Json()) != Json("Printed"))
            throw BadRequest(QStringLiteral("\"after\" places a print's \"Printed\" entry only"));
    }
    return found->get<std::int64_t>();
}

Reply ticketReply(const char *message, const KotTicket &ticket)
{
    Reply reply = Reply::ok(Json{{"message", message}, {"kot", ticket.toJson()}});
    reply.headers.append({QByteArrayLiteral("ETag"), revisionTag(ticket.revision)});
    return reply;
}

} // namespace

KotApi::KotApi(Store &store)
    : m_tickets(store)
{}

void KotApi::registerRoutes(Router &router)
{
    router.add("POST", QStringLiteral("/kot/new"),
               [this](const RequestContext &c, const Session &s) { return create(c, s); });
    router.add("PUT", QStringLiteral("/kot/<kotId>"),
               [this](const RequestContext &c, const Session &s) { return append(c, s); });
    router.add("GET", QStringLiteral("/kot/<kotId>"),
               [this](const RequestContext &c, const Session &s) { return get(c, s); });
}

Reply KotApi::create(const RequestContext &context, const Session &session)
{
    const Json body = context.jsonObject();
    const QString kotId = readKotId(body);
    const QList<Json> entries = readEntries(body);
    const QString batchKey = idempotencyKeyOf(context);

    WriteTransaction transaction(m_tickets.database());
    if (m_tickets.create(session.businessId, kotId, entries, batchKey)) {
        const auto ticket = m_tickets.find(session.businessId, kotId);
        transaction.commit();
        Reply reply = ticketReply("KOT created", *ticket);
        reply.status = 201;
        return reply;
    }
    // A till that lost the reply and sends the same ticket again gets it back,
    // however much it has grown since; anything else under a taken kotId would
    // mix two orders' entries.
    const auto existing = m_tickets.find(session.businessId, kotId);
    if (existing && !batchKey.isEmpty()) {
        switch (m_tickets.keyedBatch(existing->id, batchKey, entries)) {
        case KotStore::KeyedBatch::Same:
            return ticketReply("KOT already recorded", *existing);
        case KotStore::KeyedBatch::Different:
            throw HttpError(422, kKeyReused);
        case KotStore::KeyedBatch::Unknown:
            break;
        }
    }
    if (existing && existing->entries == entries)
        return ticketReply("KOT already recorded", *existing);
    throw HttpError(409, QStringLiteral("A KOT with this kotId already exists; append to it instead"));
}

Reply KotApi::append(const RequestContext &context, const Session &session)
{
    const QString kotId = context.param(QStringLiteral("kotId"));
    const Json body = context.jsonObject();
    const Json sentKotId = body.value("kotId", Json());
    if (!sentKotId.is_null() && sentKotId != Json(kotId.toStdString()))
        throw BadRequest(QStringLiteral("\"kotId\" does not match the KOT being appended to"));
    const QList<Json> entries = readEntries(body);
    const KotStore::Batch batch{idempotencyKeyOf(context), printedPlaceOf(body, entries)};

    WriteTransaction transaction(m_tickets.database());
    // A resend of a batch after a lost reply gets the same answer as the first time.
    switch (m_tickets.append(session.businessId, kotId, entries, batch)) {
    case KotStore::AppendResult::NoTicket:
        throw NotFound(kKotNotFound);
    case KotStore::AppendResult::KeyReused:
        throw HttpError(422, kKeyReused);
    case KotStore::AppendResult::BeyondTicket:
        throw BadRequest(QStringLiteral("\"after\" is beyond the entries of the KOT"));
    case KotStore::AppendResult::Appended:
    case KotStore::AppendResult::AlreadyRecorded:
        break;
    }
    const auto ticket = m_tickets.find(session.businessId, kotId);
    transaction.commit();
    return ticketReply("KOT updated", *ticket);
}

Reply KotApi::get(const RequestContext &context, const Session &session)
{
    const auto ticket = m_tickets.find(session.businessId, context.param(QStringLiteral("kotId")));
    if (!ticket)
        throw NotFound(kKotNotFound);
    Reply reply = Reply::ok(Json{{"kot", ticket->toJson()}});
    reply.headers.append({QByteArrayLiteral("ETag"), revisionTag(ticket->revision)});
    return reply;
}

} // namespace svc
