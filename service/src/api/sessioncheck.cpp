#include "api/sessioncheck.h"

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
    if (!business || business->kind != SessionKind::Business)
        throw Unauthorized(QStringLiteral("Session is invalid or has expired"));

    Session session{business->businessId, std::nullopt, tokenHash, std::nullopt};

    // A business session made by a sub-user's sign-in is that sub-user's, never the owner's:
    // it only counts together with that sub-user's own token, and an owner's session takes none.
    const bool madeBySubUser = !business->signedInBy.isEmpty() && business->signedInBy != business->businessId;
    // An empty value is what a cleared cookie leaves behind: no sub-user.
    const QByteArray subToken = cookies.value(kSubUserTokenCookie).toUtf8();
    if (subToken.isEmpty()) {
        if (madeBySubUser)
            throw Unauthorized(QStringLiteral("Sub-user session is invalid or has expired"));
        sessions.recordUse(*business, nowMs);
        return session;
    }
    const QByteArray subHash = credentials::tokenHash(subToken);
    const auto subUser = sessions.liveSession(subHash, nowMs);
    if (!madeBySubUser || !subUser || subUser->kind != SessionKind::SubUser
        || subUser->businessId != business->businessId || subUser->userId != business->signedInBy)
        throw Unauthorized(QStringLiteral("Sub-user session is invalid or has expired"));
    session.subUserId = subUser->userId;
    session.subUserTokenHash = subHash;
    sessions.recordUse(*business, nowMs);
    sessions.recordUse(*subUser, nowMs);
    return session;
}

} // namespace svc
