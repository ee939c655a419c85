// The party services against the service in the test process: each
// operation's request as sent, and what it makes of the replies.
#include <functional>
#include <map>
#include <stdexcept>

#include <QDateTime>
#include <QTest>

#include "awaittask.h"
#include "core/models/modelreaderror.h"
#include "core/net/apierror.h"
#include "core/parties/partyinput.h"
#include "core/parties/partyservice.h"
#include "core/parties/specificpartyservice.h"
#include "partyfixtures.h"
#include "signedinclient.h"
#include "testjson.h"
#include "testservice.h"

namespace {

// An absent id becomes an empty string, so paths and calls can take a plain QString. It does not
// slip through, because the services refuse an empty id before sending.
QString idOf(const Party &party)
{
    return party.id.value_or(QString());
}

} // namespace

// Calls the services without any window and checks both ends: the request as the fault layer
// recorded it, and the value or exception that comes back through awaitTask. Each test and each
// data row gets a new service with a new account, so it starts without parties or entries and has
// nothing to tidy up. Replies come from the running service unless a test plants one with
// respond().
class TestPartyServices : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestService> m_service;
    // Goes through m_service, so it may be used only between init and cleanup.
    FaultLayer &faults() { return m_service->faults(); }

private Q_SLOTS:
    void init()
    {
        m_service = std::make_unique<TestService>();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
        signInNewAccount(*m_service, QStringLiteral("owner@ledger.test"), QStringLiteral("ledger-pass-1"));
        // The sign-in sends requests of its own. They are dropped here so that a test can count
        // from zero, as emptyIdIsRefusedBeforeSending does.
        faults().clearRecorded();
    }

    void cleanup() { m_service.reset(); }

    void emptyIdIsRefusedBeforeSending_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("message");

        // Eight calls take the id of a party and four the id of a ledger entry, and each kind has
        // its own message.
        const QString party = QStringLiteral("a party id is required");
        const QString entry = QStringLiteral("a ledger entry id is required");
        // Three ids that name nothing: empty, spaces only and the word "null". With the twelve
        // calls they make 36 rows.
        for (const char *id : {"", "  ", "null"}) {
            for (const char *call :
                 {"updateParty", "deleteParty", "getCreditSaleParty", "getCreditPurchaseParty", "getSalesCreditHistory",
                  "getpurchaseCreditHistory", "updateSalesCredit", "updatepurchasedCredit"})
                QTest::addRow("%s, id \"%s\"", call, id) << call << id << party;
            for (const char *call :
                 {"updateSaleAmount", "updatepurchasedAmount", "deletesaleAmount", "deletepurchaseAmount"})
                QTest::addRow("%s, id \"%s\"", call, id) << call << id << entry;
        }
    }

    void emptyIdIsRefusedBeforeSending()
    {
        QFETCH(QString, call);
        QFETCH(QString, id);
        QFETCH(QString, message);
        const SpecificPartyService ledger;
        // Some calls take the bare id, others read it from a Party or a PartyInput, so the value
        // under test is placed in all three.
        Party party;
        party.id = id;
        party.total = 10;
        PartyInput input{.id = id, .name = QStringLiteral("Ravi"), .type = QStringLiteral("customer")};
        // The calls return different types; wrapping each in a Task<> lets them share one map. The
        // lambdas are coroutines that use their captures after a suspension, so the closures must
        // outlive the wait. They do, because the map holds them until awaitTask has returned.
        const std::map<QString, std::function<QCoro::Task<>()>> calls = {
            {"updateParty", [&]() -> QCoro::Task<> { co_await PartyService::updateParty(input); }},
            {"deleteParty", [&]() -> QCoro::Task<> { co_await PartyService::deleteParty(party); }},
            {"getCreditSaleParty", [&]() -> QCoro::Task<> { co_await ledger.getCreditSaleParty(id); }},
            {"getCreditPurchaseParty", [&]() -> QCoro::Task<> { co_await ledger.getCreditPurchaseParty(id); }},
            {"getSalesCreditHistory", [&]() -> QCoro::Task<> { co_await ledger.getSalesCreditHistory(id); }},
            {"getpurchaseCreditHistory", [&]() -> QCoro::Task<> { co_await ledger.getpurchaseCreditHistory(id); }},
            {"updateSalesCredit", [&]() -> QCoro::Task<> { co_await ledger.updateSalesCredit(party); }},
            {"updatepurchasedCredit", [&]() -> QCoro::Task<> { co_await ledger.updatepurchasedCredit(party); }},
            {"updateSaleAmount", [&]() -> QCoro::Task<> { co_await ledger.updateSaleAmount(id, 5); }},
            {"updatepurchasedAmount", [&]() -> QCoro::Task<> { co_await ledger.updatepurchasedAmount(id, 5); }},
            {"deletesaleAmount", [&]() -> QCoro::Task<> { co_await ledger.deletesaleAmount(id); }},
            {"deletepurchaseAmount", [&]() -> QCoro::Task<> { co_await ledger.deletepurchaseAmount(id); }},
        };
        // Stays empty if the call simply succeeds, which matches neither message and so fails the
        // comparison.
        QString refusal;
        try {
            // A name that is in the table but not in the map makes at() throw std::out_of_range,
            // which neither catch takes, so it cannot pass for a refusal.
            awaitTask(calls.at(call)());
        } catch (const std::invalid_argument &error) {
            refusal = QString::fromUtf8(error.what());
        } catch (const ApiError &error) {
            // The service's own answer gets a prefix, so that even the same wording from the
            // service cannot pass for a refusal made before sending.
            refusal = QStringLiteral("sent, answered: ") + QString::fromUtf8(error.what());
        }
        QCOMPARE(refusal, message);
        // Settled before counting, so that a request still on its way would be seen.
        m_service->settle();
        QCOMPARE(faults().requests().size(), 0);
    }

    void inputWritesItsKeysInOrder()
    {
        PartyInput input;
        // Nothing has been set, and the five keys are still written, each with null.
        COMPARE_JSON(input.toMap(),
                     TestJson::parse(R"({"name":null,"id":null,"type":null,"phoneNumber":null,"address":null})"));
        // A field set to an empty QString is written as "", unlike the null of an unset one above.
        // Designated initialisers have to follow the order of the members, so the order here is
        // not the one in the expected JSON.
        input = PartyInput{.id = QString(),
                           .name = QStringLiteral("Ravi"),
                           .phoneNumber = QStringLiteral("9822012345"),
                           .address = QString(),
                           .type = QStringLiteral("customer")};
        COMPARE_JSON(input.toMap(),
                     TestJson::parse(R"({"name":"Ravi","id":"","type":"customer",)"
                                     R"("phoneNumber":"9822012345","address":""})"));
    }

    void createUpdateAndDeleteSendTheirRequests()
    {
        PartyInput input{.id = QStringLiteral("ignored"),
                         .name = QStringLiteral("Ravi Kumar"),
                         .phoneNumber = QStringLiteral("9822012345"),
                         .address = QString(),
                         .type = QStringLiteral("customer")};
        const ApiResponse created = awaitTask(PartyService::createParty(input));
        QCOMPARE(created.statusCode, 201);
        auto sent = faults().requestsTo(QStringLiteral("/party/new"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("POST"));
        // A new party goes with an empty id, whatever the input held.
        COMPARE_JSON(TestJson::bodyOf(sent[0]),
                     TestJson::parse(R"({"name":"Ravi Kumar","id":"","type":"customer","phoneNumber":"9822012345",)"
                                     R"("address":""})"));
        // The service chooses the id, so the party is read back from the reply. The update and the
        // delete below could not name it otherwise.
        const Party party = Party::fromMap(created.data["party"]);

        input.id = idOf(party);
        input.name = QStringLiteral("Ravi K");
        QCOMPARE(awaitTask(PartyService::updateParty(input)).statusCode, 200);
        // An update carries the id twice, in the path and in the body, and both are checked.
        sent = faults().requestsTo(QStringLiteral("/update/party/") + idOf(party));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("PUT"));
        COMPARE_JSON(TestJson::bodyOf(sent[0])["id"], Json(idOf(party).toStdString()));
        COMPARE_JSON(TestJson::bodyOf(sent[0])["name"], Json("Ravi K"));

        const QList<Party> listed = awaitTask(PartyService::getCreditSaleParties());
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0].name, std::optional<QString>(QStringLiteral("Ravi K")));
        // A party without entries has a balance of 0, not a missing one.
        QCOMPARE(listed[0].balance, std::optional<double>(0));
        // The type decides the list: a customer shows up among the sale parties and not among the
        // purchase ones.
        QVERIFY(awaitTask(PartyService::getCreditPurchaseParties()).isEmpty());

        QCOMPARE(awaitTask(PartyService::deleteParty(party)).statusCode, 200);
        sent = faults().requestsTo(QStringLiteral("/del/party/") + idOf(party));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("DELETE"));
        QVERIFY(awaitTask(PartyService::getCreditSaleParties()).isEmpty());
    }

    void refusedCreateThrowsTheServicesMessage()
    {
        // The number has five digits where the service wants ten.
        const PartyInput input{.name = QStringLiteral("Ravi"),
                               .phoneNumber = QStringLiteral("98220"),
                               .address = QString(),
                               .type = QStringLiteral("customer")};
        try {
            awaitTask(PartyService::createParty(input));
            // Reached only if createParty returns normally. The refusal must come as an ApiError
            // that keeps the status and the service's own text, quotation marks included.
            QFAIL("a refused party was taken for created");
        } catch (const ApiError &error) {
            QCOMPARE(error.statusCode(), 400);
            QCOMPARE(error.serviceMessage(),
                     std::optional<QString>(QStringLiteral("\"phoneNumber\" must be 10 digits")));
        }
    }

    void ledgerOperationsTakeTheirSide_data()
    {
        QTest::addColumn<bool>("supplier");
        QTest::newRow("customer: the sales paths") << false;
        QTest::newRow("supplier: the purchase paths") << true;
    }

    // Runs one entry through its whole life on either side: added, listed, changed and deleted.
    // Both sides go through the same steps, so a method that used the other side's path would find
    // no request under the expected one.
    void ledgerOperationsTakeTheirSide()
    {
        QFETCH(bool, supplier);
        const Party party = PartyFixtures::createParty(
            supplier ? QStringLiteral("supplier") : QStringLiteral("customer"), QStringLiteral("Sai Traders"));
        const QString id = idOf(party);
        const QString history = (supplier ? QStringLiteral("/purchase/credit-history/")
                                          : QStringLiteral("/sales/credit-history/"))
            + id;
        const SpecificPartyService service;
        // Drops the requests made while creating the party, leaving only those of the ledger
        // calls.
        faults().clearRecorded();

        // A settlement names the party in the path and in "_id"; the amount goes out twice, as a number.
        Party entry;
        entry.id = id;
        entry.modeOfPayment = QStringLiteral("Credit");
        entry.total = 500;
        // The milliseconds are there to be checked: the time goes out as 2024-03-05T14:07:09.123,
        // with no zone after it.
        entry.createdAt = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123));
        const ApiResponse added = supplier ? awaitTask(service.updatepurchasedCredit(entry))
                                           : awaitTask(service.updateSalesCredit(entry));
        QCOMPARE(added.statusCode, 201);
        auto sent = faults().requestsTo(history);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("POST"));
        // Only the id, the mode, the total and the time were set. The other fields are sent as
        // null and not left out, and "amount" is filled from the total.
        COMPARE_JSON(TestJson::bodyOf(sent[0]),
                     TestJson::parse(QStringLiteral(R"({"name":null,"phoneNumber":null,"_id":"%1","type":null,)"
                                                    R"("createdAt":"2024-03-05T14:07:09.123","modeOfPayment":"Credit",)"
                                                    R"("amount":500.0,"total":500.0,"address":null,"balance":null,)"
                                                    R"("__v":null})")
                                         .arg(id)));

        const QList<Order> entries = supplier ? awaitTask(service.getpurchaseCreditHistory(id))
                                              : awaitTask(service.getSalesCreditHistory(id));
        QCOMPARE(entries.size(), 1);
        // The entry has an id of its own, different from the party's. The calls that change and
        // delete the amount need this one.
        const QString entryId = entries[0].objectId.value_or(QString());
        QVERIFY(!entryId.isEmpty() && entryId != id);
        // The total was sent as the number 500.0 and is read back as text without decimals.
        QCOMPARE(entries[0].total, std::optional<QString>(QStringLiteral("500")));
        // A settlement has no goods, and the empty list of lines must not make it unreadable.
        QVERIFY(entries[0].orderItems.isEmpty());
        const Party read = supplier ? awaitTask(service.getCreditPurchaseParty(id))
                                    : awaitTask(service.getCreditSaleParty(id));
        // The single Credit entry of 500 is the whole balance.
        QCOMPARE(read.balance, std::optional<double>(500));
        QVERIFY(
            faults()
                .requestsTo(
                    (supplier ? QStringLiteral("/party/purchase/credit/") : QStringLiteral("/party/sale/credit/")) + id)
                .size()
            == 1);

        const QString amountPath = (supplier ? QStringLiteral("/upd/purchaseOrder/")
                                             : QStringLiteral("/upd/salesOrder/"))
            + entryId;
        // The new amount replaces the old one. The body is compared byte for byte below, so 150
        // has to go out as 150.0 and with no other key beside it.
        const ApiResponse changed = supplier ? awaitTask(service.updatepurchasedAmount(entryId, 150))
                                             : awaitTask(service.updateSaleAmount(entryId, 150));
        QCOMPARE(changed.statusCode, 200);
        sent = faults().requestsTo(amountPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("PUT"));
        QCOMPARE(sent[0].body, QByteArray(R"({"total":150.0})"));

        const QString deletePath = (supplier ? QStringLiteral("/purchaseOrder/") : QStringLiteral("/salesOrder/"))
            + entryId;
        const ApiResponse deleted = supplier ? awaitTask(service.deletepurchaseAmount(entryId))
                                             : awaitTask(service.deletesaleAmount(entryId));
        QCOMPARE(deleted.statusCode, 200);
        sent = faults().requestsTo(deletePath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("DELETE"));
        // With its only entry deleted, the party is back at 0 and not without a balance.
        QCOMPARE(supplier ? awaitTask(service.getCreditPurchaseParty(id)).balance
                          : awaitTask(service.getCreditSaleParty(id)).balance,
                 std::optional<double>(0));
    }

    void historyReadsSalesAndPurchasesAsDocuments()
    {
        const Product tea = PartyFixtures::createProduct(QStringLiteral("Masala Tea"));
        const Party customer = PartyFixtures::createParty(QStringLiteral("customer"), QStringLiteral("Ravi Kumar"));
        const Party supplier = PartyFixtures::createParty(QStringLiteral("supplier"), QStringLiteral("Sai Traders"));
        // The first argument chooses the side: false stores a sale, true a purchase. This sale
        // comes to 275, of which 225 is paid in cash, so only the 50 on credit counts towards the
        // balance checked below.
        PartyFixtures::storeDocument(false, tea, customer,
                                     {{QStringLiteral("Cash"), 225}, {QStringLiteral("Credit"), 50}});
        PartyFixtures::storeDocument(true, tea, supplier, {{QStringLiteral("Credit"), 246}});
        const SpecificPartyService service;

        const QList<Order> sales = awaitTask(service.getSalesCreditHistory(idOf(customer)));
        QCOMPARE(sales.size(), 1);
        QCOMPARE(sales[0].orderItems.size(), 1);
        // The history keeps both payments, the cash one too, although only the credit one is owed.
        QCOMPARE(sales[0].modeOfPayment->size(), size_t(2));
        QCOMPARE(awaitTask(service.getCreditSaleParty(idOf(customer))).balance, std::optional<double>(50));

        const QList<Order> purchases = awaitTask(service.getpurchaseCreditHistory(idOf(supplier)));
        QCOMPARE(purchases.size(), 1);
        QCOMPARE(purchases[0].orderItems.size(), 1);
        // A purchase is read as a document, with its party.
        QCOMPARE(purchases[0].party->name, std::optional<QString>(QStringLiteral("Sai Traders")));
        // The purchase is wholly on credit, so all of its 246 is owed.
        QCOMPARE(awaitTask(service.getCreditPurchaseParty(idOf(supplier))).balance, std::optional<double>(246));
    }

    void unreadableRepliesFail_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("reply");

        QTest::newRow("list without data") << "/party/sale/credit" << QByteArray(R"({"parties":[]})");
        QTest::newRow("list data not a list") << "/party/purchase/credit" << QByteArray(R"({"data":{}})");
        // The first entry has a createdAt and the second has none. One unreadable party fails the
        // whole list; it is not quietly left out.
        QTest::newRow("one bad party") << "/party/sale/credit"
                                       << QByteArray(R"({"data":[{"createdAt":"2024-03-01T10:00:00Z"},{"name":"x"}]})");
        QTest::newRow("party data a list") << "/party/sale/credit/p1" << QByteArray(R"({"data":[]})");
        QTest::newRow("history without a list") << "/sales/credit-history/p1" << QByteArray(R"({"data":{}})");
        // An entry with nothing but its id fails, whereas the settlement in
        // ledgerOperationsTakeTheirSide is read with an empty list of lines.
        QTest::newRow("entry without lines") << "/sales/credit-history/p1" << QByteArray(R"({"data":[{"_id":"e1"}]})");
        // Text that is no JSON at all has to end in the same ModelReadError as JSON of the wrong
        // shape.
        QTest::newRow("not json") << "/purchase/credit-history/p1" << QByteArray("data");
    }

    void unreadableRepliesFail()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, reply);
        // Answered with 200, so the failure has to come from reading the body and not from the
        // status.
        faults().respond(path, 200, reply, "GET");
        const SpecificPartyService service;
        bool failed = false;
        try {
            // The two list paths are matched whole. The path of a single party starts with the
            // same words, so its test below includes the slash before the id.
            if (path == QLatin1String("/party/sale/credit"))
                awaitTask(PartyService::getCreditSaleParties());
            else if (path == QLatin1String("/party/purchase/credit"))
                awaitTask(PartyService::getCreditPurchaseParties());
            else if (path.startsWith(QLatin1String("/party/sale/credit/")))
                awaitTask(service.getCreditSaleParty(QStringLiteral("p1")));
            else if (path.startsWith(QLatin1String("/sales/")))
                awaitTask(service.getSalesCreditHistory(QStringLiteral("p1")));
            else
                awaitTask(service.getpurchaseCreditHistory(QStringLiteral("p1")));
        } catch (const ModelReadError &) {
            // Only ModelReadError sets this. Any other exception leaves the test uncaught and
            // fails it as well.
            failed = true;
        }
        QVERIFY(failed);
    }

    // The counterpart of unreadableRepliesFail: an empty array is a valid answer. The first list
    // is planted, while the second comes from the service itself, where the new account has no
    // parties yet.
    void emptyListsAreNoFailure()
    {
        faults().respond(QStringLiteral("/sales/credit-history/p1"), 200, R"({"data":[]})", "GET");
        QVERIFY(awaitTask(SpecificPartyService().getSalesCreditHistory(QStringLiteral("p1"))).isEmpty());
        QVERIFY(awaitTask(PartyService::getCreditSaleParties()).isEmpty());
    }
};

// No widgets are used, so the variant without a GUI is enough: it creates a QCoreApplication,
// whose event loop the awaited calls need.
QTEST_GUILESS_MAIN(TestPartyServices)
#include "tst_partyservices.moc"
