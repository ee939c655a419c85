/*
 * Works out who is signed in from the request's cookies, looking tokens up by hash rather than by
 * their own text. The business token is settled first, and the sub-user token is then held against
 * that business.
 */
#include "http/sessioncheck.h"

#include "http/httperror.h"
#include "store/credentials.h"
#include "store/sessionstore.h"

namespace svc {

Session checkSession(const SessionStore &sessions, const QHash<QString, QString> &cookies, qint64 nowMs)
{
    const QByteArray token = cookies.value(kTokenCookie).toUtf8();
    if (token.isEmpty())
        throw Unauthorized(QStringLiteral("Not signed in"));
    const QByteArray tokenHash = credentials::tokenHash(token);
    const auto business = sessions.liveSession(tokenHash, nowMs);
    // The kind matters as well: a live sub-user token in the business cookie is refused.
    if (!business || business->kind != SessionKind::Business)
        throw Unauthorized(QStringLiteral("Session is invalid or has expired"));

    Session session{business->businessId, std::nullopt, tokenHash, std::nullopt};

    // An empty value is what a cleared cookie leaves behind: no sub-user.
    const QByteArray subToken = cookies.value(kSubUserTokenCookie).toUtf8();
    if (subToken.isEmpty())
        return session;
    const QByteArray subHash = credentials::tokenHash(subToken);
    const auto subUser = sessions.liveSession(subHash, nowMs);
    // A bad sub-user token fails the whole check instead of falling back to the business alone.
    if (!subUser || subUser->kind != SessionKind::SubUser || subUser->businessId != business->businessId)
        throw Unauthorized(QStringLiteral("Sub-user session is invalid or has expired"));
    session.subUserId = subUser->userId;
    session.subUserTokenHash = subHash;
    return session;
}

} // namespace svc
