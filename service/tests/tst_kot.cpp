#include <QDateTime>
#include <QEventLoop>
#include <QHash>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "servicefixture.h"
#include "servicethread.h"
#include "testaccounts.h"

using namespace svctest;

namespace {

const std::string kKotId = "2024-03-05 14:07:09.123456";

Json entry(const std::string &name, double quantity, const std::string &at = "2024-03-05 14:07:09.200")
{
    return Json{{"name", name}, {"quantity", quantity}, {"createdAt", at}};
}

struct Kitchens : TwoBusinessFixture
{
    explicit Kitchens(svc::ServiceOptions options = ServiceFixture::testOptions())
        : TwoBusinessFixture(kFirstBusiness, kSecondBusiness, std::move(options))
    {}

    HttpResult create(const Json &body, const Credentials &who) { return fixture.api("POST", "/kot/new", body, who); }
    HttpResult create(const std::string &kotId, const Json &items)
    {
        return create(Json{{"kotId", kotId}, {"item", items}}, owner);
    }
    HttpResult append(const std::string &kotId, const Json &body, const Credentials &who)
    {
        return fixture.api("PUT", "/kot/" + segment(kotId), body, who);
    }
    HttpResult read(const std::string &kotId, const Credentials &who)
    {
        return fixture.apiGet("/kot/" + segment(kotId), who);
    }
    Json entries(const std::string &kotId) { return read(kotId, owner).json["kot"]["item"]; }
    // A create ("POST") or an append ("PUT") with the batch's own key, as the tills send it.
    HttpResult sendKeyed(const QByteArray &method, const std::string &kotId, const Json &body, const QByteArray &key)
    {
        QByteArray cookie;
        for (const auto &[name, value] : owner.cookies())
            cookie += (cookie.isEmpty() ? "" : "; ") + name + '=' + value;
        Headers headers{{"Cookie", cookie}};
        if (!key.isNull())
            headers.append({"Idempotency-Key", key});
        const QByteArray path = method == "POST" ? QByteArray("/kot/new") : "/kot/" + segment(kotId);
        return fixture.apiWithHeaders(method, path, QByteArray::fromStdString(body.dump()), headers);
    }

    int ticketRows() { return int(fixture.select(QStringLiteral("SELECT id FROM kot_tickets")).size()); }
    int entryRows() { return int(fixture.select(QStringLiteral("SELECT seq FROM kot_entries")).size()); }
};

// Applies one change to a body: a JSON value at a JSON pointer, or removal when `value` is empty.
Json changed(Json body, const QString &pointer, const QString &value)
{
    const Json::json_pointer at(pointer.toStdString());
    if (value.isEmpty())
        body[at.parent_pointer()].erase(at.back());
    else
        body[at] = Json::parse(value.toStdString());
    return body;
}

// One till's burst of appends: `requests` PUTs of `perRequest` entries each,
// all put in flight at once. Entry names say who sent them: "T<till>-R<request>-E<index>".
struct Burst
{
    int till;
    quint16 port;
    Credentials who;
    QNetworkAccessManager *network;
};

QList<QNetworkReply *> fire(const Burst &burst, const std::string &kotId, int requests, int perRequest)
{
    QByteArray cookie;
    for (const auto &[name, value] : burst.who.cookies())
        cookie += (cookie.isEmpty() ? "" : "; ") + name + '=' + value;
    QList<QNetworkReply *> replies;
    for (int r = 0; r < requests; ++r) {
        Json items = Json::array();
        for (int e = 0; e < perRequest; ++e)
            items.push_back(entry(QStringLiteral("T%1-R%2-E%3").arg(burst.till).arg(r).arg(e).toStdString(),
                                  (e % 2 == 0 ? 1.0 : -0.5) * (r + 1)));
        QNetworkRequest request(
            QUrl::fromEncoded("http://127.0.0.1:" + QByteArray::number(burst.port) + "/api/v1/kot/" + segment(kotId)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("Cookie", cookie);
        replies.append(burst.network->put(request, QByteArray::fromStdString(Json{{"item", items}}.dump())));
    }
    return replies;
}

// Waits for every reply; the statuses of those that finished, 0 for any that did not.
QList<int> statusesOf(const QList<QNetworkReply *> &replies, int timeoutMs)
{
    QEventLoop loop;
    int pending = 0;
    for (QNetworkReply *reply : replies) {
        if (reply->isFinished())
            continue;
        ++pending;
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
            if (--pending == 0)
                loop.quit();
        });
    }
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (pending > 0)
        loop.exec();
    QList<int> statuses;
    for (QNetworkReply *reply : replies) {
        statuses.append(reply->isFinished() ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0);
        reply->abort();
        reply->deleteLater();
    }
    return statuses;
}

// Every entry sent is on the ticket exactly once, and each request's entries
// sit together in the order they were sent.
void verifyBursts(const Json &items, int tills, int requests, int perRequest, int entriesBefore)
{
    QCOMPARE(int(items.size()), entriesBefore + tills * requests * perRequest);
    static const QRegularExpression pattern(QStringLiteral("^T(\\d+)-R(\\d+)-E(\\d+)$"));
    QHash<QString, int> startOf; // "T1-R4" → place of its first entry
    QSet<QString> seen;
    for (int place = entriesBefore; place < int(items.size()); ++place) {
        const QString name = jsonString(items[size_t(place)]["name"]);
        const auto match = pattern.match(name);
        QVERIFY2(match.hasMatch(), qPrintable(name));
        QVERIFY2(!seen.contains(name), qPrintable(QStringLiteral("twice: ") + name));
        seen.insert(name);
        const QString request = QStringLiteral("T%1-R%2").arg(match.captured(1), match.captured(2));
        const int index = match.captured(3).toInt();
        if (index == 0)
            startOf.insert(request, place);
        QVERIFY2(startOf.contains(request) && startOf.value(request) + index == place,
                 qPrintable(QStringLiteral("%1 out of its request's order at %2").arg(name).arg(place)));
    }
    QCOMPARE(int(startOf.size()), tills * requests);
}

} // namespace

