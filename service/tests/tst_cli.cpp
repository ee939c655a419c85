/*
 * Runs the service binary as a child process and checks its command line from the outside: exit
 * codes, the text on each output stream, and what is left in the SQLite file. Tests that need a
 * database give the child a path in a fresh temporary directory. Once that child has ended, a
 * ServiceFixture opens the same file inside the test process to log in or count accounts. One-shot
 * commands go through runTool(), while a server that has to stay up goes through ServeProcess. A
 * slot ending in _data supplies the rows for the slot of the same name without that ending.
 */
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "serveprocess.h"
#include "servicefixture.h"
#include "store/orderingkeystore.h"

using namespace svctest;

namespace {

// What a finished run left behind. A run that never started or had to be killed comes back with
// these defaults, so its output is empty as well.
struct Finished
{
    // -1 stands for every run without a normal exit. It fails a check for 0 and also a check for
    // more than 0, so a crash can't pass as a proper refusal.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the tool with `input` on its standard input, which then ends.
Finished runTool(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(QStringLiteral(POS_SERVICE_BINARY), arguments);
    // A bound for a hung tool only: on a busy machine a full Argon2id hash under
    // the sanitizers takes many seconds.
    if (process.waitForStarted(kHungMs)) {
        // The write is only buffered, and closing the channel takes effect after the buffered
        // bytes have gone out. With no input the tool sees the end of its input at once, so a
        // command that reads a password there can't wait forever.
        process.write(input);
        process.closeWriteChannel();
    }
    Finished result;
    // A process that failed to start ends up here too, because there is nothing to wait for.
    if (!process.waitForFinished(kHungMs)) {
        process.kill();
        // The second wait collects the killed child, so that QProcess isn't destroyed while its
        // process still runs.
        process.waitForFinished();
        return result;
    }
    // After a crash the number from exitCode() means nothing, so the exit status is asked first.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // The two streams stay apart, which lets tests require that a complaint is on the error stream
    // and that standard output stays clean.
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Keeps the fixture's usual test options and changes only the database, so the service inside the
// test works on the file the tool wrote.
svc::ServiceOptions onFile(const QString &path)
{
    svc::ServiceOptions options = ServiceFixture::testOptions();
    options.database = path;
    return options;
}

// Gives a null string for a missing key, a JSON null or a value that isn't text, so a comparison
// fails instead of the test aborting. The contains() check has to come before the lookup, because
// a const Json must not be indexed with a key it lacks.
QString text(const Json &object, const char *key)
{
    return object.is_object() && object.contains(key) && object[key].is_string()
        ? QString::fromStdString(object[key].get<std::string>())
        : QString();
}

} // namespace

// Qt Test calls the private slots one by one. No slot relies on another: those that need a
// database file make their own temporary directory, so they can be reordered or run singly.
class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addUserCreatesAccount_data();
    void addUserCreatesAccount();
    void addUserReadsPasswordFromInput_data();
    void addUserReadsPasswordFromInput();
    void addUserRefusesBadInput_data();
    void addUserRefusesBadInput();
    void orderingKeyIsIssuedForABusiness();
    void serveSeedsDemoShopOnce();
    void seedLeavesUsedDatabaseAlone();
    void badCommandLinesFail_data();
    void badCommandLinesFail();
    void helpIsShown_data();
    void helpIsShown();
};

void TestCli::addUserCreatesAccount_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<bool>("subUser");

    QTest::newRow("business") << QStringList{} << false;
    QTest::newRow("business with details")
        << QStringList{"--address", "4 Tilak Road, Pune", "--gstin", "27BBBBB1111B1Z5", "--tax-file", "quarterly"}
        << false;
    // The owner is created with a lower-case address, so this row passes only if the business is
    // looked up without regard to case.
    QTest::newRow("sub-user") << QStringList{"--sub-user-of", "Owner@Kirana.in"} << true;
}

