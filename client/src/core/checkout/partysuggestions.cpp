#include "core/checkout/partysuggestions.h"

#include <exception>
#include <limits>

#include <QDebug>
#include <QRegularExpression>

#include "core/models/modelreaderror.h"
#include "core/models/readfields.h"
#include "core/parties/partyservice.h"

namespace {

// A text that reads as a whole number: an optional sign, then decimal
// digits or 0x with hexadecimal digits, within the signed 64-bit range.
// Such a text is a phone number or an amount, never a party's name.
bool readsAsWholeNumber(const QString &typed)
{
    static const QRegularExpression pattern(QStringLiteral("^([+-]?)(?:0[xX]([0-9a-fA-F]+)|([0-9]+))$"));
    const auto match = pattern.match(typed.trimmed());
    if (!match.hasMatch())
        return false;
    const bool negative = match.captured(1) == QLatin1String("-");
    const bool hex = match.hasCaptured(2);
    bool ok = false;
    const quint64 magnitude = hex ? match.captured(2).toULongLong(&ok, 16) : match.captured(3).toULongLong(&ok, 10);
    if (!ok)
        return false;
    const quint64 largest = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    return magnitude <= largest;
}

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