class TestKot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createAndReadBack();
    void appendAddsAfterTheLastEntry();
    void resentBatchRecordsNothing_data();
    void resentBatchRecordsNothing();
    void keyedBatchIsKnownWhereverItStands_data();
    void keyedBatchIsKnownWhereverItStands();
    void createdTicketIsKnownByItsKey();
    void printedStandsAfterWhatWasPrinted();
    void cartEntriesAreKept_data();
    void cartEntriesAreKept();
    void createRefusals_data();
    void createRefusals();
    void appendRefusals_data();
    void appendRefusals();
    void ticketKeepsOnlyItsEntries();
    void createAgain();
    void ticketsAreScopedToTheBusiness();
    void concurrentAppendsLoseNothing();
    void appendsFromTwoServersLoseNothing();
};

void TestKot::resentBatchRecordsNothing_data()
{
    QTest::addColumn<QByteArray>("appends"); // JSON list of the PUTs' entry lists, in order
    QTest::addColumn<QByteArray>("recorded"); // JSON list: for each PUT, whether it adds its entries

    const Json coffee = Json::array({entry("Filter Coffee", 2.0, "2024-03-05 14:20:00.000")});
    const Json coffeeLater = Json::array({entry("Filter Coffee", 2.0, "2024-03-05 14:40:00.000")});
    const Json dosa = Json::array({entry("Masala Dosa", 1.0, "2024-03-05 14:25:00.000")});
    const Json coffeeAndTea = Json::array({coffee[0], entry("Masala Chai", 1.0, "2024-03-05 14:20:00.000")});
    const auto row = [](const char *name, const Json &appends, const Json &recorded) {
        QTest::newRow(name) << QByteArray::fromStdString(appends.dump()) << QByteArray::fromStdString(recorded.dump());
    };
    // The ticket is created with Idli and Vada at 14:07:09.200.
    row("resend of the created entries", Json::array({Json::parse(R"([
            {"name": "Idli", "quantity": 2.0, "createdAt": "2024-03-05 14:07:09.200"},
            {"name": "Vada", "quantity": 1.0, "createdAt": "2024-03-05 14:07:09.200"}])")}),
        Json::array({false}));
    row("resend of the last append", Json::array({coffee, coffee}), Json::array({true, false}));
    row("resent twice", Json::array({coffee, coffee, coffee}), Json::array({true, false, false}));
    row("same dishes in a later round", Json::array({coffee, coffeeLater}), Json::array({true, true}));
    row("an earlier batch, not the last", Json::array({coffee, dosa, coffee}), Json::array({true, true, true}));
    row("the last batch and one more", Json::array({coffee, coffeeAndTea}), Json::array({true, true}));
    row("part of the last batch", Json::array({coffeeAndTea, coffee}), Json::array({true, true}));
    row("the last batch in another order", Json::array({coffeeAndTea, Json::array({coffeeAndTea[1], coffeeAndTea[0]})}),
        Json::array({true, true}));
    row("another quantity",
        Json::array({coffee, Json::array({entry("Filter Coffee", 3.0, "2024-03-05 14:20:00.000")})}),
        Json::array({true, true}));
    row("nothing, then the last batch again", Json::array({coffee, Json::array(), coffee}),
        Json::array({true, true, false}));
}

// A till that lost the reply to an append sends the same entries again.
void TestKot::resentBatchRecordsNothing()
{
    QFETCH(QByteArray, appends);
    QFETCH(QByteArray, recorded);
    Kitchens kitchens;
    QVERIFY(kitchens.isReady());
    const Json created = Json::array({entry("Idli", 2.0), entry("Vada", 1.0)});
    QCOMPARE(kitchens.create(kKotId, created).status, 201);

    Json expected = created;
    const Json batches = Json::parse(appends.toStdString());
    const Json adds = Json::parse(recorded.toStdString());
    for (size_t i = 0; i < batches.size(); ++i) {
        if (adds[i].get<bool>()) {
            for (const Json &item : batches[i])
                expected.push_back(item);
        }
        const HttpResult reply = kitchens.append(kKotId, Json{{"item", batches[i]}}, kitchens.cashier);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.message(), QStringLiteral("KOT updated"));
        COMPARE_JSON(reply.json["kot"]["item"], expected);
    }
    COMPARE_JSON(kitchens.entries(kKotId), expected);
    QCOMPARE(kitchens.entryRows(), int(expected.size()));
}