// Creates an owner and then a second account through the tool, and proves the second one by
// logging in through the API. The owner has to come first, since the sub-user row refers to that
// business.
void TestCli::addUserCreatesAccount()
{
    QFETCH(QStringList, extra);
    QFETCH(bool, subUser);
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("shop.sqlite"));

    const Finished owner = runTool({"add-user", "--db", db, "--email", "owner@kirana.in", "--password",
                                    "kirana-owner-pw", "--business-name", "Kirana King", "--name", "Ravi Kumar",
                                    "--phone", "9123456789"});
    QCOMPARE(owner.exitCode, 0);
    // Passwords given on the command line must not be echoed to standard output.
    QVERIFY(!owner.out.contains("kirana-owner-pw"));
    const QString email = subUser ? QStringLiteral("till1@kirana.in") : QStringLiteral("second@kirana.in");
    const QStringList base{
        "add-user",        "--db",        db,       "--email", email,     "--password", "till-password-1",
        "--business-name", "Kirana King", "--name", "Meena",   "--phone", "9000000001"};
    // The row's own options go after the common ones, so one base list serves a business and a
    // sub-user alike.
    const Finished added = runTool(base + extra);
    QCOMPARE(added.exitCode, 0);
    QVERIFY(!added.out.contains("till-password-1"));
    QVERIFY(added.out.contains(email.toUtf8()));

    ServiceFixture fixture(onFile(db));
    QVERIFY(fixture.isReady());
    const HttpResult login = fixture.api("POST", "/login",
                                         Json{{"email", email.toStdString()}, {"password", "till-password-1"}});
    QCOMPARE(login.status, 200);
    QCOMPARE(text(login.json["user"], "name"), QStringLiteral("Meena"));
    // The number is larger than 32 bits can hold, hence the 64-bit type on both sides.
    QCOMPARE(login.json["user"]["phoneNumber"].get<qint64>(), qint64(9000000001));
    // A sub-user token must be there exactly when the account is a sub-user; for a business text()
    // has to give an empty string.
    QCOMPARE(text(login.json, "token_subuser").isEmpty(), !subUser);
    // One row gives the tax number, address and tax file together, so finding the first option is
    // enough to check all three.
    if (extra.contains(QStringLiteral("--gstin"))) {
        QCOMPARE(text(login.json["user"], "GstIN"), QStringLiteral("27BBBBB1111B1Z5"));
        QCOMPARE(text(login.json["user"], "address"), QStringLiteral("4 Tilak Road, Pune"));
        QCOMPARE(text(login.json["user"], "taxFile"), QStringLiteral("quarterly"));
    }
    // Both tokens are read as texts, so a business login has to carry token_subuser as an empty
    // text; a null there would throw.
    const Credentials credentials{QByteArray::fromStdString(login.json["token"].get<std::string>()),
                                  QByteArray::fromStdString(login.json["token_subuser"].get<std::string>())};
    const HttpResult me = fixture.apiGet("/me", credentials);
    QCOMPARE(me.status, 200);
    // A sub-user's session acts for its business: the login above reports the sub-user's own name,
    // but /me answers with the owner's address.
    QCOMPARE(text(me.json["user"], "email"), subUser ? QStringLiteral("owner@kirana.in") : email);
}

