#include "store/postgresaddress.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace svc {

namespace {

// The libpq options that make sense for the service; anything else is a typo to report.
const QStringList &knownOptions()
{
    static const QStringList options{
        QStringLiteral("sslmode"),
        QStringLiteral("sslrootcert"),
        QStringLiteral("sslcert"),
        QStringLiteral("sslkey"),
        QStringLiteral("connect_timeout"),
        QStringLiteral("application_name"),
        QStringLiteral("target_session_attrs"),
    };
    return options;
}

// Values go into a "key=value" list that QPSQL hands to libpq: quote them so a
// space, quote or backslash stays part of the value.
QString quotedOption(const QString &value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

bool PostgresAddress::isPostgresUrl(const QString &text)
{
    return text.startsWith(QLatin1String("postgres://")) || text.startsWith(QLatin1String("postgresql://"));
}

std::optional<PostgresAddress> PostgresAddress::parse(const QString &text, QString *error)
{
    if (!isPostgresUrl(text)) {
        fail(error, QStringLiteral("A PostgreSQL database is given as postgres://user@host:port/database"));
        return std::nullopt;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        fail(error, QStringLiteral("Not a valid postgres:// URL"));
        return std::nullopt;
    }
    PostgresAddress address;
    address.host = url.host(QUrl::FullyDecoded);
    address.port = url.port(-1);
    address.user = url.userName(QUrl::FullyDecoded);
    address.password = url.password(QUrl::FullyDecoded);
    address.database = url.path(QUrl::FullyDecoded).mid(1);
    address.m_authority = url.authority(QUrl::FullyEncoded);
    address.m_query = url.query(QUrl::FullyEncoded);
    if (address.database.isEmpty() || address.database.contains(QLatin1Char('/'))) {
        fail(error,
             QStringLiteral("The postgres:// URL must name one database after the host: postgres://host/database"));
        return std::nullopt;
    }

    QStringList options;
    const QUrlQuery query(url);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("host")) {
            address.host = value;
        } else if (key == QLatin1String("port")) {
            static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
            if (!digits.match(value).hasMatch() || value.toInt() > 65535) {
                fail(error, QStringLiteral("The postgres:// URL's port must be a number up to 65535"));
                return std::nullopt;
            }
            address.port = value.toInt();
        } else if (knownOptions().contains(key)) {
            options.append(key + QLatin1Char('=') + quotedOption(value));
        } else {
            fail(error, QStringLiteral("Unknown option in the postgres:// URL: ") + key);
            return std::nullopt;
        }
    }
    address.connectOptions = options.join(QLatin1Char(';'));
    return address;
}

QString PostgresAddress::urlFor(const QString &otherDatabase) const
{
    QString url = QStringLiteral("postgres://") + m_authority + QLatin1Char('/')
        + QString::fromLatin1(QUrl::toPercentEncoding(otherDatabase));
    if (!m_query.isEmpty())
        url += QLatin1Char('?') + m_query;
    return url;
}

void PostgresAddress::applyTo(QSqlDatabase &db) const
{
    db.setHostName(host);
    db.setPort(port);
    db.setUserName(user);
    db.setPassword(password);
    db.setDatabaseName(database);
    db.setConnectOptions(connectOptions);
}

} // namespace svc