void TestKot::keyedBatchIsKnownWhereverItStands_data()
{
    QTest::addColumn<QByteArray>("appends"); // JSON list of [key, entries]; a null key sends none
    QTest::addColumn<QByteArray>("outcomes"); // JSON list: "added", "known", or the refusal's status

    const Json coffee = Json::array({entry("Filter Coffee", 2.0, "2024-03-05 14:20:00.000")});
    const Json dosa = Json::array({entry("Masala Dosa", 1.0, "2024-03-05 14:25:00.000")});
    const Json printed = Json::array({entry("Printed", 0.0, "2024-03-05 14:26:00.000")});
    const auto row = [](const char *name, const Json &appends, const Json &outcomes) {
        QTest::newRow(name) << QByteArray::fromStdString(appends.dump()) << QByteArray::fromStdString(outcomes.dump());
    };
    row("resent after another till's round", Json::array({{"k1", coffee}, {nullptr, dosa}, {"k1", coffee}}),
        Json::array({"added", "added", "known"}));
    row("resent after a print", Json::array({{"k1", coffee}, {"p1", printed}, {"k1", coffee}}),
        Json::array({"added", "added", "known"}));
    row("resent twice", Json::array({{"k1", coffee}, {"k1", coffee}, {"k1", coffee}}),
        Json::array({"added", "known", "known"}));
    row("the same dishes under a new key", Json::array({{"k1", coffee}, {"k2", coffee}}),
        Json::array({"added", "added"}));
    row("a key sent again with other entries", Json::array({{"k1", coffee}, {"k1", dosa}}),
        Json::array({"added", 422}));
    row("an empty round resent", Json::array({{"k1", Json::array()}, {"k1", Json::array()}}),
        Json::array({"added", "known"}));
    row("an empty round's key with entries", Json::array({{"k1", Json::array()}, {"k1", coffee}}),
        Json::array({"added", 422}));
    row("a key of blanks and letters", Json::array({{"a key", coffee}}), Json::array({400}));
    row("a key too long", Json::array({{std::string(256, 'k'), coffee}}), Json::array({400}));
}

// A till that lost the answer to an append sends it again under the same key,
// after whatever other tills appended meanwhile: it is recorded once.
void TestKot::keyedBatchIsKnownWhereverItStands()
{
    QFETCH(QByteArray, appends);
    QFETCH(QByteArray, outcomes);
    Kitchens kitchens;
    QVERIFY(kitchens.isReady());
    const Json created = Json::array({entry("Idli", 2.0), entry("Vada", 1.0)});
    QCOMPARE(kitchens.create(kKotId, created).status, 201);

    Json expected = created;
    const Json batches = Json::parse(appends.toStdString());
    const Json wanted = Json::parse(outcomes.toStdString());
    for (size_t i = 0; i < batches.size(); ++i) {
        const Json &key = batches[i][0];
        const Json &items = batches[i][1];
        const HttpResult reply = kitchens.sendKeyed("PUT", kKotId, Json{{"item", items}},
                                                    key.is_null() ? QByteArray()
                                                                  : QByteArray::fromStdString(key.get<std::string>()));
        if (wanted[i].is_number()) {
            QCOMPARE(reply.status, wanted[i].get<int>());
            continue;
        }
        QCOMPARE(reply.status, 200);
        if (wanted[i] == "added") {
            for (const Json &item : items)
                expected.push_back(item);
        }
        COMPARE_JSON(reply.json["kot"]["item"], expected);
        QCOMPARE(reply.header("ETag"), QByteArray("\"") + QByteArray::number(qsizetype(expected.size())) + '"');
    }
    COMPARE_JSON(kitchens.entries(kKotId), expected);
    QCOMPARE(kitchens.entryRows(), int(expected.size()));
}

void TestKot::createdTicketIsKnownByItsKey()
{
    Kitchens kitchens;
    QVERIFY(kitchens.isReady());
    const Json items = Json::array({entry("Paneer Tikka", 2.0), entry("Butter Naan", 3.0)});
    const Json body{{"kotId", kKotId}, {"item", items}};
    QCOMPARE(kitchens.sendKeyed("POST", kKotId, body, "c1").status, 201);
    // Another till printed before the till sent its create again.
    const Json printed = entry("Printed", 0.0, "2024-03-05 14:31:00.000");
    QCOMPARE(kitchens.append(kKotId, Json{{"item", Json::array({printed})}}, kitchens.cashier).status, 200);

    const HttpResult again = kitchens.sendKeyed("POST", kKotId, body, "c1");
    QCOMPARE(again.status, 200);
    QCOMPARE(again.message(), QStringLiteral("KOT already recorded"));
    COMPARE_JSON(again.json["kot"]["item"], Json::array({items[0], items[1], printed}));
    QCOMPARE(again.header("ETag"), QByteArray("\"3\""));

    // The key with another ticket is the till's fault; another order under the kotId a clash.
    QCOMPARE(
        kitchens.sendKeyed("POST", kKotId, Json{{"kotId", kKotId}, {"item", Json::array({entry("Lassi", 1.0)})}}, "c1")
            .status,
        422);
    QCOMPARE(
        kitchens.sendKeyed("POST", kKotId, Json{{"kotId", kKotId}, {"item", Json::array({entry("Lassi", 1.0)})}}, "c2")
            .status,
        409);
    QCOMPARE(kitchens.entryRows(), 3);
    QCOMPARE(kitchens.ticketRows(), 1);
}

