/*
 * Keeps sign-in sessions under the hash of their token, from creation through use and replacement
 * to deletion. A session is live while its deadline is unset or still ahead and its last use is
 * recent enough; liveSession applies both rules in its query, and recordUse moves the last use on.
 * Replacing a session gives it a deadline instead of deleting it, so lapsed rows stay in the
 * table. Each public method that writes opens its own transaction, while insertSessions relies on
 * its caller's.
 */
#include "store/sessionstore.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "store/sqlquery.h"
#include "store/store.h"
#include "store/writetransaction.h"

namespace svc {

namespace {

// Reads the columns by position, so both SELECTs that feed it must list them in this order. A
// stored kind other than "subuser" is read as a business session.
SessionRow sessionFrom(const QSqlQuery &query)
{
    SessionRow row;
    row.tokenHash = query.value(0).toString().toLatin1();
    row.userId = query.value(1).toString();
    row.businessId = query.value(2).toString();
    row.kind = query.value(3).toString() == QLatin1String("subuser") ? SessionKind::SubUser : SessionKind::Business;
    row.createdAt = query.value(4).toLongLong();
    row.replacedAt = optionalLong(query.value(5));
    row.expiresAt = optionalLong(query.value(6));
    row.signedInBy = query.value(7).toString();
    row.lastUsedAt = query.value(8).toLongLong();
    return row;
}

} // namespace

// These names are stored in the table, and sessionFrom compares against "subuser": changing it in
// one place only would turn sub-users' sessions into business ones when read back.
const char *sessionKindName(SessionKind kind)
{
    return kind == SessionKind::SubUser ? "subuser" : "business";
}

SessionStore::SessionStore(Store &store)
    : m_store(store)
{}

// Must run inside a transaction opened by the caller. No deadline is set, so a new session ends
// only by lying idle, being replaced or being deleted.
void SessionStore::insertSessions(const QList<NewSession> &sessions, qint64 nowMs)
{
    QSqlQuery query = preparedQuery(
        m_store.database(),
        QStringLiteral(
            "INSERT INTO sessions (token_hash, user_id, business_id, kind, signed_in_by, created_at, last_used_at)"
            " VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (const NewSession &session : sessions) {
        query.bindValue(0, QString::fromLatin1(session.tokenHash));
        query.bindValue(1, session.userId);
        query.bindValue(2, session.businessId);
        query.bindValue(3, QString::fromLatin1(sessionKindName(session.kind)));
        query.bindValue(4, session.signedInBy);
        query.bindValue(5, nowMs);
        // Creation counts as the first use; the idle limit runs from here.
        query.bindValue(6, nowMs);
        execQuery(query);
    }
}

// One transaction holds the whole list, so its sessions appear together at the commit.
void SessionStore::createSessions(const QList<NewSession> &sessions, qint64 nowMs)
{
    WriteTransaction transaction(m_store.database());
    insertSessions(sessions, nowMs);
    transaction.commit();
}

// Both limits are strict: a session with the deadline 5000 is live at 4999 and over at 5000, and
// one last used exactly the idle limit ago is over too. A replaced session is still found until
// its deadline, with replacedAt set.
std::optional<SessionRow> SessionStore::liveSession(const QByteArray &tokenHash, qint64 nowMs) const
{
    // Every request of a till runs it: kept prepared.
    CachedQuery query(
        m_store,
        QStringLiteral(
            "SELECT token_hash, user_id, business_id, kind, created_at, replaced_at, expires_at, signed_in_by,"
            " last_used_at FROM sessions"
            " WHERE token_hash = ? AND (expires_at IS NULL OR expires_at > ?) AND last_used_at > ?"));
    query.addBindValue(QString::fromLatin1(tokenHash));
    query.addBindValue(nowMs);
    query.addBindValue(nowMs - kSessionIdleLimitMs);
    execQuery(query);
    if (!query.next())
        return std::nullopt;
    return sessionFrom(query);
}

// Writes only when the noted use is at least the interval old, so a busy session doesn't cost a
// write per request. The noted time may therefore lag by up to the interval, which has to stay
// well below the idle limit, or sessions in use would lapse.
void SessionStore::recordUse(const SessionRow &session, qint64 nowMs) const
{
    if (nowMs - session.lastUsedAt < kSessionUseRecordIntervalMs)
        return;
    WriteTransaction transaction(m_store.database());
    // Never back in time, should another request have noted a later use meanwhile.
    CachedQuery query(m_store,
                      QStringLiteral("UPDATE sessions SET last_used_at = ? WHERE token_hash = ? AND last_used_at < ?"));
    query.addBindValue(nowMs);
    query.addBindValue(QString::fromLatin1(session.tokenHash));
    query.addBindValue(nowMs);
    execQuery(query);
    transaction.commit();
}

// The old sessions live on until graceUntilMs, so requests already under way with an old token
// still pass. Replaced at 1000 with a deadline of 61000, a session replaced again at 30000 keeps
// 61000, though the fresh sessions are still stored. Unknown hashes change nothing.
void SessionStore::replaceSessions(const QList<QByteArray> &oldTokenHashes, const QList<NewSession> &fresh,
                                   qint64 nowMs, qint64 graceUntilMs)
{
    WriteTransaction transaction(m_store.database());
    // A session already replaced keeps its first deadline: refreshing again must not extend it.
    QSqlQuery query = preparedQuery(
        m_store.database(),
        QStringLiteral(
            "UPDATE sessions SET replaced_at = ?, expires_at = ? WHERE token_hash = ? AND replaced_at IS NULL"));
    for (const QByteArray &hash : oldTokenHashes) {
        query.bindValue(0, nowMs);
        query.bindValue(1, graceUntilMs);
        query.bindValue(2, QString::fromLatin1(hash));
        execQuery(query);
    }
    insertSessions(fresh, nowMs);
    transaction.commit();
}

void SessionStore::endSessionsSignedInBy(const QString &accountId, const QList<QByteArray> &keptTokenHashes)
{
    QString statement = QStringLiteral("DELETE FROM sessions WHERE signed_in_by = ?");
    // An empty list leaves the clause out, as PostgreSQL rejects NOT IN (), and then every session
    // this account signed in is deleted. Two kept hashes give "(?,?)", bound after the account id.
    if (!keptTokenHashes.isEmpty()) {
        QStringList marks(keptTokenHashes.size(), QStringLiteral("?"));
        statement += QStringLiteral(" AND token_hash NOT IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    WriteTransaction transaction(m_store.database());
    QSqlQuery query = preparedQuery(m_store.database(), statement);
    query.addBindValue(accountId);
    for (const QByteArray &hash : keptTokenHashes)
        query.addBindValue(QString::fromLatin1(hash));
    execQuery(query);
    transaction.commit();
}

// Lists lapsed and replaced sessions as well, oldest first; a caller that wants live ones must
// check the times itself.
QList<SessionRow> SessionStore::sessionsOf(const QString &userId) const
{
    QSqlQuery query = preparedQuery(
        m_store.database(),
        QStringLiteral(
            "SELECT token_hash, user_id, business_id, kind, created_at, replaced_at, expires_at, signed_in_by,"
            " last_used_at FROM sessions"
            " WHERE user_id = ? ORDER BY created_at"));
    query.addBindValue(userId);
    execQuery(query);
    QList<SessionRow> rows;
    while (query.next())
        rows.append(sessionFrom(query));
    return rows;
}

} // namespace svc