void TestCli::orderingKeyIsIssuedForABusiness()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("shop.sqlite"));
    QCOMPARE(runTool({"add-user", "--db", db, "--email", "owner@kirana.in", "--password", "kirana-owner-pw",
                      "--business-name", "Kirana King", "--name", "Ravi Kumar", "--phone", "9123456789"})
                 .exitCode,
             0);
    // No business name is given here. With --sub-user-of it may be left out, whereas
    // addUserRefusesBadInput() shows that a new business needs one.
    QCOMPARE(runTool({"add-user", "--db", db, "--email", "till1@kirana.in", "--password", "till-password-1", "--name",
                      "Meena", "--phone", "9000000001", "--sub-user-of", "owner@kirana.in"})
                 .exitCode,
             0);

    const Finished first = runTool({"ordering-key", "--db", db, "--email", "Owner@Kirana.in"});
    QVERIFY2(first.exitCode == 0, first.err.constData());
    // Standard output holds the key and nothing else, so trimming the line end is enough to get
    // it. Any extra words would fail the anchored pattern below.
    const QByteArray key = first.out.trimmed();
    // At least 40 characters from the URL-safe base64 alphabet. At six bits each, 40 characters
    // have room for 240 bits.
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{40,}$")).match(QString::fromLatin1(key)).hasMatch());
    const Finished second = runTool({"ordering-key", "--db", db, "--email", "owner@kirana.in"});
    QCOMPARE(second.exitCode, 0);
    const QByteArray replacement = second.out.trimmed();
    // Asking again issues a new key instead of showing the old one.
    QVERIFY(replacement != key);

    const Finished subUser = runTool({"ordering-key", "--db", db, "--email", "till1@kirana.in"});
    // A sub-user has no ordering key of its own. This refusal and the one for an unknown address
    // both exit with 2.
    QCOMPARE(subUser.exitCode, 2);
    QVERIFY(subUser.err.contains("sub-user"));
    const Finished unknown = runTool({"ordering-key", "--db", db, "--email", "nobody@kirana.in"});
    QCOMPARE(unknown.exitCode, 2);
    // Nothing may appear on standard output after a failure, or a script capturing it would take
    // the text for a key.
    QVERIFY(unknown.out.isEmpty());

    // Only the newest key places orders, and only its hash is stored.
    ServiceFixture fixture(onFile(db));
    QVERIFY(fixture.isReady());
    const auto owner = fixture.accounts().accountByEmail(QStringLiteral("owner@kirana.in"));
    // Guards the use of owner->id below.
    QVERIFY(owner);
    svc::OrderingKeyStore keys(fixture.store());
    QCOMPARE(keys.businessOf(replacement), std::optional<QString>(owner->id));
    // The first key no longer belongs to any business, although it was valid until the second
    // call.
    QCOMPARE(keys.businessOf(key), std::optional<QString>());
    const auto rows = fixture.select(QStringLiteral("SELECT key_hash FROM ordering_keys"));
    // Two keys were issued but one row remains, so issuing replaces the business's row instead of
    // adding to it.
    QCOMPARE(rows.size(), 1);
    QVERIFY(!rows.first().value(QStringLiteral("key_hash")).toString().contains(QString::fromLatin1(replacement)));
}

// Each row pairs the raw bytes on standard input with the password that must work afterwards. Only
// the first line counts, and only its line end is removed.
void TestCli::addUserReadsPasswordFromInput_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("password");

    // Qt Test stores a bare literal as a QString, which fits the password column. The input column
    // needs its QByteArray spelled out, because a row's value must have exactly the column's type.
    QTest::newRow("one line") << QByteArray("piped-pass-123\n") << "piped-pass-123";
    QTest::newRow("no line end") << QByteArray("piped-pass-123") << "piped-pass-123";
    QTest::newRow("carriage return and line feed") << QByteArray("piped-pass-123\r\n") << "piped-pass-123";
    QTest::newRow("first line only") << QByteArray("piped-pass-123\nsecond-line\n") << "piped-pass-123";
    // Spaces at either end belong to the password, so the tool must not trim the line.
    QTest::newRow("spaces kept") << QByteArray("  two words  \n") << "  two words  ";
    QTest::newRow("non-latin") << QByteArray("पासवर्ड-१२३\n") << QStringLiteral("पासवर्ड-१२३");
}

void TestCli::addUserReadsPasswordFromInput()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, password);
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("shop.sqlite"));

    // There is no --password option here, which is what makes the tool read its input.
    const Finished added = runTool({"add-user", "--db", db, "--email", "owner@kirana.in", "--business-name",
                                    "Kirana King", "--name", "Ravi Kumar", "--phone", "9123456789"},
                                   input);
    QVERIFY2(added.exitCode == 0, added.err.constData());
    QVERIFY(added.out.contains("owner@kirana.in"));
    // The trimmed form is searched for, so the row with outer spaces is caught whether the tool
    // prints the password with them or without.
    for (const QByteArray &printed : {added.out, added.err})
        QVERIFY(!printed.contains(password.trimmed().toUtf8()));

    ServiceFixture fixture(onFile(db));
    QVERIFY(fixture.isReady());
    // Logging in with the expected text shows that exactly those characters were hashed, including
    // spaces and non-Latin letters.
    QVERIFY(!fixture.login(QStringLiteral("owner@kirana.in"), password).token.isEmpty());
    if (input.contains("second-line"))
        QVERIFY(fixture.login(QStringLiteral("owner@kirana.in"), QStringLiteral("second-line")).token.isEmpty());
}