// A print's "Printed" entry stands right after the entries it printed, so the
// next print takes what another till appended while the ticket was laid out.
void TestKot::printedStandsAfterWhatWasPrinted()
{
    Kitchens kitchens;
    QVERIFY(kitchens.isReady());
    const Json paneer = entry("Paneer Tikka", 2.0);
    const HttpResult created = kitchens.create(kKotId, Json::array({paneer}));
    QCOMPARE(created.header("ETag"), QByteArray("\"1\""));
    const HttpResult read = kitchens.read(kKotId, kitchens.owner);
    QCOMPARE(read.header("ETag"), QByteArray("\"1\""));

    const Json naan = entry("Butter Naan", 1.0, "2024-03-05 14:08:00.000");
    QCOMPARE(kitchens.append(kKotId, Json{{"item", Json::array({naan})}}, kitchens.cashier).status, 200);
    const Json printed = entry("Printed", 0.0, "2024-03-05 14:08:01.000");
    const HttpResult marked = kitchens.sendKeyed("PUT", kKotId, Json{{"item", Json::array({printed})}, {"after", 1}},
                                                 "m1");
    QCOMPARE(marked.status, 200);
    COMPARE_JSON(marked.json["kot"]["item"], Json::array({paneer, printed, naan}));
    QCOMPARE(marked.header("ETag"), QByteArray("\"3\""));
    // Sent again, it is the same print.
    QCOMPARE(kitchens.sendKeyed("PUT", kKotId, Json{{"item", Json::array({printed})}, {"after", 1}}, "m1").status, 200);

    // The next print read all three: its mark comes last.
    const Json next = entry("Printed", 0.0, "2024-03-05 14:09:00.000");
    QCOMPARE(kitchens.sendKeyed("PUT", kKotId, Json{{"item", Json::array({next})}, {"after", 3}}, "m2").status, 200);
    const Json expected = Json::array({paneer, printed, naan, next});
    COMPARE_JSON(kitchens.entries(kKotId), expected);

    const struct
    {
        Json body;
        const char *message;
    } refusals[] = {
        {Json{{"item", Json::array({naan})}, {"after", 1}}, "\"after\" places a print's \"Printed\" entry only"},
        {Json{{"item", Json::array({next})}, {"after", 5}}, "\"after\" is beyond the entries of the KOT"},
        {Json{{"item", Json::array({next})}, {"after", -1}}, "\"after\" must be a whole number of entries, 0 or more"},
        {Json{{"item", Json::array({next})}, {"after", 1.5}}, "\"after\" must be a whole number of entries, 0 or more"},
        {Json{{"item", Json::array({next})}, {"after", "2"}}, "\"after\" must be a whole number of entries, 0 or more"},
    };
    for (const auto &refusal : refusals) {
        const HttpResult reply = kitchens.append(kKotId, refusal.body, kitchens.owner);
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.message(), QString::fromUtf8(refusal.message));
    }
    COMPARE_JSON(kitchens.entries(kKotId), expected);
    QCOMPARE(kitchens.entryRows(), 4);
}

void TestKot::createAndReadBack()
{
    Kitchens kitchens;
    QVERIFY(kitchens.isReady());
    const Json items = Json::array({entry("Paneer Tikka", 2.0, "2024-03-05 14:07:09.200"),
                                    entry("Butter Naan", 3.0, "2024-03-05 14:07:09.201345"),
                                    entry("Printed", 0.0, "2024-03-05T08:37:12.000Z")});

    const HttpResult created = kitchens.create(kKotId, items);
    QCOMPARE(created.status, 201);
    const Json ticket = created.json["kot"];
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{24}$")).match(jsonString(ticket["_id"])).hasMatch());
    QCOMPARE(jsonString(ticket["kotId"]), QString::fromStdString(kKotId));
    // Entries as sent, whole quantities still written as decimals.
    COMPARE_JSON(ticket["item"], items);
    QVERIFY(QString::fromStdString(ticket["item"].dump()).contains(QStringLiteral("\"quantity\":2.0")));

    const HttpResult read = kitchens.read(kKotId, kitchens.cashier);
    QCOMPARE(read.status, 200);
    COMPARE_JSON(read.json["kot"], ticket);
    QCOMPARE(kitchens.entryRows(), 3);

    // Extra keys of an entry are not kept; a whole number sent stays whole.
    QCOMPARE(
        kitchens
            .create("2024-03-05 15:00:00.000",
                    Json::array({Json{
                        {"name", "Lassi"}, {"quantity", 2}, {"createdAt", "2024-03-05 15:00:00.010"}, {"table", "5"}}}))
            .status,
        201);
    COMPARE_JSON(kitchens.entries("2024-03-05 15:00:00.000"),
                 Json::array({Json{{"name", "Lassi"}, {"quantity", 2}, {"createdAt", "2024-03-05 15:00:00.010"}}}));
}

