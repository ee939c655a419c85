#include "api/authapi.h"

#include <QDateTime>

#include "api/sessioncheck.h"
#include "http/httperror.h"
#include "http/router.h"
#include "store/credentials.h"
#include "store/store.h"
#include "store/writetransaction.h"

namespace svc {

namespace {

constexpr int kMinimumPasswordLength = 8;
// Checks of an old password against a hash that changed before the write could take the new one.
constexpr int kPasswordChangeRounds = 3;

std::string text(const QByteArray &bytes)
{
    return bytes.toStdString();
}

// While a lock holds not even the right password gets in, and nothing more is counted.
void refuseWhileLocked(SignInLockStore::Lock lock)
{
    switch (lock) {
    case SignInLockStore::Lock::Address:
        throw HttpError(429, QStringLiteral("Too many wrong passwords. Try again in a minute."));
    case SignInLockStore::Lock::Account:
        throw HttpError(429, QStringLiteral("Too many wrong passwords for this account. Try again in a few minutes."));
    case SignInLockStore::Lock::None:
        break;
    }
}

SignInRules signInRules()
{
    SignInRules rules;
    rules.maxWrongInARow = AuthApi::kMaxWrongPasswords;
    rules.addressLockMs = qint64(AuthApi::kLoginLockSeconds) * 1000;
    return rules;
}

} // namespace

AuthApi::AuthApi(Store &store, int tokenGraceSeconds, Clock clock)
    : m_accounts(store)
    , m_sessions(store)
    , m_signInLock(store, signInRules())
    , m_tokenGraceSeconds(tokenGraceSeconds)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); }))
{
    // The hash unknown e-mails are checked against is made now, not by the first of
    // them, which would take twice as long as a known one.
    m_accounts.verifyAgainstDummy(QString());
}

void AuthApi::registerRoutes(Router &router)
{
    router.addPublic(
        "POST", QStringLiteral("/login"), [this](const RequestContext &c) { return login(c); }, Cost::Hashing);
    router.add("GET", QStringLiteral("/me"), [this](const RequestContext &c, const Session &s) { return me(c, s); });
    router.add("GET", QStringLiteral("/get-token"),
               [this](const RequestContext &c, const Session &s) { return getToken(c, s); });
    router.add(
        "PUT", QStringLiteral("/password/update"),
        [this](const RequestContext &c, const Session &s) { return updatePassword(c, s); }, Cost::Hashing);
}

Reply AuthApi::login(const RequestContext &context)
{
    const Json body = context.jsonObject();
    const QString email = requireString(body, "email");
    const QString password = requireString(body, "password");
    if (holdsControlCharacter(email))
        throw BadRequest(QStringLiteral("\"email\" must not contain control characters"));

    // An e-mail without an account takes the same steps as one with: the same lock,
    // a hash of the same cost, the same count and the same answers.
    const qint64 now = m_clock();
    const QByteArray who = m_signInLock.emailKey(email);
    const QString from = SignInLockStore::addressKey(context.clientAddress);
    refuseWhileLocked(m_signInLock.lockAt(who, from, now));
    // Counted before the hash: a flood of e-mails from one address is refused without
    // hashing, whichever e-mails it names.
    if (!m_signInLock.takeTry(from, now))
        throw HttpError(429, QStringLiteral("Too many wrong sign-ins from this address. Try again in a few minutes."));
    const auto account = email.isEmpty() ? std::nullopt : m_accounts.accountByEmail(email);
    const bool right = account ? m_accounts.verifyPassword(*account, password)
                               : (m_accounts.verifyAgainstDummy(password), false);
    if (!right) {
        m_signInLock.countWrong(who, from, now);
        throw Unauthorized(QStringLiteral("Invalid email or password"));
    }
    m_signInLock.signedIn(who, from, now);

    const bool subUser = account->role == QLatin1String("subuser");
    const QString businessId = subUser ? account->parentId : account->id;
    const QByteArray token = credentials::newToken();
    const QByteArray subUserToken = subUser ? credentials::newToken() : QByteArray();

    // A sub-user's business session is only good together with its own sub-user token.
    QList<NewSession> sessions{
        {credentials::tokenHash(token), businessId, businessId, SessionKind::Business, account->id}};
    if (subUser) {
        sessions.append(
            {credentials::tokenHash(subUserToken), account->id, businessId, SessionKind::SubUser, account->id});
    }
    m_sessions.createSessions(sessions, now);

    // The tokens travel in the body only: the client keeps its session itself.
    return Reply::ok(Json{{"token", text(token)}, {"token_subuser", text(subUserToken)}, {"user", account->profile}});
}

