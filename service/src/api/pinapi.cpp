/*
 * Answers the PIN routes for the session's business. Each POST handler first reads its numbers
 * from the JSON body through requirePin, so a malformed request fails before a stored PIN is
 * touched. Verifying, changing and removing all go through check, which does the slow hash
 * comparison with no transaction open and then, inside one, confirms that the same hash is still
 * stored before it counts the attempt or applies the change. Setting a first PIN goes straight to
 * the store.
 */
#include "api/pinapi.h"

#include <QDateTime>

#include "http/httperror.h"
#include "http/router.h"
#include "store/store.h"
#include "store/writetransaction.h"

namespace svc {

namespace {

constexpr qint64 kLargestPin = 999999;

qint64 requirePin(const Json &body, const char *key)
{
    const QString name = QLatin1Char('"') + QString::fromUtf8(key) + QLatin1Char('"');
    const auto found = body.find(key);
    // A null value counts as missing, so both give the same "is required" message.
    if (found == body.end() || found->is_null())
        throw BadRequest(name + QStringLiteral(" is required"));
    // Only a JSON integer: the client never sends the PIN as text or with a fraction.
    const bool inRange = (found->is_number_unsigned() && found->get<quint64>() <= quint64(kLargestPin))
        || (found->is_number_integer() && !found->is_number_unsigned() && found->get<qint64>() >= 0
            && found->get<qint64>() <= kLargestPin);
    if (!inRange)
        throw BadRequest(name + QStringLiteral(" must be a whole number from 0 to 999999"));
    // The range test above has passed, so the value fits whichever JSON integer kind it arrived
    // as.
    return found->get<qint64>();
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Checks of a PIN against a hash that changed before the write could count it.
constexpr int kCheckRounds = 3;

void throwIfLocked(const PinRecord &record)
{
    const qint64 now = nowMs();
    // The lock ends at the very millisecond it names: a `lockedUntil` equal to now no longer
    // blocks.
    if (!record.lockedUntil || *record.lockedUntil <= now)
        return;
    // Rounded up so that the message never says 0 seconds: 1 ms left gives (1 + 999) / 1000 = 1,
    // and 1001 ms gives 2.
    const qint64 seconds = (*record.lockedUntil - now + 999) / 1000;
    throw HttpError(429, QStringLiteral("Too many wrong PIN attempts. Try again in %1 seconds").arg(seconds));
}

} // namespace

PinApi::PinApi(Store &store)
    : m_pins(store)
{}

void PinApi::registerRoutes(Router &router)
{
    router.add("GET", QStringLiteral("/pinstatus"),
               [this](const RequestContext &c, const Session &s) { return status(c, s); });
    router.add(
        "POST", QStringLiteral("/verifypin"),
        [this](const RequestContext &c, const Session &s) { return verify(c, s); }, Cost::Hashing);
    router.add(
        "POST", QStringLiteral("/getpin"), [this](const RequestContext &c, const Session &s) { return set(c, s); },
        Cost::Hashing);
    router.add(
        "POST", QStringLiteral("/editpin"), [this](const RequestContext &c, const Session &s) { return change(c, s); },
        Cost::Hashing);
    router.add(
        "POST", QStringLiteral("/deletepin"),
        [this](const RequestContext &c, const Session &s) { return remove(c, s); }, Cost::Hashing);
}

std::optional<bool> PinApi::check(const QString &businessId, qint64 pin, const WhenRight &whenRight)
{
    // Each round judges the PIN against one particular hash; another round is needed only when
    // that hash was replaced in the meantime.
    for (int round = 0; round < kCheckRounds; ++round) {
        const auto seen = m_pins.pin(businessId);
        if (!seen)
            return std::nullopt;
        // Tested before hashing, so a locked business costs no hash computation.
        throwIfLocked(*seen);
        const bool right = m_pins.verifyPin(*seen, pin);
        if (right && whenRight.prepare)
            whenRight.prepare();

        WriteTransaction transaction(m_pins.database());
        const auto current = m_pins.pin(businessId);
        if (!current)
            return std::nullopt;
        // `right` was worked out against `seen`, so it says nothing about a different hash.
        // Counting it would charge a wrong attempt to, or apply a change on, a PIN that was not
        // checked.
        if (current->pinHash != seen->pinHash)
            continue; // changed meanwhile: checked again against the new PIN
        throwIfLocked(*current);
        // The lock end is handed over with each wrong PIN, 60 * 1000 ms from now, together with
        // the limit of 5. A right PIN writes here only if there is a count or an old lock to
        // clear.
        if (!right)
            m_pins.recordWrongPin(businessId, kMaxWrongAttempts, nowMs() + qint64(kLockSeconds) * 1000);
        else if (current->failedAttempts > 0 || current->lockedUntil)
            m_pins.clearWrongPins(businessId);
        // Runs before the commit, so that clearing the count and changing or deleting the PIN
        // belong to the same transaction.
        if (right && whenRight.apply)
            whenRight.apply();
        transaction.commit();
        return right;
    }
    throw StoreBusy("the PIN kept changing while it was checked", false);
}

Reply PinApi::status(const RequestContext &, const Session &session)
{
    return Reply::ok(Json{{"status", m_pins.pin(session.businessId).has_value()}});
}

Reply PinApi::verify(const RequestContext &context, const Session &session)
{
    const qint64 pin = requirePin(context.jsonObject(), "pin");
    // A business without a PIN gets false here, just as for a wrong PIN; /pinstatus is what tells
    // the two apart.
    return Reply::ok(Json{{"success", check(session.businessId, pin).value_or(false)}});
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
    // Both numbers are read before check runs, so a badly formed new PIN does not use up an
    // attempt.
    const qint64 newPin = requirePin(body, "newPin");
    const qint64 oldPin = requirePin(body, "oldPin");
    QString newHash;
    // `newHash` links the two steps: prepare fills it outside the transaction and apply stores it
    // inside. Both run during this call, so capturing locals by reference holds. If check goes
    // another round, prepare simply overwrites it.
    const auto right = check(
        session.businessId, oldPin,
        {[&] { newHash = m_pins.hashPin(newPin); }, [&] { m_pins.replacePinHash(session.businessId, newHash); }});
    if (!right)
        throw BadRequest(QStringLiteral("No PIN is set"));
    // The outer optional tells whether a PIN exists, the inner bool whether it matched; a wrong
    // PIN has already been counted by now.
    if (!*right)
        throw BadRequest(QStringLiteral("Incorrect old pin"));
    return Reply::ok(Json{{"message", "PIN changed"}});
}

Reply PinApi::remove(const RequestContext &context, const Session &session)
{
    const qint64 pin = requirePin(context.jsonObject(), "pin");
    // Deleting needs no preparation, so `prepare` stays empty and check skips it.
    const auto right = check(session.businessId, pin, {{}, [&] { m_pins.deletePin(session.businessId); }});
    if (!right)
        throw BadRequest(QStringLiteral("No PIN is set"));
    if (!*right)
        throw BadRequest(QStringLiteral("Incorrect pin"));
    return Reply::ok(Json{{"message", "PIN removed"}});
}

} // namespace svc