// Starts from one complete argument list and spoils a single thing per row, so that the complaint
// can only be about that thing.
void TestCli::addUserRefusesBadInput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("complaint");
    QTest::addColumn<QByteArray>("input");

    const QStringList good{"--email", "new@kirana.in", "--password", "pw-123456", "--business-name",
                           "B",       "--name",        "N",          "--phone",   "9000000002"};
    // Drops an option together with its value. For --password that is items 2 and 3, which leaves
    // eight of the ten. The option must be one of those in the good list.
    const auto without = [&](const QString &option) {
        QStringList arguments = good;
        const qsizetype at = arguments.indexOf(option);
        arguments.remove(at, 2);
        return arguments;
    };
    // Replaces the value that follows an option: --phone is item 8, so item 9 changes. An option
    // missing from the list would overwrite the first item instead.
    const auto with = [&](const QString &option, const QString &value) {
        QStringList arguments = good;
        arguments[arguments.indexOf(option) + 1] = value;
        return arguments;
    };
    QTest::newRow("missing e-mail") << without("--email") << "--email" << QByteArray();
    QTest::newRow("missing password, nothing on input") << without("--password") << "--password" << QByteArray();
    QTest::newRow("missing password, empty line on input") << without("--password") << "--password" << QByteArray("\n");
    // An empty password that was given explicitly is an error. The usable line on standard input
    // must not be taken in its place.
    QTest::newRow("empty password") << with("--password", "") << "--password" << QByteArray("pw-123456\n");
    QTest::newRow("missing phone") << without("--phone") << "--phone" << QByteArray();
    QTest::newRow("missing business name") << without("--business-name") << "--business-name" << QByteArray();
    QTest::newRow("phone with letters") << with("--phone", "98765abc") << "--phone" << QByteArray();
    QTest::newRow("phone too long") << with("--phone", "1234567890123456") << "--phone" << QByteArray();
    // Clashes with the owner that the test body creates, and the capitals must not get round that.
    QTest::newRow("e-mail taken, other case") << with("--email", "OWNER@kirana.in") << "exists" << QByteArray();
    QTest::newRow("not an e-mail") << with("--email", "kirana") << "e-mail" << QByteArray();
    QTest::newRow("unknown business") << (good + QStringList{"--sub-user-of", "nobody@kirana.in"}) << "nobody@kirana.in"
                                      << QByteArray();
    QTest::newRow("unknown option") << (good + QStringList{"--colour", "red"}) << "colour" << QByteArray();
}

void TestCli::addUserRefusesBadInput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, complaint);
    QFETCH(QByteArray, input);
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("shop.sqlite"));
    QCOMPARE(runTool({"add-user", "--db", db, "--email", "owner@kirana.in", "--password", "kirana-owner-pw",
                      "--business-name", "Kirana King", "--name", "Ravi", "--phone", "9123456789"})
                 .exitCode,
             0);

    const Finished refused = runTool(QStringList{"add-user", "--db", db} + arguments, input);
    // More than 0, not merely different from 0, because -1 would mean that the tool crashed or
    // hung.
    QVERIFY(refused.exitCode > 0);
    QVERIFY2(refused.err.contains(complaint.toUtf8()), refused.err.constData());

    ServiceFixture fixture(onFile(db));
    QVERIFY(fixture.isReady());
    // Only the owner from the start is left, so a refused call adds no account.
    QCOMPARE(fixture.accounts().accountCount(), 1);
}