void TestKot::appendAddsAfterTheLastEntry()
{
    Kitchens kitchens;
    QVERIFY(kitchens.isReady());
    QCOMPARE(kitchens.create(kKotId, Json::array({entry("Paneer Tikka", 2.0), entry("Butter Naan", 3.0)})).status, 201);

    // An edit: a decrease, a removal, then the additions.
    const Json edit = Json::array(
        {entry("Butter Naan", -2.0, "2024-03-05 14:30:00.001"), entry("Dal Makhani", -1.0, "2024-03-05 14:30:00.002"),
         entry("Paneer Tikka", 1.0, "2024-03-05 14:30:00.003"), entry("Masala Dosa", 2.0, "2024-03-05 14:30:00.004")});
    const HttpResult appended = kitchens.append(kKotId, Json{{"item", edit}}, kitchens.cashier);
    QCOMPARE(appended.status, 200);
    Json expected = Json::array({entry("Paneer Tikka", 2.0), entry("Butter Naan", 3.0)});
    for (const Json &e : edit)
        expected.push_back(e);
    COMPARE_JSON(appended.json["kot"]["item"], expected);
    COMPARE_JSON(kitchens.entries(kKotId), expected);

    // An unchanged order sends no entries; the ticket stays as it is.
    const HttpResult unchanged = kitchens.append(kKotId, Json{{"item", Json::array()}}, kitchens.owner);
    QCOMPARE(unchanged.status, 200);
    COMPARE_JSON(kitchens.entries(kKotId), expected);

    const Json printed = entry("Printed", 0.0, "2024-03-05 14:31:00.000");
    QCOMPARE(kitchens.append(kKotId, Json{{"item", Json::array({printed})}}, kitchens.owner).status, 200);
    expected.push_back(printed);
    COMPARE_JSON(kitchens.entries(kKotId), expected);
    QCOMPARE(kitchens.entryRows(), 7);
}

void TestKot::cartEntriesAreKept_data()
{
    QTest::addColumn<QByteArray>("kotId");
    QTest::addColumn<double>("quantity");

    // What the cart's hold sends: its kotId from the local time, with or without
    // microseconds, and changes of its four decimals as worked out in binary.
    QTest::newRow("a step of the cart") << QByteArray("2026-12-17 22:00:01.500") << 0.0001;
    QTest::newRow("a step down worked out in binary") << QByteArray("2026-12-17 22:00:01.500") << 1.0001 - 1.0002;
    QTest::newRow("a typed fraction taken away") << QByteArray("2026-12-17 22:00:01.500") << 0.1 - 0.3;
    QTest::newRow("the printed mark") << QByteArray("2026-12-17 22:00:01.500") << 0.0;
    QTest::newRow("a whole line taken away") << QByteArray("2026-12-17 22:00:01.500") << -1000000.0;
    QTest::newRow("microseconds in the kotId") << QByteArray("2024-03-05 14:07:09.123456") << 2.0;
    QTest::newRow("the last moment of a leap day") << QByteArray("2028-02-29 23:59:59.999") << 1.0;
}

void TestKot::cartEntriesAreKept()
{
    QFETCH(QByteArray, kotId);
    QFETCH(double, quantity);
    Kitchens kitchens;
    QVERIFY(kitchens.isReady());

    const Json first = entry("Masala Chai", quantity);
    const HttpResult created = kitchens.create(kotId.toStdString(), Json::array({first}));
    QVERIFY2(created.status == 201, created.body.constData());
    const Json next = entry("Onion Pakoda", quantity, "2024-03-05 14:09:10.000");
    const HttpResult appended = kitchens.append(kotId.toStdString(), Json{{"item", Json::array({next})}},
                                                kitchens.owner);
    QVERIFY2(appended.status == 200, appended.body.constData());
    COMPARE_JSON(kitchens.entries(kotId.toStdString()), Json::array({first, next}));
}

