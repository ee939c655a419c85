// The party field's suggestions: which texts ask the service at all, the
// search request as sent, and that any failure gives no suggestions.
#include <QTest>

#include "awaittask.h"
#include "core/checkout/partysuggestions.h"
#include "core/parties/partyservice.h"
#include "logrecorder.h"
#include "signedinclient.h"
#include "testservice.h"

// QFETCH and addColumn carry values in a QVariant, so the enum has to be known to Qt's meta-type
// system. The macro specialises a Qt template and therefore stands at file scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(OrderType)

namespace {

const QString kSearchPath = QStringLiteral("/party/search");

// Joins the JSON by hand and escapes nothing, so the arguments must hold no quotes or backslashes.
// The createdAt field has to stay: a party without it makes the whole search fail, as
// failureGivesNone shows.
QByteArray party(const char *id, const char *name, const char *type)
{
    return QByteArray(R"({"_id":")") + id + R"(","name":")" + name + R"(","phoneNumber":"9876543210","type":")" + type
        + R"(","createdAt":"2024-03-01T10:00:00.000Z","balance":0,"__v":0})";
}

} // namespace

class TestPartySuggestions : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestService> m_service;

    // The reference points into the current service, so it is valid from init() until cleanup()
    // and must not be kept across tests.
    FaultLayer &faults() { return m_service->faults(); }

