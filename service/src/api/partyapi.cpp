#include "api/partyapi.h"

#include <QRegularExpression>

#include "http/httperror.h"
#include "http/router.h"

namespace svc {

namespace {

int limitOf(const RequestContext &context)
{
    const QString name = QStringLiteral("limit");
    if (!context.query.hasQueryItem(name))
        return PartyApi::kDefaultLimit;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    const QString text = context.queryValue(name).trimmed();
    const int value = digits.match(text).hasMatch() ? text.toInt() : -1;
    if (value < 1 || value > PartyApi::kMaxLimit)
        throw BadRequest(QStringLiteral("\"limit\" must be a whole number from 1 to %1").arg(PartyApi::kMaxLimit));
    return value;
}

QString typeOf(const RequestContext &context)
{
    const QString type = context.queryValue(QStringLiteral("type"));
    if (type != QLatin1String(PartyStore::kCustomer) && type != QLatin1String(PartyStore::kSupplier))
        throw BadRequest(QStringLiteral("\"type\" must be customer or supplier"));
    return type;
}

} // namespace

PartyApi::PartyApi(Store &store)
    : m_parties(store)
{
}

void PartyApi::registerRoutes(Router &router)
{
    router.add("GET", QStringLiteral("/party/search"),
               [this](const RequestContext &c, const Session &s) { return search(c, s); });
}

Reply PartyApi::search(const RequestContext &context, const Session &session)
{
    const QString query = context.queryValue(QStringLiteral("searchQuery"));
    if (query.size() > kMaxQueryLength)
        throw BadRequest(QStringLiteral("\"searchQuery\" must be at most %1 characters").arg(kMaxQueryLength));
    const int limit = limitOf(context);
    const QString type = typeOf(context);

    Json list = Json::array();
    // Nothing typed yet finds no one, rather than every party.
    if (!query.trimmed().isEmpty()) {
        for (Json &party : m_parties.search(session.businessId, type, query.toLower(), limit))
            list.push_back(std::move(party));
    }
    return Reply::ok(Json{{"allParty", std::move(list)}});
}

} // namespace svc