void TestKot::createRefusals_data()
{
    QTest::addColumn<QString>("pointer");
    QTest::addColumn<QString>("value"); // JSON text; empty removes the key
    QTest::addColumn<QString>("message");

    QTest::newRow("kotId missing") << "/kotId"
                                   << ""
                                   << "\"kotId\" is required";
    QTest::newRow("kotId a number") << "/kotId"
                                    << "5"
                                    << "\"kotId\" must be a text";
    QTest::newRow("kotId empty") << "/kotId"
                                 << "\"\""
                                 << "\"kotId\" must not be empty";
    QTest::newRow("entries missing") << "/item"
                                     << ""
                                     << "\"item\" is required";
    QTest::newRow("entries a map") << "/item"
                                   << "{}"
                                   << "\"item\" must be a list";
    QTest::newRow("entry a text") << "/item/1"
                                  << "\"Naan\""
                                  << "\"item[1]\" must be a map";
    QTest::newRow("name missing") << "/item/1/name"
                                  << ""
                                  << "\"item[1].name\" is required";
    QTest::newRow("name null") << "/item/0/name"
                               << "null"
                               << "\"item[0].name\" is required";
    QTest::newRow("name a number") << "/item/0/name"
                                   << "12"
                                   << "\"item[0].name\" must be a text";
    QTest::newRow("name too long") << "/item/0/name" << QString("\"%1\"").arg(QString(201, QLatin1Char('x')))
                                   << "\"item[0].name\" must be at most 200 characters";
    // The kitchen reads an entry by its name: one of nothing is no entry.
    QTest::newRow("name empty") << "/item/0/name"
                                << "\"\""
                                << "\"item[0].name\" must not be empty";
    QTest::newRow("name of blanks") << "/item/1/name"
                                    << "\"   \""
                                    << "\"item[1].name\" must not be empty";
    QTest::newRow("name of a line separator") << "/item/1/name"
                                              << "\"\\u2028\""
                                              << "\"item[1].name\" must not be empty";
    // A new ticket takes the kotId its till made from its clock.
    const QString notTillTime = QStringLiteral(
        "\"kotId\" must be the till's local time, such as \"2024-03-05 14:07:09.123\"");
    QTest::newRow("kotId with three digits of seconds") << "/kotId"
                                                        << "\"2026-12-17 22:00:015.000\"" << notTillTime;
    QTest::newRow("kotId any text") << "/kotId"
                                    << "\"K1\"" << notTillTime;
    QTest::newRow("kotId of a day only") << "/kotId"
                                         << "\"2026-12-17\"" << notTillTime;
    QTest::newRow("kotId with a zone") << "/kotId"
                                       << "\"2026-12-17 22:00:01.000Z\"" << notTillTime;
    QTest::newRow("kotId of an impossible time") << "/kotId"
                                                 << "\"2026-12-17 22:61:01.000\"" << notTillTime;
    QTest::newRow("quantity missing") << "/item/1/quantity"
                                      << ""
                                      << "\"item[1].quantity\" is required";
    QTest::newRow("quantity a text") << "/item/1/quantity"
                                     << "\"2\""
                                     << "\"item[1].quantity\" must be a number";
    QTest::newRow("time missing") << "/item/0/createdAt"
                                  << ""
                                  << "\"item[0].createdAt\" is required";
    QTest::newRow("time a number") << "/item/0/createdAt"
                                   << "1709627829"
                                   << "\"item[0].createdAt\" must be a date-time text";
    QTest::newRow("time in day-first form") << "/item/0/createdAt"
                                            << "\"05.03.2024 14:07\""
                                            << "\"item[0].createdAt\" must be a date-time text";
    QTest::newRow("time past midnight") << "/item/0/createdAt"
                                        << "\"2024-03-05 24:07:09.200\""
                                        << "\"item[0].createdAt\" must be a date-time text";
    QTest::newRow("time with an endless fraction")
        << "/item/0/createdAt" << QString("\"2024-03-05 14:07:09.%1\"").arg(QString(200, QLatin1Char('1')))
        << "\"item[0].createdAt\" must be a date-time text";
    QTest::newRow("kotId too long") << "/kotId" << QString("\"%1\"").arg(QString(65, QLatin1Char('7')))
                                    << "\"kotId\" must be at most 64 characters";
    QTest::newRow("name with a tab") << "/item/0/name"
                                     << "\"Paneer\\tTikka\""
                                     << "\"item[0].name\" must not contain control characters";
    QTest::newRow("name with a terminal escape") << "/item/1/name"
                                                 << "\"\\u001b[31mNaan\""
                                                 << "\"item[1].name\" must not contain control characters";
    QTest::newRow("quantity huge") << "/item/1/quantity"
                                   << "1e23"
                                   << "\"item[1].quantity\" must be at most 1000000";
    QTest::newRow("removal huge") << "/item/0/quantity"
                                  << "-1e23"
                                  << "\"item[0].quantity\" must be at least -1000000";
    // The cart sends changes of its four decimals: a smaller one is none it can make.
    const QString tooSmall = QStringLiteral("must be 0 or a change of at least 0.0001, as the cart counts");
    QTest::newRow("quantity below the cart's step") << "/item/0/quantity"
                                                    << "0.00001"
                                                    << "\"item[0].quantity\" " + tooSmall;
    QTest::newRow("removal below the cart's step") << "/item/1/quantity"
                                                   << "-0.00004"
                                                   << "\"item[1].quantity\" " + tooSmall;
    QTest::newRow("quantity of nearly nothing") << "/item/0/quantity"
                                                << "1e-320"
                                                << "\"item[0].quantity\" " + tooSmall;
    QTest::newRow("nested value for a quantity") << "/item/0/quantity"
                                                 << "[[[[[[[[1]]]]]]]]"
                                                 << "\"item[0].quantity\" must be a number";
    QTest::newRow("nested value for a name") << "/item/1/name"
                                             << "{\"en\": {\"text\": [\"Naan\"]}}"
                                             << "\"item[1].name\" must be a text";
}

void TestKot::createRefusals()
{
    QFETCH(QString, pointer);
    QFETCH(QString, value);
    QFETCH(QString, message);
    Kitchens kitchens;
    QVERIFY(kitchens.isReady());

    const Json body{{"kotId", kKotId}, {"item", Json::array({entry("Paneer Tikka", 2.0), entry("Butter Naan", 3.0)})}};
    const HttpResult reply = kitchens.create(changed(body, pointer, value), kitchens.owner);
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.message(), message);
    QCOMPARE(kitchens.ticketRows(), 0);
    QCOMPARE(kitchens.entryRows(), 0);
}

