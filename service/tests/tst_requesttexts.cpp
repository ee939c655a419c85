/*
 * Runs requests and statements that carry control characters against a service fixture, and checks
 * both the answer and what reaches the log. Two data-driven tests go through HTTP and expect a 400
 * that names the offending field. Two others go straight to the store, where a text holding a NUL
 * must throw before it runs, and a failed statement must not reveal its values. Each test builds
 * its own fixture, so accounts and settings are set up anew for each data row. The log checks
 * share static state, so a capture has to be alive before the step whose messages are examined.
 */
#include <mutex>

#include <QStringList>
#include <QTest>

#include "servicefixture.h"
#include "store/sqlquery.h"
#include "store/store.h"
#include "testaccounts.h"
#include "testdatabase.h"

using namespace svctest;

namespace {

// Every message the process writes while it lives, from any thread.
class LogCapture
{
public:
    // Starts from an empty list, so lines from an earlier capture or from set-up before this point
    // don't count. Only one instance may live at a time: a second would save keep() as its own
    // predecessor, and keep() would then forward to itself.
    LogCapture()
    {
        std::lock_guard lock(s_mutex);
        s_lines.clear();
        s_previous = qInstallMessageHandler(&LogCapture::keep);
    }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // The lines that hold `text`.
    static QStringList linesWith(const QString &text)
    {
        std::lock_guard lock(s_mutex);
        return s_lines.filter(text);
    }

private:
    // Qt calls the handler through a plain function pointer, which is why this method and the
    // state it uses are static.
    static void keep(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        {
            // The lock covers only the append. It is released before the message is forwarded, so
            // other threads don't wait while the previous handler writes.
            std::lock_guard lock(s_mutex);
            s_lines.append(message);
        }
        if (s_previous)
            s_previous(type, context, message);
    }

    static inline std::mutex s_mutex;
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

// The log checks search for the part before the @ as a literal of their own. Change both together,
// or those searches find nothing and pass whatever is logged.
const QString kProbeEmail = QStringLiteral("latha.probe@ashastores.in");

} // namespace

// Texts of a request that hold control characters, from a path, a query or a
// body: refused before any statement, on every database alike, and never
// written to a log.
class TestRequestTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs the two slots by name: the one ending in _data fills the table, then the other
    // runs once for each row.
    void controlCharactersInPathsAndQueriesAreRefused_data();
    void controlCharactersInPathsAndQueriesAreRefused();
    void controlCharactersInTheSignInAreRefused_data();
    void controlCharactersInTheSignInAreRefused();
    void textsHoldingNulNeverReachAStatement();
    void failedStatementsAreLoggedWithoutTheirValues();
};

void TestRequestTexts::controlCharactersInPathsAndQueriesAreRefused_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("named");

    const QList<QPair<QByteArray, QByteArray>> controls{{"NUL", "%00"}, {"DEL", "%7F"}};
    for (const auto &[label, control] : controls) {
        // Puts the percent-encoded character where the path has an @. With NUL,
        // "/inventory/barcode/890@" becomes "/inventory/barcode/890%00" in a row called "barcode
        // NUL". The eleven calls below run for both characters, giving 22 rows. The last argument
        // is the parameter name the error message must quote.
        const auto row = [&](const char *name, const QByteArray &method, const QByteArray &path, const char *named) {
            QTest::newRow(qPrintable(QString::fromLatin1(name) + QLatin1Char(' ') + QString::fromLatin1(label)))
                << method << QByteArray(path).replace("@", control) << QString::fromLatin1(named);
        };
        row("barcode", "GET", "/inventory/barcode/890@", "code");
        row("sale", "GET", "/salesOrder/@", "number");
        row("estimate", "GET", "/estimate/@", "number");
        row("kitchen ticket", "GET", "/kot/2026-12-16 20:15:04.120@", "kotId");
        row("held order", "DELETE", "/billingOrder/@", "kotId");
        row("accepted QR order", "POST", "/qrOrder/accept/@", "id");
        row("rejected QR order", "DELETE", "/qrOrder/reject/@", "id");
        row("all online orders accepted", "GET", "/myorders/acceptall/@", "id");
        row("all online orders rejected", "GET", "/myorders/rejectall/@", "id");
        row("product search", "GET", "/inventory/me?keyword=a@&page=1&limit=20", "keyword");
        row("party search", "GET", "/party/search?searchQuery=@", "searchQuery");
    }
}

void TestRequestTexts::controlCharactersInPathsAndQueriesAreRefused()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QString, named);
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    QVERIFY(!fixture.createBusiness(kOwnerEmail, kOwnerPassword).isEmpty());
    const Credentials owner = fixture.login(kOwnerEmail, kOwnerPassword);
    QVERIFY(!owner.token.isEmpty());

    // Only the space is encoded here, as a raw one would break the request line. The control
    // character is already percent-encoded in the row.
    const HttpResult reply = fixture.request(method, "/api/v1" + QByteArray(path).replace(' ', "%20"), {},
                                             owner.cookies());
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.message(), QLatin1Char('"') + named + QStringLiteral("\" must not contain control characters"));
    // Without a session the session is what is refused.
    QCOMPARE(fixture.request(method, "/api/v1" + QByteArray(path).replace(' ', "%20")).status, 401);
}

