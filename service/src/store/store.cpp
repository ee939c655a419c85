#include "store/store.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

#include "store/credentials.h"
#include "store/migrations.h"

Q_LOGGING_CATEGORY(lcStore, "pos.service.store", QtWarningMsg)

namespace svc {

namespace {

QSqlQuery prepare(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.prepare(sql)) {
        qCWarning(lcStore) << "Cannot prepare statement:" << query.lastError().text();
        throw StoreError("cannot prepare statement: " + query.lastError().text().toStdString());
    }
    return query;
}

void run(QSqlQuery &query)
{
    if (!query.exec()) {
        qCWarning(lcStore) << "Statement failed:" << query.lastError().text();
        throw StoreError("statement failed: " + query.lastError().text().toStdString());
    }
}

std::optional<qint64> optionalLong(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toLongLong();
}

SessionRow sessionFrom(const QSqlQuery &query)
{
    SessionRow row;
    row.tokenHash = query.value(0).toString().toLatin1();
    row.userId = query.value(1).toString();
    row.businessId = query.value(2).toString();
    row.kind = query.value(3).toString() == QLatin1String("subuser") ? SessionKind::SubUser
                                                                     : SessionKind::Business;
    row.createdAt = query.value(4).toLongLong();
    row.replacedAt = optionalLong(query.value(5));
    row.expiresAt = optionalLong(query.value(6));
    return row;
}

void insertSessions(const QSqlDatabase &db, const QList<NewSession> &sessions, qint64 nowMs)
{
    for (const NewSession &session : sessions) {
        QSqlQuery query = prepare(db, QStringLiteral(
            "INSERT INTO sessions (token_hash, user_id, business_id, kind, created_at) VALUES (?, ?, ?, ?, ?)"));
        query.addBindValue(QString::fromLatin1(session.tokenHash));
        query.addBindValue(session.userId);
        query.addBindValue(session.businessId);
        query.addBindValue(QString::fromLatin1(sessionKindName(session.kind)));
        query.addBindValue(nowMs);
        run(query);
    }
}

std::string profileText(const Json &profile)
{
    return profile.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

QString isoNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

const char *sessionKindName(SessionKind kind)
{
    return kind == SessionKind::SubUser ? "subuser" : "business";
}

Transaction::Transaction(QSqlDatabase db)
    : m_db(std::move(db))
{
    if (!m_db.transaction())
        throw StoreError("cannot begin transaction: " + m_db.lastError().text().toStdString());
}

Transaction::~Transaction()
{
    if (!m_done)
        m_db.rollback();
}

void Transaction::commit()
{
    if (!m_db.commit())
        throw StoreError("cannot commit: " + m_db.lastError().text().toStdString());
    m_done = true;
}

Store::Store(QString connectionName, bool fastPasswordHashing)
    : m_connectionName(std::move(connectionName))
    , m_fastHashing(fastPasswordHashing)
{
}

Store::~Store()
{
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase Store::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

bool Store::open(const QString &database, QString *error)
{
    const bool postgres = database.startsWith(QLatin1String("postgres://"))
                          || database.startsWith(QLatin1String("postgresql://"));
    QSqlDatabase db = QSqlDatabase::addDatabase(postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"),
                                                m_connectionName);
    if (postgres) {
        const QUrl url(database);
        db.setHostName(url.host());
        if (url.port() > 0)
            db.setPort(url.port());
        db.setUserName(url.userName());
        db.setPassword(url.password());
        db.setDatabaseName(url.path().mid(1));
    } else {
        db.setDatabaseName(database);
    }
    if (!db.open()) {
        if (error)
            *error = QStringLiteral("Cannot open database: ") + db.lastError().text();
        return false;
    }
    if (!postgres) {
        QSqlQuery pragma(db);
        pragma.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        pragma.exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
        if (database != QLatin1String(":memory:"))
            pragma.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    }
    return migrate(error);
}

bool Store::migrate(QString *error)
{
    const QSqlDatabase db = database();
    try {
        QSqlQuery create(db);
        if (!create.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")))
            throw StoreError(create.lastError().text().toStdString());
        const int current = schemaVersion();
        for (const Migration &migration : migrations()) {
            if (migration.version <= current)
                continue;
            Transaction transaction(db);
            for (const QString &statement : migration.statements) {
                QSqlQuery query = prepare(db, statement);
                run(query);
            }
            QSqlQuery record = prepare(db, QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
            record.addBindValue(migration.version);
            run(record);
            transaction.commit();
        }
    } catch (const StoreError &failure) {
        if (error)
            *error = QStringLiteral("Cannot migrate database: ") + QString::fromUtf8(failure.what());
        return false;
    }
    return true;
}

int Store::schemaVersion() const
{
    QSqlQuery query = prepare(database(), QStringLiteral("SELECT MAX(version) FROM schema_version"));
    run(query);
    return query.next() ? query.value(0).toInt() : 0;
}

std::optional<QString> Store::createAccount(const NewAccount &account, QString *error)
{
    const auto fail = [error](const QString &message) -> std::optional<QString> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    const QString email = account.email.trimmed().toLower();
    if (email.isEmpty() || !email.contains(QLatin1Char('@')))
        return fail(QStringLiteral("An e-mail address is required"));
    if (account.password.isEmpty())
        return fail(QStringLiteral("A password is required"));
    if (accountByEmail(email))
        return fail(QStringLiteral("An account with this e-mail already exists"));

    QString role = QStringLiteral("business");
    QString parentId;
    QString businessName = account.businessName;
    if (!account.subUserOf.isEmpty()) {
        const auto parent = accountByEmail(account.subUserOf);
        if (!parent || parent->role != QLatin1String("business"))
            return fail(QStringLiteral("No business account with e-mail ") + account.subUserOf);
        role = QStringLiteral("subuser");
        parentId = parent->id;
        if (businessName.isEmpty())
            businessName = QString::fromStdString(parent->profile.value("businessName", std::string()));
    }

    const auto hash = credentials::hashPassword(account.password, m_fastHashing);
    if (!hash)
        return fail(QStringLiteral("Cannot hash the password"));

    const QString id = credentials::newId();
    const QString now = isoNow();
    const Json profile = {
        {"_id", id.toStdString()},
        {"name", account.name.toStdString()},
        {"email", email.toStdString()},
        {"businessName", businessName.toStdString()},
        {"phoneNumber", account.phone},
        {"address", account.address.toStdString()},
        {"taxFile", account.taxFile.toStdString()},
        {"GstIN", account.gstIn.toStdString()},
        {"dlNum", account.dlNum.toStdString()},
        {"createdAt", now.toStdString()},
        {"updatedAt", now.toStdString()},
        {"__v", 0},
    };

    try {
        const QSqlDatabase db = database();
        Transaction transaction(db);
        QSqlQuery query = prepare(db, QStringLiteral(
            "INSERT INTO users (id, email, password_hash, role, parent_id, profile, created_at, updated_at)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        query.addBindValue(id);
        query.addBindValue(email);
        query.addBindValue(*hash);
        query.addBindValue(role);
        query.addBindValue(parentId.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(parentId));
        query.addBindValue(QString::fromStdString(profileText(profile)));
        query.addBindValue(now);
        query.addBindValue(now);
        run(query);
        transaction.commit();
    } catch (const StoreError &failure) {
        return fail(QString::fromUtf8(failure.what()));
    }
    return id;
}

std::optional<Account> Store::accountWhere(const QString &column, const QString &value) const
{
    // `column` is one of our own names, never request text.
    QSqlQuery query = prepare(database(), QStringLiteral(
        "SELECT id, email, role, parent_id, password_hash, profile FROM users WHERE ") + column + QStringLiteral(" = ?"));
    query.addBindValue(value);
    run(query);
    if (!query.next())
        return std::nullopt;
    Account account;
    account.id = query.value(0).toString();
    account.email = query.value(1).toString();
    account.role = query.value(2).toString();
    account.parentId = query.value(3).toString();
    account.passwordHash = query.value(4).toString();
    const std::string profile = query.value(5).toString().toStdString();
    account.profile = Json::parse(profile, nullptr, false);
    if (!account.profile.is_object())
        throw StoreError("stored profile is not a JSON object");
    return account;
}

std::optional<Account> Store::accountByEmail(const QString &email) const
{
    return accountWhere(QStringLiteral("email"), email.trimmed().toLower());
}

std::optional<Account> Store::accountById(const QString &id) const
{
    return accountWhere(QStringLiteral("id"), id);
}

qint64 Store::accountCount() const
{
    QSqlQuery query = prepare(database(), QStringLiteral("SELECT COUNT(*) FROM users"));
    run(query);
    return query.next() ? query.value(0).toLongLong() : 0;
}

void Store::updatePassword(const QString &accountId, const QString &newPassword)
{
    const auto account = accountById(accountId);
    if (!account)
        throw StoreError("no such account");
    const auto hash = credentials::hashPassword(newPassword, m_fastHashing);
    if (!hash)
        throw StoreError("cannot hash the password");
    const QString now = isoNow();
    Json profile = account->profile;
    profile["updatedAt"] = now.toStdString();

    const QSqlDatabase db = database();
    Transaction transaction(db);
    QSqlQuery query = prepare(db, QStringLiteral(
        "UPDATE users SET password_hash = ?, profile = ?, updated_at = ? WHERE id = ?"));
    query.addBindValue(*hash);
    query.addBindValue(QString::fromStdString(profileText(profile)));
    query.addBindValue(now);
    query.addBindValue(accountId);
    run(query);
    transaction.commit();
}

bool Store::verifyPassword(const Account &account, const QString &password) const
{
    return credentials::verifyPassword(password, account.passwordHash);
}

void Store::verifyAgainstDummy(const QString &password) const
{
    if (m_dummyHash.isEmpty())
        m_dummyHash = credentials::hashPassword(credentials::randomPassword(16), m_fastHashing).value_or(QString());
    credentials::verifyPassword(password, m_dummyHash);
}

void Store::createSessions(const QList<NewSession> &sessions, qint64 nowMs)
{
    const QSqlDatabase db = database();
    Transaction transaction(db);
    insertSessions(db, sessions, nowMs);
    transaction.commit();
}

std::optional<SessionRow> Store::liveSession(const QByteArray &tokenHash, qint64 nowMs) const
{
    QSqlQuery query = prepare(database(), QStringLiteral(
        "SELECT token_hash, user_id, business_id, kind, created_at, replaced_at, expires_at FROM sessions"
        " WHERE token_hash = ? AND (expires_at IS NULL OR expires_at > ?)"));
    query.addBindValue(QString::fromLatin1(tokenHash));
    query.addBindValue(nowMs);
    run(query);
    if (!query.next())
        return std::nullopt;
    return sessionFrom(query);
}

void Store::replaceSessions(const QList<QByteArray> &oldTokenHashes, const QList<NewSession> &fresh,
                            qint64 nowMs, qint64 graceUntilMs)
{
    const QSqlDatabase db = database();
    Transaction transaction(db);
    for (const QByteArray &hash : oldTokenHashes) {
        // A session already replaced keeps its first deadline: refreshing again must not extend it.
        QSqlQuery query = prepare(db, QStringLiteral(
            "UPDATE sessions SET replaced_at = ?, expires_at = ? WHERE token_hash = ? AND replaced_at IS NULL"));
        query.addBindValue(nowMs);
        query.addBindValue(graceUntilMs);
        query.addBindValue(QString::fromLatin1(hash));
        run(query);
    }
    insertSessions(db, fresh, nowMs);
    transaction.commit();
}

QList<SessionRow> Store::sessionsOf(const QString &userId) const
{
    QSqlQuery query = prepare(database(), QStringLiteral(
        "SELECT token_hash, user_id, business_id, kind, created_at, replaced_at, expires_at FROM sessions"
        " WHERE user_id = ? ORDER BY created_at"));
    query.addBindValue(userId);
    run(query);
    QList<SessionRow> rows;
    while (query.next())
        rows.append(sessionFrom(query));
    return rows;
}

std::optional<PinRecord> Store::pin(const QString &businessId) const
{
    QSqlQuery query = prepare(database(), QStringLiteral(
        "SELECT business_id, pin_hash, failed_attempts, locked_until FROM pins WHERE business_id = ?"));
    query.addBindValue(businessId);
    run(query);
    if (!query.next())
        return std::nullopt;
    PinRecord record;
    record.businessId = query.value(0).toString();
    record.pinHash = query.value(1).toString();
    record.failedAttempts = query.value(2).toInt();
    record.lockedUntil = optionalLong(query.value(3));
    return record;
}

namespace {

QString hashPin(qint64 pin, bool fast)
{
    const auto hash = credentials::hashPassword(QString::number(pin), fast);
    if (!hash)
        throw StoreError("cannot hash the PIN");
    return *hash;
}

} // namespace

bool Store::createPin(const QString &businessId, qint64 pin)
{
    const QString hash = hashPin(pin, m_fastHashing);
    const QSqlDatabase db = database();
    Transaction transaction(db);
    QSqlQuery existing = prepare(db, QStringLiteral("SELECT 1 FROM pins WHERE business_id = ?"));
    existing.addBindValue(businessId);
    run(existing);
    if (existing.next())
        return false;
    QSqlQuery query = prepare(db, QStringLiteral(
        "INSERT INTO pins (business_id, pin_hash, failed_attempts, updated_at) VALUES (?, ?, 0, ?)"));
    query.addBindValue(businessId);
    query.addBindValue(hash);
    query.addBindValue(isoNow());
    run(query);
    transaction.commit();
    return true;
}

void Store::replacePin(const QString &businessId, qint64 pin)
{
    const QString hash = hashPin(pin, m_fastHashing);
    const QSqlDatabase db = database();
    Transaction transaction(db);
    QSqlQuery query = prepare(db, QStringLiteral(
        "UPDATE pins SET pin_hash = ?, failed_attempts = 0, locked_until = NULL, updated_at = ? WHERE business_id = ?"));
    query.addBindValue(hash);
    query.addBindValue(isoNow());
    query.addBindValue(businessId);
    run(query);
    transaction.commit();
}

void Store::deletePin(const QString &businessId)
{
    const QSqlDatabase db = database();
    Transaction transaction(db);
    QSqlQuery query = prepare(db, QStringLiteral("DELETE FROM pins WHERE business_id = ?"));
    query.addBindValue(businessId);
    run(query);
    transaction.commit();
}

bool Store::verifyPin(const PinRecord &record, qint64 pin) const
{
    return credentials::verifyPassword(QString::number(pin), record.pinHash);
}

void Store::recordWrongPin(const QString &businessId, int maxAttempts, qint64 lockUntilMs)
{
    const QSqlDatabase db = database();
    Transaction transaction(db);
    QSqlQuery query = prepare(db, QStringLiteral(
        "UPDATE pins SET"
        " locked_until = CASE WHEN failed_attempts + 1 >= ? THEN ? ELSE locked_until END,"
        " failed_attempts = CASE WHEN failed_attempts + 1 >= ? THEN 0 ELSE failed_attempts + 1 END"
        " WHERE business_id = ?"));
    query.addBindValue(maxAttempts);
    query.addBindValue(lockUntilMs);
    query.addBindValue(maxAttempts);
    query.addBindValue(businessId);
    run(query);
    transaction.commit();
}

void Store::clearWrongPins(const QString &businessId)
{
    const QSqlDatabase db = database();
    Transaction transaction(db);
    QSqlQuery query = prepare(db, QStringLiteral(
        "UPDATE pins SET failed_attempts = 0, locked_until = NULL WHERE business_id = ?"));
    query.addBindValue(businessId);
    run(query);
    transaction.commit();
}

std::optional<QString> Store::setting(const QString &key) const
{
    QSqlQuery query = prepare(database(), QStringLiteral("SELECT value FROM settings WHERE key = ?"));
    query.addBindValue(key);
    run(query);
    if (!query.next())
        return std::nullopt;
    return query.value(0).toString();
}

void Store::setSetting(const QString &key, const QString &value)
{
    const QSqlDatabase db = database();
    Transaction transaction(db);
    QSqlQuery query = prepare(db, QStringLiteral(
        "INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value"));
    query.addBindValue(key);
    query.addBindValue(value);
    run(query);
    transaction.commit();
}

QList<QVariantMap> Store::select(const QString &sql, const QVariantList &values) const
{
    if (!sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive))
        throw StoreError("only SELECT statements may be run here");
    QSqlQuery query = prepare(database(), sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    run(query);
    QList<QVariantMap> rows;
    while (query.next()) {
        const QSqlRecord record = query.record();
        QVariantMap row;
        for (int i = 0; i < record.count(); ++i)
            row.insert(record.fieldName(i), record.value(i));
        rows.append(row);
    }
    return rows;
}

} // namespace svc