void TestKot::appendRefusals_data()
{
    QTest::addColumn<QByteArray>("kotId");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    const QByteArray known = QByteArray::fromStdString(kKotId);
    const QString good = QStringLiteral(
        "{\"name\": \"Lassi\", \"quantity\": 1.0, \"createdAt\": \"2024-03-05 14:40:00.000\"}");
    QTest::newRow("unknown ticket") << QByteArray("2024-03-05 14:07:09.999") << QString("{\"item\": [%1]}").arg(good)
                                    << 404 << "KOT not found";
    // All or nothing: the good entry before the bad one is not kept either.
    QTest::newRow("second entry malformed") << known
                                            << QString("{\"item\": [%1, {\"name\": \"Naan\", \"quantity\": \"1\","
                                                       " \"createdAt\": \"2024-03-05 14:40:00.000\"}]}")
                                                   .arg(good)
                                            << 400 << "\"item[1].quantity\" must be a number";
    QTest::newRow("entries missing") << known << "{\"kotId\": \"2024-03-05 14:07:09.123456\"}" << 400
                                     << "\"item\" is required";
    QTest::newRow("another ticket named in the body")
        << known << QString("{\"kotId\": \"2024-03-05 09:00:00.000\", \"item\": [%1]}").arg(good) << 400
        << "\"kotId\" does not match the KOT being appended to";
    QTest::newRow("body not JSON") << known << "{\"item\": [" << 400 << "Request body is not valid JSON";
    QTest::newRow("quantity huge")
        << known << "{\"item\": [{\"name\": \"Naan\", \"quantity\": 1e23, \"createdAt\": \"2024-03-05 14:40:00.000\"}]}"
        << 400 << "\"item[0].quantity\" must be at most 1000000";
    QTest::newRow("name with a line break")
        << known
        << "{\"item\": [{\"name\": \"Naan\\r\\n\", \"quantity\": 1, \"createdAt\": \"2024-03-05 14:40:00.000\"}]}"
        << 400 << "\"item[0].name\" must not contain control characters";
    QTest::newRow("name missing") << known
                                  << "{\"item\": [{\"quantity\": 1, \"createdAt\": \"2024-03-05 14:40:00.000\"}]}"
                                  << 400 << "\"item[0].name\" is required";
    QTest::newRow("name null")
        << known
        << QString("{\"item\": [%1, {\"name\": null, \"quantity\": 1, \"createdAt\": \"2024-03-05 14:40:00.000\"}]}")
               .arg(good)
        << 400 << "\"item[1].name\" is required";
    QTest::newRow("name empty")
        << known << "{\"item\": [{\"name\": \"\", \"quantity\": 1, \"createdAt\": \"2024-03-05 14:40:00.000\"}]}" << 400
        << "\"item[0].name\" must not be empty";
    QTest::newRow("name of blanks")
        << known
        << QString("{\"item\": [%1, {\"name\": \"   \", \"quantity\": 1, \"createdAt\": \"2024-03-05 14:40:00.000\"}]}")
               .arg(good)
        << 400 << "\"item[1].name\" must not be empty";
    QTest::newRow("too many entries") << known
                                      << QString("{\"item\": [%1]}").arg(QStringList(501, good).join(QLatin1Char(',')))
                                      << 400 << "\"item\" may hold at most 500 entries";
}

void TestKot::appendRefusals()
{
    QFETCH(QByteArray, kotId);
    QFETCH(QString, body);
    QFETCH(int, status);
    QFETCH(QString, message);
    Kitchens kitchens;
    QVERIFY(kitchens.isReady());
    QCOMPARE(kitchens.create(kKotId, Json::array({entry("Paneer Tikka", 2.0)})).status, 201);

    const HttpResult reply = kitchens.fixture.request("PUT", "/api/v1/kot/" + segment(kotId.toStdString()),
                                                      body.toUtf8(), kitchens.owner.cookies());
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.message(), message);
    COMPARE_JSON(kitchens.entries(kKotId), Json::array({entry("Paneer Tikka", 2.0)}));
    QCOMPARE(kitchens.entryRows(), 1);
    QCOMPARE(kitchens.ticketRows(), 1);
}