// Starts the demo server twice on one file. The first start makes the account and prints its
// password; the second must leave both the account and the credentials file as they are.
void TestCli::serveSeedsDemoShopOnce()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("demo.sqlite"));
    const QString credentialsFile = db + QStringLiteral(".demo-credentials");
    const auto network = cookielessNetwork();
    // The multiline option lets ^ and $ match at line breaks, so the demo line is found among the
    // server's other output.
    static const QRegularExpression demoLine(
        QStringLiteral("^Demo account: demo@korvanpos\\.local / ([A-Za-z0-9]{12})$"),
        QRegularExpression::MultilineOption);

    QString password;
    {
        // Port 0 lets the system pick a free port, so parallel runs don't collide. port() gives
        // the real one, and 0 there means the server didn't come up.
        ServeProcess first(QStringLiteral(POS_SERVICE_BINARY), {"--db", db, "--port", "0", "--seed", "demo"});
        QVERIFY2(first.port() != 0, first.out().constData());
        const auto match = demoLine.match(QString::fromUtf8(first.out()));
        QVERIFY2(match.hasMatch(), first.out().constData());
        QCOMPARE(first.out().count("Demo account:"), 1);
        password = match.captured(1);

        QFile file(credentialsFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("email=demo@korvanpos.local\npassword=" + password.toUtf8() + '\n'));
        // On Unix, Qt reports the current user's rights besides the owner's, so those two bits are
        // masked out first. What remains must be exactly read and write for the owner; a mode of
        // 0644 would leave the group and other bits and fail.
        QCOMPARE(file.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        // This request goes over a real socket and needs the full path with /api/v1, unlike the
        // fixture's calls, which leave the prefix out.
        const HttpResult login = httpRequest(
            *network, first.port(), "POST", "/api/v1/login",
            QByteArray::fromStdString(
                Json{{"email", "demo@korvanpos.local"}, {"password", password.toStdString()}}.dump()));
        QCOMPARE(login.status, 200);
        const Json &user = login.json["user"];
        QCOMPARE(text(user, "name"), QStringLiteral("Asha Verma"));
        QCOMPARE(text(user, "businessName"), QStringLiteral("Asha General Store"));
        QCOMPARE(user["phoneNumber"].get<qint64>(), qint64(9876543210));
        QCOMPARE(text(user, "address"), QStringLiteral("12 MG Road, Pune, Maharashtra 411001"));
        QCOMPARE(text(user, "taxFile"), QStringLiteral("monthly"));
        QCOMPARE(text(user, "GstIN"), QStringLiteral("27ABCDE1234F1Z5"));
        QCOMPARE(text(user, "dlNum"), QStringLiteral("MH-PUN-20-123456"));
        // The server must shut down with exit code 0, and it must be gone before the second one
        // opens the same file.
        QCOMPARE(first.terminate(), 0);
    }
    {
        ServeProcess second(QStringLiteral(POS_SERVICE_BINARY),
                            {"--db", db, "--port", "0", "--seed", "demo", "--latest-version", "1.2.0"});
        QVERIFY2(second.port() != 0, second.out().constData());
        // The account exists already, so no new password is made and the old one isn't printed
        // again.
        QVERIFY2(!second.out().contains("Demo account"), second.out().constData());
        QVERIFY(!second.out().contains(password.toUtf8()));
        QFile file(credentialsFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains(password.toUtf8()));

        const HttpResult login = httpRequest(
            *network, second.port(), "POST", "/api/v1/login",
            QByteArray::fromStdString(
                Json{{"email", "demo@korvanpos.local"}, {"password", password.toStdString()}}.dump()));
        // The password from the first start still works, so the second start didn't reset it.
        QCOMPARE(login.status, 200);
        const HttpResult version = httpRequest(*network, second.port(), "GET", "/api/v1/version/latest/korvanPos");
        QCOMPARE(text(version.json["data"], "version"), QStringLiteral("1.2.0"));
        QCOMPARE(second.terminate(), 0);
    }
    ServiceFixture fixture(onFile(db));
    QVERIFY(fixture.isReady());
    QCOMPARE(fixture.accounts().accountCount(), 1);
}

// The demo account is for an empty database only. One account made with add-user is enough for
// --seed demo to do nothing, and the server still starts normally.
void TestCli::seedLeavesUsedDatabaseAlone()
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("used.sqlite"));
    QCOMPARE(runTool({"add-user", "--db", db, "--email", "owner@kirana.in", "--password", "kirana-owner-pw",
                      "--business-name", "Kirana King", "--name", "Ravi", "--phone", "9123456789"})
                 .exitCode,
             0);

    ServeProcess serve(QStringLiteral(POS_SERVICE_BINARY), {"--db", db, "--port", "0", "--seed", "demo"});
    QVERIFY2(serve.port() != 0, serve.out().constData());
    QVERIFY(!serve.out().contains("Demo account"));
    QVERIFY(!QFile::exists(db + QStringLiteral(".demo-credentials")));
    QCOMPARE(serve.terminate(), 0);

    ServiceFixture fixture(onFile(db));
    QVERIFY(fixture.isReady());
    QCOMPARE(fixture.accounts().accountCount(), 1);
    QVERIFY(!fixture.accounts().accountByEmail(QStringLiteral("demo@korvanpos.local")));
}

