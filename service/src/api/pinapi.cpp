#include "api/pinapi.h"

#include <QDateTime>

#include "http/httperror.h"
#include "http/router.h"
#include "store/writetransaction.h"

namespace svc {

namespace {

constexpr qint64 kLargestPin = 999999;

qint64 requirePin(const Json &body, const char *key)
{
    const QString name = QLatin1Char('"') + QString::fromUtf8(key) + QLatin1Char('"');
    const auto found = body.find(key);
    if (found == body.end() || found->is_null())
        throw BadRequest(name + QStringLiteral(" is required"));
    // Only a JSON integer: the client never sends the PIN as text or with a fraction.
    const bool inRange = (found->is_number_unsigned() && found->get<quint64>() <= quint64(kLargestPin))
                         || (found->is_number_integer() && !found->is_number_unsigned()
                             && found->get<qint64>() >= 0 && found->get<qint64>() <= kLargestPin);
    if (!inRange)
        throw BadRequest(name + QStringLiteral(" must be a whole number from 0 to 999999"));
    return found->get<qint64>();
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

PinApi::PinApi(Store &store)
    : m_pins(store)
{
}

void PinApi::registerRoutes(Router &router)
{
    router.add("GET", QStringLiteral("/pinstatus"),
               [this](const RequestContext &c, const Session &s) { return status(c, s); });
    router.add("POST", QStringLiteral("/verifypin"),
               [this](const RequestContext &c, const Session &s) { return verify(c, s); }, Cost::Hashing);
    router.add("POST", QStringLiteral("/getpin"),
               [this](const RequestContext &c, const Session &s) { return set(c, s); }, Cost::Hashing);
    router.add("POST", QStringLiteral("/editpin"),
               [this](const RequestContext &c, const Session &s) { return change(c, s); }, Cost::Hashing);
    router.add("POST", QStringLiteral("/deletepin"),
               [this](const RequestContext &c, const Session &s) { return remove(c, s); }, Cost::Hashing);
}

bool PinApi::check(const PinRecord &record, qint64 pin)
{
    const qint64 now = nowMs();
    if (record.lockedUntil && *record.lockedUntil > now) {
        const qint64 seconds = (*record.lockedUntil - now + 999) / 1000;
        throw HttpError(429, QStringLiteral("Too many wrong PIN attempts. Try again in %1 seconds").arg(seconds));
    }
    if (m_pins.verifyPin(record, pin)) {
        if (record.failedAttempts > 0 || record.lockedUntil)
            m_pins.clearWrongPins(record.businessId);
        return true;
    }
    m_pins.recordWrongPin(record.businessId, kMaxWrongAttempts, now + qint64(kLockSeconds) * 1000);
    return false;
}

Reply PinApi::status(const RequestContext &, const Session &session)
{
    return Reply::ok(Json{{"status", m_pins.pin(session.businessId).has_value()}});
}

Reply PinApi::verify(const RequestContext &context, const Session &session)
{
    const qint64 pin = requirePin(context.jsonObject(), "pin");
    WriteTransaction transaction(m_pins.database());
    const auto record = m_pins.pin(session.businessId);
    const bool success = record && check(*record, pin);
    transaction.commit();
    return Reply::ok(Json{{"success", success}});
}

Reply PinApi::set(const RequestContext &context, const Session &session)
{
    const qint64 pin = requirePin(context.jsonObject(), "pin");
    if (!m_pins.createPin(session.businessId, pin))
        throw BadRequest(QStringLiteral("A PIN is already set; change it instead"));
    return Reply::ok(Json{{"message", "PIN set"}});
}

Reply PinApi::change(const RequestContext &context, const Session &session)
{
    const Json body = context.jsonObject();
    const qint64 newPin = requirePin(body, "newPin");
    const qint64 oldPin = requirePin(body, "oldPin");
    WriteTransaction transaction(m_pins.database());
    const auto record = m_pins.pin(session.businessId);
    if (!record)
        throw BadRequest(QStringLiteral("No PIN is set"));
    if (!check(*record, oldPin)) {
        transaction.commit(); // the wrong PIN counts
        throw BadRequest(QStringLiteral("Incorrect old pin"));
    }
    m_pins.replacePin(session.businessId, newPin);
    transaction.commit();
    return Reply::ok(Json{{"message", "PIN changed"}});
}

Reply PinApi::remove(const RequestContext &context, const Session &session)
{
    const qint64 pin = requirePin(context.jsonObject(), "pin");
    WriteTransaction transaction(m_pins.database());
    const auto record = m_pins.pin(session.businessId);
    if (!record)
        throw BadRequest(QStringLiteral("No PIN is set"));
    if (!check(*record, pin)) {
        transaction.commit(); // the wrong PIN counts
        throw BadRequest(QStringLiteral("Incorrect pin"));
    }
    m_pins.deletePin(session.businessId);
    transaction.commit();
    return Reply::ok(Json{{"message", "PIN removed"}});
}

} // namespace svc
