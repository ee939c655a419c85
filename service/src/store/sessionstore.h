#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>

namespace svc {

class Store;

enum class SessionKind { Business, SubUser };

// A session unused this long is refused like an expired one.
constexpr qint64 kSessionIdleLimitMs = 30LL * 24 * 60 * 60 * 1000;
// Its last use is written at most this often, not on every request.
constexpr qint64 kSessionUseRecordIntervalMs = 60 * 1000;

struct SessionRow
{
    QByteArray tokenHash;
    QString userId;
    QString businessId;
    SessionKind kind = SessionKind::Business;
    QString signedInBy; // the account whose sign-in made it
    qint64 createdAt = 0;
    qint64 lastUsedAt = 0;
    std::optional<qint64> replacedAt;
    std::optional<qint64> expiresAt;
};

struct NewSession
{
    QByteArray tokenHash;
    QString userId;
    QString businessId;
    SessionKind kind = SessionKind::Business;
    QString signedInBy;
};

// Signed-in sessions, kept by the hash of their token only.
class SessionStore
{
public:
    explicit SessionStore(Store &store);

    void createSessions(const QList<NewSession> &sessions, qint64 nowMs);
    // The session, unless it has expired or has gone unused for kSessionIdleLimitMs.
    std::optional<SessionRow> liveSession(const QByteArray &tokenHash, qint64 nowMs) const;
    // Notes a use of the session at nowMs, when kSessionUseRecordIntervalMs has passed
    // since the one noted. Const: it changes no state of this object, only the row.
    void recordUse(const SessionRow &session, qint64 nowMs) const;
    // Adds the new sessions and lets the old ones live until graceUntilMs, in one transaction.
    void replaceSessions(const QList<QByteArray> &oldTokenHashes, const QList<NewSession> &fresh, qint64 nowMs,
                         qint64 graceUntilMs);
    QList<SessionRow> sessionsOf(const QString &userId) const;
    // Ends every session that a sign-in of the account made (both of a sub-user's
    // pair), but those of the kept token hashes.
    void endSessionsSignedInBy(const QString &accountId, const QList<QByteArray> &keptTokenHashes);

private:
    void insertSessions(const QList<NewSession> &sessions, qint64 nowMs);

    Store &m_store;
};

const char *sessionKindName(SessionKind kind);

} // namespace svc
