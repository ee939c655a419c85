#include <QTest>

#include "api/pinapi.h"
#include "servicefixture.h"
#include "testaccounts.h"

using namespace svctest;

namespace {

constexpr qint64 kNoPin = -1;
constexpr qint64 kPresetPin = 482913;

struct Shops : TwoBusinessFixture
{
    Shops()
        : TwoBusinessFixture(kFirstBusiness, kSecondBusiness)
    {}

    HttpResult post(const QByteArray &path, const Json &body, const Credentials &who)
    {
        return fixture.api("POST", path, body, who);
    }
    // The PIN status as the service reports it: "true", "false", or what came instead.
    QByteArray status(const Credentials &who) { return member(fixture.apiGet("/pinstatus", who), "status"); }
    QByteArray verify(qint64 pin, const Credentials &who)
    {
        return member(post("/verifypin", Json{{"pin", pin}}, who), "success");
    }
    static QByteArray member(const HttpResult &reply, const char *key)
    {
        if (reply.status != 200 || !reply.json.is_object() || !reply.json.contains(key))
            return "status " + QByteArray::number(reply.status) + ": " + reply.body;
        return QByteArray::fromStdString(reply.json[key].dump());
    }
};

QByteArray body(const Json &json)
{
    return QByteArray::fromStdString(json.dump());
}

} // namespace

class TestPin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requests_data();
    void requests();
    void everyPinRouteNeedsSession_data();
    void everyPinRouteNeedsSession();
    void subUserSharesTheBusinessPin();
    void businessesAreKeptApart();
    void pinIsStoredOnlyAsHash();
    void wrongPinsLockTheChecks();
    void rightPinEndsTheRunOfWrongOnes();
};