// Each row breaks one rule, and the complaint has to name the option or value at fault. Rows that
// need a database use :memory:, so a wrongly accepted command leaves no file behind.
void TestCli::badCommandLinesFail_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("complaint");

    QTest::newRow("no command") << QStringList{} << "Usage";
    QTest::newRow("unknown command") << QStringList{"start"} << "start";
    QTest::newRow("serve without database") << QStringList{"serve", "--port", "0"} << "--db";
    QTest::newRow("serve without port") << QStringList{"serve", "--db", ":memory:"} << "--port";
    QTest::newRow("port not a number") << QStringList{"serve", "--db", ":memory:", "--port", "eighty"} << "--port";
    // The highest TCP port is 65535.
    QTest::newRow("port too large") << QStringList{"serve", "--db", ":memory:", "--port", "70000"} << "--port";
    QTest::newRow("unknown seed") << QStringList{"serve", "--db", ":memory:", "--port", "0", "--seed", "full"}
                                  << "--seed";
    QTest::newRow("host not an address") << QStringList{"serve", "--db", ":memory:", "--port", "0", "--host", "till-pc"}
                                         << "--host";
    // The missing key option is the complaint here, even though the certificate's path doesn't
    // exist either.
    QTest::newRow("certificate without key")
        << QStringList{"serve", "--db", ":memory:", "--port", "0", "--tls-cert", "/nonexistent.pem"} << "--tls-key";
    QTest::newRow("unreadable certificate") << QStringList{"serve",
                                                           "--db",
                                                           ":memory:",
                                                           "--port",
                                                           "0",
                                                           "--tls-cert",
                                                           "/nonexistent.pem",
                                                           "--tls-key",
                                                           "/nonexistent.key"}
                                            << "/nonexistent.pem";
    QTest::newRow("unknown time zone") << QStringList{"serve", "--db",        ":memory:",    "--port",
                                                      "0",     "--time-zone", "Mars/Olympus"}
                                       << "Mars/Olympus";
    // An empty value gives a message nothing to quote, so the option's name is expected instead.
    QTest::newRow("empty time zone") << QStringList{"serve", "--db", ":memory:", "--port", "0", "--time-zone", ""}
                                     << "--time-zone";
    QTest::newRow("trusted proxy not an address")
        << QStringList{"serve", "--db", ":memory:", "--port", "0", "--trusted-proxy", "proxy.shop.lan"}
        << "proxy.shop.lan";
    // Written without dashes, so the row matches whether or not the message puts them before the
    // name.
    QTest::newRow("option without value") << QStringList{"serve", "--db"} << "db";
    QTest::newRow("unknown option") << QStringList{"serve", "--db", ":memory:", "--port", "0", "--verbose"}
                                    << "verbose";
    QTest::newRow("stray argument") << QStringList{"serve", "extra", "--db", ":memory:", "--port", "0"} << "extra";
}

void TestCli::badCommandLinesFail()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, complaint);

    // A command line accepted by mistake would start a server that doesn't end by itself.
    // runTool() then kills it at its time limit and returns -1, which fails the next check.
    const Finished result = runTool(arguments);
    QVERIFY(result.exitCode > 0);
    QVERIFY2(result.err.contains(complaint.toUtf8()), result.err.constData());
    QVERIFY(!result.out.contains("Listening"));
}

void TestCli::helpIsShown_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("mentions");

    QTest::newRow("program") << QStringList{"--help"} << "add-user";
    QTest::newRow("serve") << QStringList{"serve", "--help"} << "--seed";
    QTest::newRow("serve: time zone") << QStringList{"serve", "--help"} << "--time-zone";
    QTest::newRow("add-user") << QStringList{"add-user", "--help"} << "--sub-user-of";
    QTest::newRow("ordering-key") << QStringList{"ordering-key", "--help"} << "--email";
    QTest::newRow("program: password on input") << QStringList{"--help"} << "--password is not given";
    QTest::newRow("add-user: password on input") << QStringList{"add-user", "--help"} << "standard input";
}

// Help that was asked for goes to standard output with exit code 0. The usage text for a missing
// command, by contrast, goes to the error stream with a failing code.
void TestCli::helpIsShown()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, mentions);

    const Finished result = runTool(arguments);
    QCOMPARE(result.exitCode, 0);
    QVERIFY2(result.out.contains(mentions.toUtf8()), result.out.constData());
}

// Uses an application object without a GUI, so the tests need no display. The moc file has to be
// included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