// What a till sends besides its entries is not kept, and the ticket's own id,
// business and times are the service's.
void TestKot::ticketKeepsOnlyItsEntries()
{
    Kitchens kitchens;
    QVERIFY(kitchens.isReady());
    const Json items = Json::array({entry(std::string(200, 'x'), 1000000.0, "2024-03-05 14:07:09.200"),
                                    entry("Butter Naan", -1000000.0, "2024-03-05 14:07:09.201"),
                                    entry("Printed", 0.0, "2024-03-05 14:07:09.202")});
    const Json body{{"kotId", kKotId},
                    {"item", items},
                    {"_id", "65f0aa00000000000000ffff"},
                    {"user", kitchens.otherId.toStdString()},
                    {"createdAt", "2020-01-01T00:00:00.000Z"},
                    {"updatedAt", "2020-01-01T00:00:00.000Z"},
                    {"table", Json{{"no", Json::array({Json::array({5})})}}}};
    const qint64 before = QDateTime::currentMSecsSinceEpoch();

    const HttpResult created = kitchens.create(body, kitchens.owner);
    QCOMPARE(created.status, 201);
    const Json ticket = created.json["kot"];
    QStringList keys;
    for (const auto &[key, value] : ticket.items())
        keys.append(QString::fromStdString(key));
    QCOMPARE(keys, (QStringList{"_id", "kotId", "item", "createdAt", "updatedAt"}));
    COMPARE_JSON(ticket["item"], items);
    QVERIFY(ticket["_id"] != body["_id"]);
    QVERIFY(QDateTime::fromString(jsonString(ticket["createdAt"]), Qt::ISODateWithMs).toMSecsSinceEpoch()
            >= before - 1);

    const auto rows = kitchens.fixture.select(QStringLiteral("SELECT id, business_id, created_at FROM kot_tickets"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value("id").toString(), jsonString(ticket["_id"]));
    QCOMPARE(rows.first().value("business_id").toString(), kitchens.ownerId);
    QCOMPARE(rows.first().value("created_at").toString(), jsonString(ticket["createdAt"]));
    QCOMPARE(kitchens.read(kKotId, kitchens.other).status, 404);
}

void TestKot::createAgain()
{
    Kitchens kitchens;
    QVERIFY(kitchens.isReady());
    const Json items = Json::array({entry("Paneer Tikka", 2.0), entry("Butter Naan", 3.0)});
    QCOMPARE(kitchens.create(kKotId, items).status, 201);

    // The same ticket sent again (its reply was lost) is not recorded twice.
    const HttpResult repeated = kitchens.create(kKotId, items);
    QCOMPARE(repeated.status, 200);
    COMPARE_JSON(repeated.json["kot"]["item"], items);
    COMPARE_JSON(kitchens.entries(kKotId), items);

    // Other entries under a taken kotId would mix two orders on one ticket.
    const HttpResult clash = kitchens.create(kKotId, Json::array({entry("Masala Dosa", 1.0)}));
    QCOMPARE(clash.status, 409);
    QCOMPARE(clash.message(), QStringLiteral("A KOT with this kotId already exists; append to it instead"));
    COMPARE_JSON(kitchens.entries(kKotId), items);
    QCOMPARE(kitchens.ticketRows(), 1);
    QCOMPARE(kitchens.entryRows(), 2);
}

void TestKot::ticketsAreScopedToTheBusiness()
{
    Kitchens kitchens;
    QVERIFY(kitchens.isReady());
    const Json items = Json::array({entry("Paneer Tikka", 2.0)});
    QCOMPARE(kitchens.create(kKotId, items).status, 201);

    const HttpResult read = kitchens.read(kKotId, kitchens.other);
    QCOMPARE(read.status, 404);
    QCOMPARE(read.message(), QStringLiteral("KOT not found"));
    QCOMPARE(kitchens.append(kKotId, Json{{"item", Json::array({entry("Lassi", 5.0)})}}, kitchens.other).status, 404);
    COMPARE_JSON(kitchens.entries(kKotId), items);

    // The other shop's own ticket under the same kotId is its own.
    const Json theirs = Json::array({entry("Sarson da Saag", 1.0)});
    QCOMPARE(kitchens.create(Json{{"kotId", kKotId}, {"item", theirs}}, kitchens.other).status, 201);
    COMPARE_JSON(kitchens.read(kKotId, kitchens.other).json["kot"]["item"], theirs);
    COMPARE_JSON(kitchens.entries(kKotId), items);
}

void TestKot::concurrentAppendsLoseNothing()
{
    Kitchens kitchens;
    QVERIFY(kitchens.isReady());
    QCOMPARE(kitchens.create(kKotId, Json::array({entry("Paneer Tikka", 2.0)})).status, 201);

    // Two tills, each with its own connections and session, every request in flight at once.
    auto firstTill = cookielessNetwork();
    auto secondTill = cookielessNetwork();
    constexpr int kRequests = 30;
    constexpr int kPerRequest = 4;
    QList<QNetworkReply *> replies = fire({1, kitchens.fixture.port(), kitchens.owner, firstTill.get()}, kKotId,
                                          kRequests, kPerRequest);
    replies += fire({2, kitchens.fixture.port(), kitchens.cashier, secondTill.get()}, kKotId, kRequests, kPerRequest);
    QCOMPARE(statusesOf(replies, kHungMs), QList<int>(2 * kRequests, 200));

    const Json items = kitchens.entries(kKotId);
    verifyBursts(items, 2, kRequests, kPerRequest, 1);
    COMPARE_JSON(items[0], entry("Paneer Tikka", 2.0));
}

void TestKot::appendsFromTwoServersLoseNothing()
{
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const svc::ServiceOptions options = ServiceFixture::sharedOptions(directory);
    Kitchens kitchens(options);
    QVERIFY(kitchens.isReady());
    QCOMPARE(kitchens.create(kKotId, Json::array({entry("Paneer Tikka", 2.0)})).status, 201);

    // The second server has its own connection to the same file and runs truly in parallel.
    ServiceThread secondServer(options);
    secondServer.start();
    const quint16 secondPort = secondServer.waitForPort();
    QVERIFY(secondPort != 0);

    auto firstTill = cookielessNetwork();
    auto secondTill = cookielessNetwork();
    constexpr int kRequests = 40;
    constexpr int kPerRequest = 3;
    QList<QNetworkReply *> replies = fire({1, kitchens.fixture.port(), kitchens.owner, firstTill.get()}, kKotId,
                                          kRequests, kPerRequest);
    replies += fire({2, secondPort, kitchens.cashier, secondTill.get()}, kKotId, kRequests, kPerRequest);
    const QList<int> statuses = statusesOf(replies, kHungMs);
    secondServer.quit();
    secondServer.wait();
    QCOMPARE(statuses, QList<int>(2 * kRequests, 200));

    verifyBursts(kitchens.entries(kKotId), 2, kRequests, kPerRequest, 1);
    QCOMPARE(kitchens.entryRows(), 1 + 2 * kRequests * kPerRequest);
}

QTEST_GUILESS_MAIN(TestKot)
#include "tst_kot.moc"