void TestPin::requests_data()
{
    QTest::addColumn<bool>("preset");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("messagePart");
    QTest::addColumn<QByteArray>("replyBody");
    QTest::addColumn<qint64>("pinAfter");

    const QByteArray any;
    // Setting.
    QTest::newRow("set six digits") << false << QByteArray("/getpin") << body({{"pin", 123456}}) << 200 << QString()
                                    << any << qint64(123456);
    QTest::newRow("set zero-led entry as number")
        << false << QByteArray("/getpin") << body({{"pin", 12345}}) << 200 << QString() << any << qint64(12345);
    QTest::newRow("set zero") << false << QByteArray("/getpin") << body({{"pin", 0}}) << 200 << QString() << any
                              << qint64(0);
    QTest::newRow("set largest") << false << QByteArray("/getpin") << body({{"pin", 999999}}) << 200 << QString() << any
                                 << qint64(999999);
    QTest::newRow("set seven digits") << false << QByteArray("/getpin") << body({{"pin", 1000000}}) << 400
                                      << "0 to 999999" << any << kNoPin;
    QTest::newRow("set negative") << false << QByteArray("/getpin") << body({{"pin", -1}}) << 400 << "0 to 999999"
                                  << any << kNoPin;
    QTest::newRow("set as text") << false << QByteArray("/getpin") << body({{"pin", "123456"}}) << 400 << "whole number"
                                 << any << kNoPin;
    QTest::newRow("set with fraction") << false << QByteArray("/getpin") << QByteArray(R"({"pin":1234.5})") << 400
                                       << "whole number" << any << kNoPin;
    QTest::newRow("set as double") << false << QByteArray("/getpin") << QByteArray(R"({"pin":123456.0})") << 400
                                   << "whole number" << any << kNoPin;
    QTest::newRow("set as bool") << false << QByteArray("/getpin") << QByteArray(R"({"pin":true})") << 400
                                 << "whole number" << any << kNoPin;
    QTest::newRow("set missing") << false << QByteArray("/getpin") << QByteArray("{}") << 400 << "\"pin\" is required"
                                 << any << kNoPin;
    QTest::newRow("set null") << false << QByteArray("/getpin") << QByteArray(R"({"pin":null})") << 400
                              << "\"pin\" is required" << any << kNoPin;
    QTest::newRow("set not json") << false << QByteArray("/getpin") << QByteArray("pin=123456") << 400 << "JSON" << any
                                  << kNoPin;
    QTest::newRow("set a list") << false << QByteArray("/getpin") << QByteArray("[123456]") << 400 << "object" << any
                                << kNoPin;
    QTest::newRow("set over a set one") << true << QByteArray("/getpin") << body({{"pin", 111111}}) << 400
                                        << "already set" << any << kPresetPin;
    // Verifying: 200 whatever the answer.
    QTest::newRow("verify right") << true << QByteArray("/verifypin") << body({{"pin", kPresetPin}}) << 200 << QString()
                                  << QByteArray(R"({"success":true})") << kPresetPin;
    QTest::newRow("verify wrong") << true << QByteArray("/verifypin") << body({{"pin", 111111}}) << 200 << QString()
                                  << QByteArray(R"({"success":false})") << kPresetPin;
    QTest::newRow("verify without a pin set") << false << QByteArray("/verifypin") << body({{"pin", 0}}) << 200
                                              << QString() << QByteArray(R"({"success":false})") << kNoPin;
    QTest::newRow("verify missing") << true << QByteArray("/verifypin") << QByteArray("{}") << 400
                                    << "\"pin\" is required" << any << kPresetPin;
    QTest::newRow("verify as text") << true << QByteArray("/verifypin") << body({{"pin", "482913"}}) << 400
                                    << "whole number" << any << kPresetPin;
    // Changing.
    QTest::newRow("change") << true << QByteArray("/editpin") << body({{"newPin", 654321}, {"oldPin", kPresetPin}})
                            << 200 << QString() << any << qint64(654321);
    QTest::newRow("change wrong old") << true << QByteArray("/editpin")
                                      << body({{"newPin", 654321}, {"oldPin", 111111}}) << 400 << "Incorrect old pin"
                                      << any << kPresetPin;
    QTest::newRow("change without a pin set")
        << false << QByteArray("/editpin") << body({{"newPin", 654321}, {"oldPin", 0}}) << 400 << "No PIN is set" << any
        << kNoPin;
    QTest::newRow("change missing new") << true << QByteArray("/editpin") << body({{"oldPin", kPresetPin}}) << 400
                                        << "\"newPin\" is required" << any << kPresetPin;
    QTest::newRow("change new too long") << true << QByteArray("/editpin")
                                         << body({{"newPin", 1234567}, {"oldPin", kPresetPin}}) << 400 << "0 to 999999"
                                         << any << kPresetPin;
    QTest::newRow("change missing old") << true << QByteArray("/editpin") << body({{"newPin", 654321}}) << 400
                                        << "\"oldPin\" is required" << any << kPresetPin;
    // Deleting.
    QTest::newRow("delete right") << true << QByteArray("/deletepin") << body({{"pin", kPresetPin}}) << 200 << QString()
                                  << any << kNoPin;
    QTest::newRow("delete wrong") << true << QByteArray("/deletepin") << body({{"pin", 111111}}) << 400
                                  << "Incorrect pin" << any << kPresetPin;
    QTest::newRow("delete without a pin set")
        << false << QByteArray("/deletepin") << body({{"pin", 0}}) << 400 << "No PIN is set" << any << kNoPin;
    QTest::newRow("delete missing") << true << QByteArray("/deletepin") << QByteArray("{}") << 400
                                    << "\"pin\" is required" << any << kPresetPin;
}