Reply AuthApi::me(const RequestContext &, const Session &session)
{
    const auto business = m_accounts.accountById(session.businessId);
    if (!business)
        throw Unauthorized(QStringLiteral("Account no longer exists"));
    Json subUser = "";
    if (session.subUserId) {
        const auto account = m_accounts.accountById(*session.subUserId);
        if (!account)
            throw Unauthorized(QStringLiteral("Sub-user no longer exists"));
        subUser = account->profile;
    }
    return Reply::ok(Json{{"user", business->profile}, {"subUser", subUser}});
}

Reply AuthApi::getToken(const RequestContext &, const Session &session)
{
    const QByteArray token = credentials::newToken();
    const QByteArray subUserToken = session.subUserId ? credentials::newToken() : QByteArray();

    // The fresh pair is made by the same sign-in as the one it replaces.
    const QString signedInBy = session.subUserId.value_or(session.businessId);
    QList<QByteArray> replaced{session.tokenHash};
    QList<NewSession> fresh{
        {credentials::tokenHash(token), session.businessId, session.businessId, SessionKind::Business, signedInBy}};
    if (session.subUserId) {
        replaced.append(*session.subUserTokenHash);
        fresh.append({credentials::tokenHash(subUserToken), *session.subUserId, session.businessId,
                      SessionKind::SubUser, signedInBy});
    }
    // Requests already in flight still carry the old tokens; they keep working for a while.
    const qint64 now = m_clock();
    m_sessions.replaceSessions(replaced, fresh, now, now + qint64(m_tokenGraceSeconds) * 1000);

    return Reply::ok(Json{{"token", text(token)}, {"token_subuser", text(subUserToken)}});
}

Reply AuthApi::updatePassword(const RequestContext &context, const Session &session)
{
    const Json body = context.jsonObject();
    const QString oldPassword = requireString(body, "oldPassword");
    const QString newPassword = requireString(body, "newPassword");
    const QString confirmPassword = requireString(body, "confirmPassword");

    // Every session of a sub-user's sign-in names its sub-user: its own password changes.
    const QString accountId = session.subUserId.value_or(session.businessId);
    // The hashing runs before the write; the write then takes the new hash only if the
    // one the old password was checked against is still the account's, so two changes
    // at once cannot both pass with the same old password.
    for (int round = 0; round < kPasswordChangeRounds; ++round) {
        const auto account = m_accounts.accountById(accountId);
        if (!account)
            throw Unauthorized(QStringLiteral("Account no longer exists"));
        // A wrong old password is a wrong password of the account's sign-in: it is
        // counted with those and meets the same lock, so a session left open
        // cannot be used to guess the password past that lock.
        const qint64 now = m_clock();
        const QByteArray who = m_signInLock.emailKey(account->email);
        const QString from = SignInLockStore::addressKey(context.clientAddress);
        refuseWhileLocked(m_signInLock.lockAt(who, from, now));
        if (!m_accounts.verifyPassword(*account, oldPassword)) {
            m_signInLock.countWrong(who, from, now);
            throw BadRequest(QStringLiteral("Old password is incorrect"));
        }
        if (newPassword.toUcs4().size() < kMinimumPasswordLength)
            throw BadRequest(QStringLiteral("New password must be at least %1 characters").arg(kMinimumPasswordLength));
        // Blanks alone are a password anybody guesses.
        if (newPassword.trimmed().isEmpty())
            throw BadRequest(QStringLiteral("\"newPassword\" must not be only blanks"));
        if (newPassword != confirmPassword)
            throw BadRequest(QStringLiteral("New password and confirmation do not match"));
        const QString newHash = m_accounts.hashPassword(newPassword);

        WriteTransaction transaction(m_accounts.database());
        if (!m_accounts.replacePasswordHash(accountId, account->passwordHash, newHash))
            continue; // changed meanwhile: the old password is checked again, against the new hash
        // Whoever knew the old password is signed out everywhere else; this sign-in stays.
        QList<QByteArray> kept{session.tokenHash};
        if (session.subUserTokenHash)
            kept.append(*session.subUserTokenHash);
        m_sessions.endSessionsSignedInBy(accountId, kept);
        transaction.commit();
        return Reply::ok(Json{{"message", "Password updated successfully"}});
    }
    throw StoreBusy("the password kept changing while this change was checked", false);
}

} // namespace svc
