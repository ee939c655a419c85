/*
 * Checks the text of a WhatsApp invoice, the link that carries it, the choice of customer name,
 * the phone number check and the launch. Tests of the text start from fixtureInvoice, change the
 * fields they are about and compare the rendered message or a part of it. messageOf takes the text
 * back out of a link, so that link and message can be held against each other. Apart from the
 * launch, which takes no date, rendering uses the fixed kToday so that the date line is
 * predictable.
 */
#include <QTest>
#include <QUrlQuery>

#include "core/documents/whatsappinvoice.h"
#include "core/models/order.h"
#include "core/support/appconfig.h"
#include "documentfixtures.h"
#include "documentsandbox.h"

namespace {

const QDate kToday(2024, 3, 5);

// Gives a complete input that tests may alter freely, since each call builds a new one. The totals
// are ready-made texts: subtotal and tax add up to 118.00 while the grand total says 119.90, so a
// message that recomputed it from those two would fail wholeText.
WhatsAppInvoiceInput fixtureInvoice()
{
    WhatsAppInvoiceInput input;
    input.user = shopUser();
    input.customerName = QStringLiteral("Rahul Verma");
    // One amount is a number and the other a text; both must come out with two decimals, 150 as
    // 150.00 and "0" as 0.00.
    input.payments = {Json{{"mode", "Cash"}, {"amount", 150}}, Json{{"mode", "UPI"}, {"amount", "0"}}};
    input.subTotal = QStringLiteral("100.00");
    input.taxTotal = QStringLiteral("18.00");
    input.discountTotal = QStringLiteral("0.00");
    input.grandTotal = QStringLiteral("119.90");
    input.lines = {orderLine(plainProduct(QStringLiteral("Pen"), 10), 2),
                   orderLine(plainProduct(QStringLiteral("Notebook"), 33.3), 3)};
    return input;
}

// The line break comes first and none follows the dashes, so whatever is appended after a rule
// must bring its own. Expectations elsewhere that end in "\n---" match the start of this line.
QString rule()
{
    return QStringLiteral("\n") + QString(36, QLatin1Char('-'));
}

// Full decoding turns %0A back into a line break and %25 into a percent sign, which makes the
// result directly comparable with whatsAppInvoiceText.
QString messageOf(const QUrl &url)
{
    return QUrlQuery(url).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
}

} // namespace

class WhatsAppInvoiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wholeText()
    {
        const QString equals = QStringLiteral("\n") + QString(24, QLatin1Char('=')) + QStringLiteral("\n");
        // Quantities carry one decimal and money two, so 3 at 33.3 reads 3.0, 33.30 and 99.90.
        // "Notebook" is split after four characters: "Note" shares the row with the figures and
        // "book" gets a row of its own.
        const QString expected = equals + QString(23, QLatin1Char(' ')) + QStringLiteral("INVOICE") + equals
            + QStringLiteral("Date: 05 March 2024") + QStringLiteral("\nCustomer Name: Rahul Verma")
            + QStringLiteral("\nEmail: shop@example.com") + QStringLiteral("\nMobile Number: 9876543210") + rule()
            + QStringLiteral("\n     ITEM     QTY     PRICE     TOTAL") + rule()
            + QStringLiteral("\n\t\t\tPen\t\t \t\t\t2.0\t\t\t\t\t\t10.00\t\t\t\t\t\t\t20.00")
            + QStringLiteral("\n\t\t\tNote\t\t \t\t\t3.0\t\t\t\t\t\t33.30\t\t\t\t\t\t\t99.90")
            + QStringLiteral("\n\t\t\tbook") + rule() + QStringLiteral("\nSubtotal: \u20B9 100.00")
            + QStringLiteral("\nGST Charges: \u20B9 18.00") + QStringLiteral("\nDiscount: \u20B9 0.00")
            + QStringLiteral("\nGrand Total: \u20B9 119.90") + rule() + QStringLiteral("\n")
            + QString(14, QLatin1Char(' ')) + QStringLiteral("PAYMENT DETAILS") + rule()
            + QStringLiteral("\nPayment Method: Cash : 150.00, UPI : 0.00") + rule()
            + QStringLiteral("\nThank you for your business!\n");
        QCOMPARE(whatsAppInvoiceText(fixtureInvoice(), kToday), expected);
        QCOMPARE(messageOf(whatsAppInvoiceUrl(QStringLiteral("9876543210"), fixtureInvoice(), kToday)), expected);
    }

    void linkKeepsTheFixedPiecesAsQuoted()
    {
        // The blanks around the number must be gone from the link, and 91 is put before it: "
        // 9876543210 " becomes 919876543210. The fully encoded form is asked for because the
        // default text of a QUrl shows some escapes decoded, which would hide what is checked
        // here.
        const QString link =
            whatsAppInvoiceUrl(QStringLiteral(" 9876543210 "), fixtureInvoice(), kToday).toString(QUrl::FullyEncoded);
        QVERIFY2(link.startsWith(QStringLiteral("https://wa.me/919876543210?text=%0A%3D%3D%3D")), qPrintable(link));
        // These pieces pin the exact escapes: a blank is %20 and not a plus, a tab is %09, a line
        // break is %0A, and the rupee sign is its three UTF-8 bytes %E2%82%B9.
        for (const char *piece : {"%0A%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%0A",
                                  "INVOICE", "Date%3A%20", "%0ACustomer%20Name%3A%20", "%0AMobile%20Number%3A%20",
                                  "%0A%09%09%09Pen%09%09%20%09%09%09", "%0ASubtotal%3A%20%E2%82%B9%20100.00",
                                  "%0APayment%20Method%3A%20", "%0AThank%20you%20for%20your%20business%21%0A"})
            QVERIFY2(link.contains(QLatin1String(piece)), piece);
    }

    void linkAddressIsTheSetting()
    {
        const AppConfig saved = AppConfig::current();
        AppConfig config = saved;
        config.whatsAppUrl = QUrl(QStringLiteral("https://chat.example.test/send/"));
        AppConfig::setCurrent(config);
        const QUrl url = whatsAppInvoiceUrl(QStringLiteral("9876543210"), fixtureInvoice(), kToday);
        // The configuration is shared by the whole program, so it is put back before the
        // comparisons. A failing QCOMPARE returns from the test at once, and a restore placed
        // after it would be skipped, leaving the changed address to later tests.
        AppConfig::setCurrent(saved);
        QCOMPARE(url.host(), QStringLiteral("chat.example.test"));
        // The number is joined to the configured path "/send/" with no second slash and no change
        // to the path's own part.
        QCOMPARE(url.path(), QStringLiteral("/send/919876543210"));
    }

    void valuesCannotCutTheMessage_data()
    {
        QTest::addColumn<QString>("customerName");
        QTest::addColumn<QString>("productName");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("subTotal");

        // An unescaped # would begin the URL's fragment and end the message there.
        QTest::newRow("hash") << "Cafe #1"
                              << "Tea #2"
                              << "a#b@example.com"
                              << "10.00";
        // An unescaped & would end the text parameter, and the e-mail in this row would even begin
        // a second one also named text.
        QTest::newRow("ampersand") << "Ram & Sons"
                                   << "Salt&Pepper"
                                   << "x&text=hacked@example.com"
                                   << "10.00";
        // Values that already look like escapes must stay as typed: the subtotal "%0A" has to
        // arrive as three characters, not as a line break.
        QTest::newRow("percent") << "100% Pure"
                                 << "5%off"
                                 << "p%20q@example.com"
                                 << "%0A";
        QTest::newRow("plus and question mark") << "A+B?"
                                                << "C++ book?"
                                                << "a+b@example.com"
                                                << "1+1";
        QTest::newRow("unicode") << "शर्मा स्टोर"
                                 << "चाय"
                                 << "दुकान@example.com"
                                 << "10.00";
    }

    void valuesCannotCutTheMessage()
    {
        QFETCH(QString, customerName);
        QFETCH(QString, productName);
        QFETCH(QString, email);
        QFETCH(QString, subTotal);
        WhatsAppInvoiceInput input = fixtureInvoice();
        input.customerName = customerName;
        input.user.email = email;
        input.subTotal = subTotal;
        input.lines = {orderLine(plainProduct(productName, 10), 1)};

        const QUrl url = whatsAppInvoiceUrl(QStringLiteral("9876543210"), input, kToday);
        QVERIFY(url.isValid());
        QVERIFY(!url.hasFragment());
        const QUrlQuery query(url);
        // Exactly one query item means that no value managed to split the message into further
        // parameters.
        QCOMPARE(query.queryItems().size(), 1);
        const QString message = messageOf(url);
        QCOMPARE(message, whatsAppInvoiceText(input, kToday));
        QVERIFY(message.contains(QStringLiteral("\nCustomer Name: ") + customerName + QStringLiteral("\nEmail: ")
                                 + email + QStringLiteral("\nMobile Number: ")));
        QVERIFY(message.contains(QStringLiteral("\nSubtotal: \u20B9 ") + subTotal + QStringLiteral("\nGST Charges: ")));
        // Only the first four characters of the name stand beside the quantity, so "Salt&Pepper"
        // is looked for as "Salt". The 1.0 is the quantity of the single line set above.
        QVERIFY(message.contains(QStringLiteral("\n\t\t\t") + productName.left(4) + QStringLiteral("\t\t \t\t\t1.0")));
        // The closing line proves that the message was carried to its end and not cut at a special
        // character.
        QVERIFY(message.endsWith(QStringLiteral("\nThank you for your business!\n")));
    }

    void customerIsTheBillsPartyOrReceiver_data()
    {
        QTest::addColumn<QString>("party");
        QTest::addColumn<QString>("receiver");
        QTest::addColumn<QString>("shown"); // empty: no customer line at all

        QTest::newRow("party") << "Gupta Traders"
                               << ""
                               << "Gupta Traders";
        QTest::newRow("receiver") << ""
                                  << "Anil Kumar"
                                  << "Anil Kumar";
        QTest::newRow("party before receiver") << "Gupta Traders"
                                               << "Anil Kumar"
                                               << "Gupta Traders";
        // A party made only of blanks counts as missing, so the receiver is used instead of an
        // empty-looking name.
        QTest::newRow("blank party, receiver") << "  "
                                               << "Anil Kumar"
                                               << "Anil Kumar";
        // The literal word "null" is treated as no name in both fields, leaving the customer
        // empty.
        QTest::newRow("null texts") << "null"
                                    << "null"
                                    << "";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "";
    }

    void customerIsTheBillsPartyOrReceiver()
    {
        QFETCH(QString, party);
        QFETCH(QString, receiver);
        QFETCH(QString, shown);
        Order order;
        // An empty column leaves the order's field untouched, so those rows test a field that was
        // never set. The two blanks of the "blank party" row are not empty and do get assigned.
        if (!party.isEmpty())
            order.party = Party{.name = party};
        if (!receiver.isEmpty())
            order.reciverName = receiver;
        QCOMPARE(whatsAppCustomerName(order), shown);

        WhatsAppInvoiceInput input = fixtureInvoice();
        input.customerName = whatsAppCustomerName(order);
        const QString text = whatsAppInvoiceText(input, kToday);
        // Never the shop's own name: the shop is the sender, not the customer.
        QVERIFY2(!text.contains(QStringLiteral("Sharma Stores")), qPrintable(text));
        // Without a customer the whole line disappears, label included, so the e-mail line must
        // follow the date directly.
        const QString expected = shown.isEmpty()
            ? QStringLiteral("Date: 05 March 2024\nEmail: ")
            : QStringLiteral("Date: 05 March 2024\nCustomer Name: ") + shown + QStringLiteral("\nEmail: ");
        QVERIFY2(text.contains(expected), qPrintable(text));
        QCOMPARE(text.contains(QStringLiteral("Customer Name")), !shown.isEmpty());
    }

    void itemRows_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("rows");

        // The trailing "\n---" belongs to the rule after the items. Expecting it right behind the
        // total shows that a short name produces no second row.
        QTest::newRow("short name, one row") << "Pen"
                                             << "\n\t\t\tPen\t\t \t\t\t2.0\t\t\t\t\t\t1.50\t\t\t\t\t\t\t3.00\n---";
        // Four characters is the limit: "Soap" still fits one row, and an empty continuation row
        // would break the match.
        QTest::newRow("four characters, one row")
            << "Soap"
            << "\n\t\t\tSoap\t\t \t\t\t2.0\t\t\t\t\t\t1.50\t\t\t\t\t\t\t3.00\n---";
        QTest::newRow("longer name, two rows")
            << "Notebook"
            << "\n\t\t\tNote\t\t \t\t\t2.0\t\t\t\t\t\t1.50\t\t\t\t\t\t\t3.00\n\t\t\tbook\n---";
    }

    void itemRows()
    {
        QFETCH(QString, name);
        QFETCH(QString, rows);
        WhatsAppInvoiceInput input = fixtureInvoice();
        input.lines = {orderLine(plainProduct(name, 1.5), 2)};
        const QString text = whatsAppInvoiceText(input, kToday);
        // Starting the match at the header's last word and its rule ties the rows to the top of
        // the item table, so nothing may stand between them.
        QVERIFY2(text.contains(QStringLiteral("TOTAL") + rule() + rows), qPrintable(text));
    }

    void absentValues_data()
    {
        QTest::addColumn<Json>("payments");
        QTest::addColumn<bool>("withShopDetails");
        QTest::addColumn<QString>("expected");

        // Each absent value has its own form: a missing e-mail or phone prints the word "null", a
        // missing mode prints "N/A", and a missing amount prints nothing after the colon.
        QTest::newRow("no e-mail, no phone") << Json::array() << false << "\nEmail: null\nMobile Number: null\n";
        QTest::newRow("no payments") << Json::array() << true << "\nPayment Method: \n---";
        // An empty mode is not a missing one: it stays empty, which leaves two blanks before the
        // colon.
        QTest::newRow("mode never chosen")
            << Json::array({Json{{"mode", ""}, {"amount", 118.0}}}) << true << "\nPayment Method:  : 118.00\n---";
        QTest::newRow("no mode, no amount") << Json::array({Json::object()}) << true << "\nPayment Method: N/A : \n---";
    }

    void absentValues()
    {
        QFETCH(Json, payments);
        QFETCH(bool, withShopDetails);
        QFETCH(QString, expected);
        WhatsAppInvoiceInput input = fixtureInvoice();
        input.payments = std::vector<Json>(payments.begin(), payments.end());
        if (!withShopDetails) {
            input.user.email.reset();
            input.user.phoneNumber.reset();
        }
        const QString text = whatsAppInvoiceText(input, kToday);
        QVERIFY2(text.contains(expected), qPrintable(text));
    }

    void grandTotal_data()
    {
        QTest::addColumn<QString>("sub");
        QTest::addColumn<QString>("tax");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("grand");

        // The document's own total: a line discount already lowered the prices
        // it sums, so it is not taken off again.
        QTest::newRow("whole") << "100.00"
                               << "18.00"
                               << "0.00"
                               << "118.00";
        // Here 568.81 + 102.39 = 671.20; taking the 3.32 off again would give 667.88.
        QTest::newRow("discount already inside") << "568.81"
                                                 << "102.39"
                                                 << "3.32"
                                                 << "671.20";
        QTest::newRow("none") << ""
                              << ""
                              << ""
                              << "0.00";
    }

    void grandTotal()
    {
        QFETCH(QString, sub);
        QFETCH(QString, tax);
        QFETCH(QString, discount);
        QFETCH(QString, grand);
        WhatsAppInvoiceInput input = fixtureInvoice();
        input.subTotal = sub;
        input.taxTotal = tax;
        input.discountTotal = discount;
        input.grandTotal = grand;
        // The total must be the last line before the next rule, printed just as it was passed in.
        QVERIFY(whatsAppInvoiceText(input, kToday)
                    .contains(QStringLiteral("\nGrand Total: \u20B9 ") + grand + QStringLiteral("\n---")));
    }

    void isWhatsAppNumber_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("ten digits") << "9876543210" << true;
        QTest::newRow("blanks around") << " 9876543210 " << true;
        QTest::newRow("nine digits") << "987654321" << false;
        QTest::newRow("eleven digits") << "98765432101" << false;
        // This entry and the next three are ten characters long, so a length check alone would let
        // them through, and a number parser could accept some of them.
        QTest::newRow("signed") << "-987654321" << false;
        QTest::newRow("plus sign") << "+987654321" << false;
        QTest::newRow("hexadecimal") << "0x12345678" << false;
        QTest::newRow("blank inside") << "98765 4321" << false;
        // Ten Devanagari digits are digits to Unicode, yet the entry is refused; a check built on
        // QChar::isDigit would accept it.
        QTest::newRow("other digits") << "९८७६५४३२१०" << false;
        QTest::newRow("empty") << "" << false;
    }

    void isWhatsAppNumber()
    {
        QFETCH(QString, entry);
        QFETCH(bool, accepted);
        // The leading :: is required, because inside the class the plain name finds this test slot
        // instead of the function under test.
        QCOMPARE(::isWhatsAppNumber(entry), accepted);
    }

    void launchOpensTheLink()
    {
        // The sandbox has to exist before the launch, as the opened links are read back from it.
        DocumentSandbox sandbox;
        QVERIFY(launchWhatsAppInvoice(QStringLiteral("9876543210"), fixtureInvoice()));
        QCOMPARE(sandbox.openedUrls().size(), 1);
        const QUrl opened = sandbox.openedUrls().constFirst();
        QCOMPARE(opened.toString(QUrl::RemoveQuery), QStringLiteral("https://wa.me/919876543210"));
        // The launch is given no date, so the message is expected to carry the current one rather
        // than kToday.
        QCOMPARE(messageOf(opened), whatsAppInvoiceText(fixtureInvoice(), QDate::currentDate()));
    }
};

QTEST_MAIN(WhatsAppInvoiceTest)
#include "tst_whatsappinvoice.moc"