void TestPin::requests()
{
    QFETCH(bool, preset);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, messagePart);
    QFETCH(QByteArray, replyBody);
    QFETCH(qint64, pinAfter);
    Shops shops;
    QVERIFY(shops.isReady());
    if (preset)
        QCOMPARE(shops.post("/getpin", Json{{"pin", kPresetPin}}, shops.owner).status, 200);

    const HttpResult reply = shops.fixture.request("POST", "/api/v1" + path, body, shops.owner.cookies());
    QCOMPARE(reply.status, status);
    if (!messagePart.isEmpty())
        QVERIFY2(reply.message().contains(messagePart), qPrintable(reply.message()));
    if (!replyBody.isEmpty())
        QCOMPARE(reply.body, replyBody);

    QCOMPARE(shops.status(shops.owner), QByteArray(pinAfter != kNoPin ? "true" : "false"));
    QCOMPARE(shops.fixture.select(QStringLiteral("SELECT business_id FROM pins")).size(), pinAfter != kNoPin ? 1 : 0);
    if (pinAfter != kNoPin) {
        QCOMPARE(shops.verify(pinAfter, shops.owner), QByteArray("true"));
        if (pinAfter != kPresetPin && preset)
            QCOMPARE(shops.verify(kPresetPin, shops.owner), QByteArray("false"));
    }
}

void TestPin::everyPinRouteNeedsSession_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");

    QTest::newRow("status") << QByteArray("GET") << QByteArray("/pinstatus");
    QTest::newRow("verify") << QByteArray("POST") << QByteArray("/verifypin");
    QTest::newRow("set") << QByteArray("POST") << QByteArray("/getpin");
    QTest::newRow("change") << QByteArray("POST") << QByteArray("/editpin");
    QTest::newRow("delete") << QByteArray("POST") << QByteArray("/deletepin");
}

void TestPin::everyPinRouteNeedsSession()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    Shops shops;
    QVERIFY(shops.isReady());
    QCOMPARE(shops.post("/getpin", Json{{"pin", kPresetPin}}, shops.owner).status, 200);

    const QByteArray payload = method == "GET" ? QByteArray()
                                               : body({{"pin", kPresetPin}, {"newPin", 1}, {"oldPin", kPresetPin}});
    const HttpResult anonymous = shops.fixture.request(method, "/api/v1" + path, payload);
    QCOMPARE(anonymous.status, 401);
    const HttpResult forged = shops.fixture.request(method, "/api/v1" + path, payload, {{"token", "not-a-session"}});
    QCOMPARE(forged.status, 401);
    // Nothing changed without a session.
    QCOMPARE(shops.verify(kPresetPin, shops.owner), QByteArray("true"));
}

void TestPin::subUserSharesTheBusinessPin()
{
    Shops shops;
    QVERIFY(shops.isReady());
    QCOMPARE(shops.status(shops.cashier), QByteArray("false"));
    QCOMPARE(shops.post("/getpin", Json{{"pin", kPresetPin}}, shops.owner).status, 200);

    QCOMPARE(shops.status(shops.cashier), QByteArray("true"));
    QCOMPARE(shops.verify(kPresetPin, shops.cashier), QByteArray("true"));
    QCOMPARE(shops.post("/getpin", Json{{"pin", 1}}, shops.cashier).status, 400);

    const HttpResult changed = shops.post("/editpin", Json{{"newPin", 246810}, {"oldPin", kPresetPin}}, shops.cashier);
    QCOMPARE(changed.status, 200);
    QCOMPARE(shops.verify(246810, shops.owner), QByteArray("true"));
    QCOMPARE(shops.verify(kPresetPin, shops.owner), QByteArray("false"));
}

