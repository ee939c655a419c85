/*
 * Maps party operations to HTTP requests and reads party lists out of the replies. Lists share one
 * path: partiesAt fetches a document and passes it to partiesIn with the key to look under.
 * Creating, updating, deleting and getSearch return the raw reply, so their callers judge success
 * themselves. searchParties is the tolerant entry point, where a failed search looks the same as
 * one without matches.
 */
#include "core/parties/partyservice.h"

#include <exception>

#include <QDebug>

#include "core/models/modelreaderror.h"
#include "core/models/readfields.h"
#include "core/net/apiv1service.h"
#include "core/support/numbertext.h"

namespace {

QString partyPath(const QString &prefix, const std::optional<QString> &id)
{
    return prefix + ApiV1Service::idSegment(id.value_or(QString()), "party");
}

ApiV1Service::QueryParameters searchParameters(const QString &searchQuery, const QString &type)
{
    return {
        {QStringLiteral("searchQuery"), searchQuery},
        {QStringLiteral("limit"), QString::number(PartyService::kSearchLimit)},
        {QStringLiteral("type"), type},
    };
}

// The key is held as a bare pointer across the wait, so it must outlive the request; the callers
// here pass string literals.
QCoro::Task<QList<Party>> partiesAt(QString path, std::optional<ApiV1Service::QueryParameters> parameters,
                                    const char *key)
{
    const ApiResponse reply = co_await ApiV1Service::getDocument(path, std::move(parameters));
    // The list is read while reply is still in scope, since partiesIn gets only a plain pointer
    // into it.
    co_return PartyService::partiesIn(reply.document.get(), key);
}

} // namespace

QList<Party> PartyService::partiesIn(const JsonDocument *body, const char *key)
{
    const QString name = QString::fromLatin1(key);
    const auto list = ReadFields::listUnder(body, key);
    // An empty list is a valid answer and gives no parties.
    if (!list)
        throw ModelReadError(name, QStringLiteral("a list is required"));
    return ReadFields::readEntries(*list, name,
                                   [](const ReadFields::Element &entry) { return Party::fromElement(entry); });
}

QCoro::Task<QList<Party>> PartyService::getCreditSaleParties()
{
    co_return co_await partiesAt(QStringLiteral("/party/sale/credit"), std::nullopt, "data");
}

QCoro::Task<QList<Party>> PartyService::getCreditPurchaseParties()
{
    co_return co_await partiesAt(QStringLiteral("/party/purchase/credit"), std::nullopt, "data");
}

QCoro::Task<ApiResponse> PartyService::getSearch(QString searchQuery, QString type)
{
    co_return co_await ApiV1Service::getRequest(QStringLiteral("/party/search"), searchParameters(searchQuery, type));
}

QCoro::Task<ApiResponse> PartyService::createParty(PartyInput input)
{
    // Replaces any id the caller left in the input. An id that is set but empty goes out as "",
    // where an unset one would be null.
    input.id = QString();
    co_return co_await ApiV1Service::postRequest(QStringLiteral("/party/new"), input.toMap());
}

QCoro::Task<ApiResponse> PartyService::updateParty(PartyInput input)
{
    co_return co_await ApiV1Service::putRequest(partyPath(QStringLiteral("/update/party/"), input.id), input.toMap());
}

QCoro::Task<ApiResponse> PartyService::deleteParty(Party party)
{
    co_return co_await ApiV1Service::deleteRequest(partyPath(QStringLiteral("/del/party/"), party.id));
}

QCoro::Task<QList<Party>> searchParties(QString text, QString type)
{
    // Typing 98765 returns at once without a request, while "Shop 24" is not a whole number and is
    // searched.
    if (readsAsWholeNumber(text) || text.isEmpty())
        co_return QList<Party>{};
    try {
        // The wait has to sit inside the try: exceptions from the request or from reading the list
        // surface at co_await, and only there can the handler below catch them.
        co_return co_await partiesAt(QStringLiteral("/party/search"), searchParameters(text, type), "allParty");
    } catch (const std::exception &error) {
        qDebug().noquote() << "party search failed:" << error.what();
    }
    co_return QList<Party>{};
}