private Q_SLOTS:
    // Runs before each data row, so every row gets its own service, its own account and an empty
    // request record.
    void init()
    {
        m_service = std::make_unique<TestService>();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
        signInNewAccount(*m_service, QStringLiteral("owner@parties.test"), QStringLiteral("parties-pass-1"));
        // The prepared reply is the same whatever the query says, and both parties are customers
        // even when suppliers are asked for. The tests must therefore check the query itself to
        // learn what was asked.
        faults().respond(kSearchPath, 200,
                         "{\"allParty\":[" + party("65f0c0ffee0000000000d001", "Ramesh", "customer") + ","
                             + party("65f0c0ffee0000000000d002", "Ram Stores", "customer") + "]}",
                         "GET");
        // Comes last, so that whatever the setup sent is not counted and a test can expect exactly
        // one request. The prepared reply outlives this call.
        faults().clearRecorded();
    }

    void cleanup() { m_service.reset(); }

    void searchRequest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("query");

        QTest::newRow("words") << "Ram 1"
                               << "customer" << QByteArray("searchQuery=Ram%201&limit=10&type=customer");
        QTest::newRow("as typed, spaces kept")
            << " ram "
            << "supplier" << QByteArray("searchQuery=%20ram%20&limit=10&type=supplier");
        // An unescaped ampersand would end the value after "A+B ", and a bare plus is read as a
        // space by form decoding. Hence %2B for the plus, %26 for the ampersand and %20 for the
        // spaces.
        QTest::newRow("plus and ampersand stay themselves")
            << "A+B & Co"
            << "supplier" << QByteArray("searchQuery=A%2BB%20%26%20Co&limit=10&type=supplier");
        // Three code points of three UTF-8 bytes each, so nine escapes are expected.
        QTest::newRow("not latin") << "राम"
                                   << "customer"
                                   << QByteArray("searchQuery=%E0%A4%B0%E0%A4%BE%E0%A4%AE&limit=10&type=customer");
    }

    // Calls the service class directly, past the filter in partySuggestions, to pin the raw query
    // bytes including the order of the parameters.
    void searchRequest()
    {
        QFETCH(QString, text);
        QFETCH(QString, type);
        QFETCH(QByteArray, query);
        const ApiResponse reply = awaitTask(PartyService::getSearch(text, type));
        QCOMPARE(reply.statusCode, 200);
        const auto sent = faults().requestsTo(kSearchPath);
        // QCOMPARE leaves the function on a mismatch, so the size check also guards the sent[0]
        // below against an empty list.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("GET"));
        QCOMPARE(sent[0].query, query);
    }

    // A text that reads as a whole number in signed 64 bits, decimal or 0x hexadecimal, with at
    // most one sign and spaces around it allowed, is not searched for. Text that fails to read
    // that way is searched, even if it is mostly digits.
    void whichTextsSearch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("searches");

        QTest::newRow("digits") << "12345" << false;
        QTest::newRow("signed, spaces around") << " -12 " << false;
        QTest::newRow("plus sign") << "+7" << false;
        QTest::newRow("hexadecimal") << "0x1F" << false;
        QTest::newRow("signed hexadecimal") << "-0X1f" << false;
        // This is 2^63 - 1. One more, in the row "past the largest", no longer fits, so it counts
        // as text and is searched.
        QTest::newRow("largest whole number") << "9223372036854775807" << false;
        QTest::newRow("smallest whole number") << "-9223372036854775808" << false;
        // Hexadecimal is held to the same signed limit: 0x8000000000000000 below is searched, not
        // taken as a negative bit pattern.
        QTest::newRow("largest hexadecimal") << "0x7FFFFFFFFFFFFFFF" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("a letter in it") << "Ram 1" << true;
        QTest::newRow("a name") << "Ramesh" << true;
        QTest::newRow("digits with a gap") << "12 34" << true;
        QTest::newRow("a fraction") << "1.5" << true;
        QTest::newRow("a phone number with a dash") << "98765-43210" << true;
        QTest::newRow("hexadecimal prefix alone") << "0x" << true;
        QTest::newRow("hexadecimal with no digits of its own") << "0xG1" << true;
        QTest::newRow("past the largest") << "9223372036854775808" << true;
        QTest::newRow("past the smallest") << "-9223372036854775809" << true;
        QTest::newRow("hexadecimal past the largest") << "0x8000000000000000" << true;
        QTest::newRow("two signs") << "--5" << true;
    }

    void whichTextsSearch()
    {
        QFETCH(QString, text);
        QFETCH(bool, searches);
        const QList<Party> parties = awaitTask(partySuggestions(text, OrderType::sale));
        const auto sent = faults().requestsTo(kSearchPath);
        // The request count is what proves the filter worked, because an empty list alone could
        // equally come from a failed search.
        QCOMPARE(sent.size(), searches ? 1 : 0);
        QCOMPARE(parties.size(), searches ? 2 : 0);
        if (searches)
            QCOMPARE(sent[0].query,
                     QByteArray("searchQuery=" + QUrl::toPercentEncoding(text) + "&limit=10&type=customer"));
    }

    void typeFollowsTheOrder_data()
    {
        QTest::addColumn<OrderType>("orderType");
        QTest::addColumn<QString>("type");

        QTest::newRow("purchase") << OrderType::purchase << "supplier";
        QTest::newRow("sale") << OrderType::sale << "customer";
        QTest::newRow("sale return") << OrderType::saleReturn << "customer";
        QTest::newRow("estimate") << OrderType::estimate << "customer";
    }

    void typeFollowsTheOrder()
    {
        QFETCH(OrderType, orderType);
        QFETCH(QString, type);
        // The mapping is checked twice, here on its own and below in the query, so a failure shows
        // whether the rule or its use in the request went wrong.
        QCOMPARE(partyTypeFor(orderType), type);
        awaitTask(partySuggestions(QStringLiteral("Ram"), orderType));
        const auto sent = faults().requestsTo(kSearchPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].query, "searchQuery=Ram&limit=10&type=" + type.toUtf8());
    }

    // Sorting by name would put "Ram Stores" before "Ramesh", since a space sorts before a letter,
    // so this order shows that the list is passed on as received.
    void suggestionsInTheServicesOrder()
    {
        const QList<Party> parties = awaitTask(partySuggestions(QStringLiteral("Ram"), OrderType::sale));
        QCOMPARE(parties.size(), 2);
        QCOMPARE(parties[0].name.value_or(QString()), QStringLiteral("Ramesh"));
        QCOMPARE(parties[0].id.value_or(QString()), QStringLiteral("65f0c0ffee0000000000d001"));
        QCOMPARE(parties[1].name.value_or(QString()), QStringLiteral("Ram Stores"));
    }

    void failureGivesNone_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");

        QTest::newRow("refused") << 500 << QByteArray(R"({"message":"search failed"})");
        QTest::newRow("no list") << 200 << QByteArray(R"({"parties":[]})");
        QTest::newRow("list is no array") << 200 << QByteArray(R"({"allParty":{"name":"Ram"}})");
        // One bad element discards the whole list, including the well-formed party in front of it.
        QTest::newRow("an element is no object")
            << 200 << "{\"allParty\":[" + party("65f0c0ffee0000000000d001", "Ram", "customer") + ",\"Ram\"]}";
        QTest::newRow("an element without its date")
            << 200 << QByteArray(R"({"allParty":[{"_id":"65f0c0ffee0000000000d003","name":"Ram"}]})");
        QTest::newRow("body is a list") << 200 << QByteArray(R"([])");
        QTest::newRow("not json") << 200 << QByteArray("allParty");
    }

    void failureGivesNone()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        // Replaces the reply that init() prepared for the same path and method.
        faults().respond(kSearchPath, status, reply, "GET");
        // Has to exist before the search starts, or the failure message would be logged with
        // nothing recording it.
        LogRecorder log;
        const QList<Party> parties = awaitTask(partySuggestions(QStringLiteral("Ram"), OrderType::purchase));
        QVERIFY(parties.isEmpty());
        QCOMPARE(faults().requestsTo(kSearchPath).size(), 1);
        // The caller gets the same empty list for a failure as for no match, so the log line is
        // what tells the two apart.
        QVERIFY(log.contains(QStringLiteral("party search failed")));
    }
};

QTEST_GUILESS_MAIN(TestPartySuggestions)
#include "tst_partysuggestions.moc"
