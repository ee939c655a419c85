#include "core/checkout/partysuggestions.h"

#include <exception>

#include <QDebug>

#include "core/models/modelreaderror.h"
#include "core/models/readfields.h"
#include "core/parties/partyservice.h"
#include "core/support/numbertext.h"

namespace {

QList<Party> partiesIn(const ApiResponse &reply)
{
    const bool hasList = reply.isJson && reply.data.is_object() && reply.data.contains("allParty")
                         && reply.data.at("allParty").is_array();
    if (!hasList)
        throw ModelReadError(QStringLiteral("allParty"), QStringLiteral("a list is required"));
    const Json &list = reply.data.at("allParty");
    QList<Party> parties;
    for (std::size_t index = 0; index < list.size(); ++index) {
        const QString key = QStringLiteral("allParty[%1]").arg(index);
        parties.append(ReadFields::nested(key, [&] { return Party::fromMap(list[index]); }));
    }
    return parties;
}

} // namespace

QString partyTypeFor(OrderType type)
{
    return type == OrderType::purchase ? QStringLiteral("supplier") : QStringLiteral("customer");
}

QCoro::Task<QList<Party>> partySuggestions(QString text, OrderType type)
{
    if (readsAsWholeNumber(text) || text.isEmpty())
        co_return QList<Party>{};
    try {
        const ApiResponse reply = co_await PartyService::getSearch(text, partyTypeFor(type));
        co_return partiesIn(reply);
    } catch (const std::exception &error) {
        qDebug().noquote() << "party search failed:" << error.what();
    }
    co_return QList<Party>{};
}
