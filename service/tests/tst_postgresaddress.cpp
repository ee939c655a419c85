#include <QTest>

#include "store/postgresaddress.h"
#include "store/store.h"

class TestPostgresAddress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsUrl_data();
    void readsUrl();
    void refusesBadUrl_data();
    void refusesBadUrl();
    void unreachableServerFailsToOpen();
};

void TestPostgresAddress::readsUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("options");

    QTest::newRow("host, port and password") << "postgres://pos:s3cret@db.shop.lan:5433/korvanpos"
                                             << "db.shop.lan" << 5433 << "pos"
                                             << "s3cret"
                                             << "korvanpos"
                                             << "";
    QTest::newRow("postgresql scheme, defaults") << "postgresql://localhost/shop"
                                                 << "localhost" << -1 << ""
                                                 << ""
                                                 << "shop"
                                                 << "";
    QTest::newRow("socket folder as an option") << "postgres://pos@/shop?host=/run/postgresql"
                                                << "/run/postgresql" << -1 << "pos"
                                                << ""
                                                << "shop"
                                                << "";
    QTest::newRow("encoded password") << "postgres://pos:p%40ss%2Fw%3Ard@localhost/shop"
                                      << "localhost" << -1 << "pos"
                                      << "p@ss/w:rd"
                                      << "shop"
                                      << "";
    QTest::newRow("libpq options, quoted")
        << "postgres://pos@localhost/shop?sslmode=verify-full&application_name=till%27s%20server"
        << "localhost" << -1 << "pos"
        << ""
        << "shop"
        << "sslmode='verify-full';application_name='till\\'s server'";
    QTest::newRow("port as an option") << "postgres://pos@/shop?host=/tmp&port=6543"
                                       << "/tmp" << 6543 << "pos"
                                       << ""
                                       << "shop"
                                       << "";
}

void TestPostgresAddress::readsUrl()
{
    QFETCH(QString, url);
    QString error;
    const auto address = svc::PostgresAddress::parse(url, &error);
    QVERIFY2(address, qPrintable(error));
    QTEST(address->host, "host");
    QTEST(address->port, "port");
    QTEST(address->user, "user");
    QTEST(address->password, "password");
    QTEST(address->database, "database");
    QTEST(address->connectOptions, "options");
}

void TestPostgresAddress::refusesBadUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("message");

    QTest::newRow("no database") << "postgres://pos:s3cret@localhost"
                                 << "must name one database";
    QTest::newRow("a path, not a database") << "postgres://pos:s3cret@localhost/a/b"
                                            << "must name one database";
    QTest::newRow("unknown option") << "postgres://pos:s3cret@localhost/shop?sslmod=require"
                                    << "Unknown option";
    QTest::newRow("option that runs server settings")
        << "postgres://pos:s3cret@localhost/shop?options=-c%20search_path%3Devil"
        << "Unknown option";
    QTest::newRow("port not a number") << "postgres://pos:s3cret@/shop?host=/tmp&port=54x"
                                       << "port";
    QTest::newRow("another scheme") << "mysql://pos:s3cret@localhost/shop"
                                    << "postgres://";
}

void TestPostgresAddress::refusesBadUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, message);
    QString error;
    QVERIFY(!svc::PostgresAddress::parse(url, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    // The message is shown on the console: never with the password.
    QVERIFY2(!error.contains(QLatin1String("s3cret")), qPrintable(error));
}

void TestPostgresAddress::unreachableServerFailsToOpen()
{
    // A socket folder without a server: the store reports it instead of serving without a database.
    svc::Store store(QStringLiteral("unreachable"), true);
    QString error;
    QVERIFY(
        !store.open(QStringLiteral("postgres://pos:s3cret@/shop?host=/nonexistent-folder&connect_timeout=2"), &error));
    QVERIFY2(error.startsWith(QLatin1String("Cannot open database")), qPrintable(error));
    QVERIFY2(!error.contains(QLatin1String("s3cret")), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestPostgresAddress)
#include "tst_postgresaddress.moc"