void TestPin::businessesAreKeptApart()
{
    Shops shops;
    QVERIFY(shops.isReady());
    QCOMPARE(shops.post("/getpin", Json{{"pin", kPresetPin}}, shops.owner).status, 200);

    QCOMPARE(shops.status(shops.other), QByteArray("false"));
    QCOMPARE(shops.verify(kPresetPin, shops.other), QByteArray("false"));
    QCOMPARE(shops.post("/deletepin", Json{{"pin", kPresetPin}}, shops.other).status, 400);
    QCOMPARE(shops.post("/editpin", Json{{"newPin", 1}, {"oldPin", kPresetPin}}, shops.other).status, 400);

    QCOMPARE(shops.post("/getpin", Json{{"pin", 135790}}, shops.other).status, 200);
    QCOMPARE(shops.verify(135790, shops.owner), QByteArray("false"));
    QCOMPARE(shops.post("/deletepin", Json{{"pin", 135790}}, shops.other).status, 200);

    QCOMPARE(shops.status(shops.other), QByteArray("false"));
    QCOMPARE(shops.status(shops.owner), QByteArray("true"));
    QCOMPARE(shops.verify(kPresetPin, shops.owner), QByteArray("true"));
    const auto rows = shops.fixture.select(QStringLiteral("SELECT business_id FROM pins"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value("business_id").toString(), shops.ownerId);
}

void TestPin::pinIsStoredOnlyAsHash()
{
    Shops shops;
    QVERIFY(shops.isReady());
    QCOMPARE(shops.post("/getpin", Json{{"pin", kPresetPin}}, shops.owner).status, 200);
    QCOMPARE(shops.post("/editpin", Json{{"newPin", 975310}, {"oldPin", kPresetPin}}, shops.owner).status, 200);

    const auto rows = shops.fixture.select(QStringLiteral("SELECT * FROM pins"));
    QCOMPARE(rows.size(), 1);
    QVERIFY(rows[0].value("pin_hash").toString().startsWith(QLatin1String("$argon2id$")));
    for (const QString &statement : {QStringLiteral("SELECT * FROM pins"), QStringLiteral("SELECT * FROM users"),
                                     QStringLiteral("SELECT * FROM settings")}) {
        for (const QVariantMap &row : shops.fixture.select(statement)) {
            for (auto it = row.cbegin(); it != row.cend(); ++it) {
                const QString value = it.value().toString();
                QVERIFY2(!value.contains(QLatin1String("975310")) && !value.contains(QLatin1String("482913")),
                         qPrintable(statement + QLatin1String(": ") + it.key()));
            }
        }
    }
}

void TestPin::wrongPinsLockTheChecks()
{
    Shops shops;
    QVERIFY(shops.isReady());
    QCOMPARE(shops.post("/getpin", Json{{"pin", kPresetPin}}, shops.owner).status, 200);
    for (int attempt = 0; attempt < svc::PinApi::kMaxWrongAttempts; ++attempt)
        QCOMPARE(shops.verify(100000 + attempt, shops.owner), QByteArray("false"));

    // Locked: even the right PIN is refused, on every route that checks one.
    const HttpResult locked = shops.post("/verifypin", Json{{"pin", kPresetPin}}, shops.owner);
    QCOMPARE(locked.status, 429);
    QVERIFY2(locked.message().contains(QLatin1String("Too many wrong PIN attempts")), qPrintable(locked.message()));
    QCOMPARE(shops.post("/deletepin", Json{{"pin", kPresetPin}}, shops.cashier).status, 429);
    QCOMPARE(shops.post("/editpin", Json{{"newPin", 1}, {"oldPin", kPresetPin}}, shops.owner).status, 429);
    QCOMPARE(shops.status(shops.owner), QByteArray("true"));
    // Another business is not locked out by it.
    QCOMPARE(shops.post("/getpin", Json{{"pin", kPresetPin}}, shops.other).status, 200);
    QCOMPARE(shops.verify(kPresetPin, shops.other), QByteArray("true"));
}

void TestPin::rightPinEndsTheRunOfWrongOnes()
{
    Shops shops;
    QVERIFY(shops.isReady());
    QCOMPARE(shops.post("/getpin", Json{{"pin", kPresetPin}}, shops.owner).status, 200);
    for (int round = 0; round < 3; ++round) {
        for (int attempt = 0; attempt < svc::PinApi::kMaxWrongAttempts - 1; ++attempt)
            QCOMPARE(shops.verify(1, shops.owner), QByteArray("false"));
        QCOMPARE(shops.verify(kPresetPin, shops.owner), QByteArray("true"));
    }
}

QTEST_GUILESS_MAIN(TestPin)
#include "tst_pin.moc"