void TestRequestTexts::controlCharactersInTheSignInAreRefused_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("message");
    const QString refused = QStringLiteral("\"email\" must not contain control characters");
    // QString stores its length, so the NUL stays in the text. What precedes it is the full e-mail
    // of a real account, so a reader that stopped at the NUL would find that account.
    QTest::newRow("NUL after") << kProbeEmail + QChar(0) << refused;
    QTest::newRow("NUL inside") << QStringLiteral("latha.probe") + QChar(0) + QStringLiteral("@ashastores.in")
                                << refused;
    QTest::newRow("line break") << kProbeEmail + QLatin1Char('\n') << refused;
    QTest::newRow("DEL") << kProbeEmail + QChar(0x7f) << refused;
}

void TestRequestTexts::controlCharactersInTheSignInAreRefused()
{
    QFETCH(QString, email);
    QFETCH(QString, message);
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    QVERIFY(!fixture.createBusiness(kProbeEmail, kOwnerPassword).isEmpty());
    // Created after the account, so that messages from creating it are not searched.
    const LogCapture log;

    const HttpResult reply = fixture.api(
        "POST", "/login", Json{{"email", email.toStdString()}, {"password", kOwnerPassword.toStdString()}}, {});
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.message(), message);
    // All four rows keep the part before the @ intact, so one search covers them. It runs before
    // the valid sign-in below, whose messages are therefore not judged.
    QVERIFY2(LogCapture::linesWith(QStringLiteral("latha.probe")).isEmpty(),
             qPrintable(LogCapture::linesWith(QStringLiteral("latha.probe")).join(QLatin1Char('\n'))));
    // The account's own e-mail still signs in.
    QVERIFY(!fixture.login(kProbeEmail, kOwnerPassword).token.isEmpty());
}

// Whatever text a handler passes on, one holding a NUL never runs: the
// database's driver would cut the statement short at it.
void TestRequestTexts::textsHoldingNulNeverReachAStatement()
{
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    svc::Store &store = fixture.store();
    // Stored so that a key cut at its NUL would match: "a", NUL and the e-mail would shrink to "a"
    // and find this row.
    store.setSetting(QStringLiteral("a"), QStringLiteral("1"));
    int ran = 0;
    // Installed after the setting is written, so that write is not counted. The counter is
    // captured by reference, so the observer must be replaced before this function returns.
    svc::observeStatements([&ran](const QString &, const QVariantList &) { ++ran; });
    const LogCapture log;
    {
        svc::CachedQuery query(store, QStringLiteral("SELECT value FROM settings WHERE key = ?"));
        query.addBindValue(QString(QStringLiteral("a") + QChar(0) + kProbeEmail));
        QVERIFY_THROWS_EXCEPTION(svc::UnstorableText, svc::execQuery(query));
    }
    // Still zero, so the exception came before the observer was told of any statement.
    QCOMPARE(ran, 0);
    QVERIFY(LogCapture::linesWith(QStringLiteral("latha.probe")).isEmpty());
    // Other control characters are the caller's to judge: the statement runs.
    {
        svc::CachedQuery query(store, QStringLiteral("SELECT value FROM settings WHERE key = ?"));
        query.addBindValue(QStringLiteral("a\n\x01"));
        svc::execQuery(query);
        // No row comes back because the key is compared whole: "a" followed by two control
        // characters is not the stored "a".
        QVERIFY(!query.next());
    }
    QCOMPARE(ran, 1);
    svc::observeStatements({});
}

// A statement the database refuses is logged and thrown without its text and
// values: PostgreSQL's messages quote the value it could not take.
void TestRequestTexts::failedStatementsAreLoggedWithoutTheirValues()
{
    ServiceFixture fixture;
    QVERIFY(fixture.isReady());
    const LogCapture log;
    QString thrown;
    try {
        // PostgreSQL refuses the text as a number; SQLite refuses the wrong count of values.
        svc::CachedQuery query(fixture.store(),
                               testdatabase::usesPostgres() ? QStringLiteral("SELECT CAST(? AS INTEGER)")
                                                            : QStringLiteral("SELECT ?"));
        query.addBindValue(kProbeEmail);
        // One placeholder now has two values, which is the mismatch SQLite refuses. PostgreSQL
        // keeps the single value and fails on the cast instead.
        if (!testdatabase::usesPostgres())
            query.addBindValue(kProbeEmail);
        svc::execQuery(query);
    } catch (const svc::StoreError &failure) {
        thrown = QString::fromUtf8(failure.what());
    }
    // Stays empty if nothing was thrown, so a statement that unexpectedly succeeds fails here.
    QVERIFY(!thrown.isEmpty());
    QVERIFY2(!thrown.contains(QStringLiteral("latha.probe")), qPrintable(thrown));
    // Shows that the failure was logged and captured. Without this, the empty search below would
    // also pass if nothing had been logged at all.
    QVERIFY(!LogCapture::linesWith(QStringLiteral("Statement failed")).isEmpty());
    QVERIFY2(LogCapture::linesWith(QStringLiteral("latha.probe")).isEmpty(),
             qPrintable(LogCapture::linesWith(QStringLiteral("latha.probe")).join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestRequestTexts)
#include "tst_requesttexts.moc"
