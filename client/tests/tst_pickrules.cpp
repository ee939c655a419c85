/*
 * Runs the rules for changing a picked quantity through tables of cases. A row gives the order
 * type, the action, the stock, the quantity in the cart and the current pick; the test calls the
 * matching PickRules function and compares the new pick and the messages. The second table does
 * the same for a product with no stock figure, building its Stock through stockOf(). The last test
 * checks how a cart's lines and a product's quantity feed into that Stock. The tests share no
 * state.
 */
#include <QTest>

#include "core/models/ordertype.h"
#include "core/products/pickrules.h"

namespace {

// Stands for a step that carries no new pick. It works as a marker because no row expects a
// negative pick; a new row that did would need another value.
constexpr double kUnchanged = -1;

// Sets just the product id and the quantity, which is what the cart lookup in these tests depends
// on.
OrderItemInput lineOf(const QString &id, double quantity)
{
    Product product;
    product.id = id;
    OrderItemInput line;
    line.product = product;
    line.quantity = quantity;
    return line;
}

// The prefix makes the kind part of the comparison. It matters because the text about 99999 is an
// error when tapping or stepping up a purchase but an information when typing.
QStringList textsOf(const QList<PickRules::Message> &messages)
{
    QStringList texts;
    for (const PickRules::Message &message : messages)
        texts << (message.kind == PickRules::MessageKind::error ? QStringLiteral("error: ") : QStringLiteral("info: "))
                + message.text;
    return texts;
}

} // namespace

// Needed before OrderType can be a data column. It stands outside the unnamed namespace because it
// specialises a Qt template.
Q_DECLARE_METATYPE(OrderType)

class TestPickRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void steps_data();
    void steps();
    void productWithoutStockFigureIsNeverShort_data();
    void productWithoutStockFigureIsNeverShort();
    void theCartsLastLineCounts();
};

// The rows are grouped by order type, since the type decides which actions are held to the stock.
// Where an action does not use the typed column, its 0.0 is a filler.
void TestPickRules::steps_data()
{
    QTest::addColumn<OrderType>("type");
    QTest::addColumn<QString>("action"); // tap, plus, minus or type
    QTest::addColumn<double>("stock");
    QTest::addColumn<double>("inCart");
    QTest::addColumn<double>("picked");
    QTest::addColumn<double>("typed");
    QTest::addColumn<double>("result"); // kUnchanged: the pick stays
    QTest::addColumn<QStringList>("messages");

    const QStringList none;
    const QStringList itemNotAvailable{QStringLiteral("info: Item not available")};
    const QStringList quantityNotAvailable{QStringLiteral("info: Quantity not available")};
    // For a sale, cart and pick together may not be raised above the stock. Lowering or taking
    // back a pick is allowed even when it is still beyond the stock, so a user can always work
    // downwards.
    const auto sale = OrderType::sale;
    QTest::newRow("sale: tap without stock")
        << sale << "tap" << 0.0 << 0.0 << 0.0 << 0.0 << kUnchanged << itemNotAvailable;
    // A tap adds a whole unit, so half a unit in stock is not enough.
    QTest::newRow("sale: tap below one in stock")
        << sale << "tap" << 0.5 << 0.0 << 0.0 << 0.0 << kUnchanged << itemNotAvailable;
    // What counts is the stock less the cart: 5 - 5 leaves nothing here, while 5 - 4 in the next
    // row leaves exactly the one needed.
    QTest::newRow("sale: tap when the cart holds the stock")
        << sale << "tap" << 5.0 << 5.0 << 0.0 << 0.0 << kUnchanged << itemNotAvailable;
    QTest::newRow("sale: tap picks one") << sale << "tap" << 5.0 << 4.0 << 0.0 << 0.0 << 1.0 << none;
    QTest::newRow("sale: tap takes one back") << sale << "tap" << 5.0 << 0.0 << 1.0 << 0.0 << 0.0 << none;
    QTest::newRow("sale: tap takes a fraction back") << sale << "tap" << 5.0 << 0.0 << 0.5 << 0.0 << 0.0 << none;
    // A tap toggles between nothing and one, and also clears a fraction. A pick of 2 was set on
    // purpose and stays, without a message.
    QTest::newRow("sale: tap leaves more than one") << sale << "tap" << 5.0 << 0.0 << 2.0 << 0.0 << kUnchanged << none;
    QTest::newRow("sale: tap takes back a pick beyond the stock")
        << sale << "tap" << 0.5 << 0.0 << 1.0 << 0.0 << 0.0 << none;
    // 2 in the cart, 2 picked and 1 more make 5, which just fits. With 3 picked, the next row
    // reaches 6 and is refused.
    QTest::newRow("sale: plus within the stock") << sale << "plus" << 5.0 << 2.0 << 2.0 << 0.0 << 3.0 << none;
    QTest::newRow("sale: plus beyond the stock")
        << sale << "plus" << 5.0 << 2.0 << 3.0 << 0.0 << kUnchanged << itemNotAvailable;
    // Stepping up does not start a pick; with nothing picked it does nothing and says nothing.
    QTest::newRow("sale: plus on a product not picked")
        << sale << "plus" << 5.0 << 0.0 << 0.0 << 0.0 << kUnchanged << none;
    QTest::newRow("sale: minus") << sale << "minus" << 5.0 << 0.0 << 3.0 << 0.0 << 2.0 << none;
    // In binary 2.3 - 1 gives 1.2999999999999998, and the comparison of the two optionals is
    // exact, so the row passes because the step is rounded.
    QTest::newRow("sale: minus keeps four decimals") << sale << "minus" << 5.0 << 0.0 << 2.3 << 0.0 << 1.3 << none;
    QTest::newRow("sale: minus takes the last one back") << sale << "minus" << 5.0 << 0.0 << 1.0 << 0.0 << 0.0 << none;
    QTest::newRow("sale: minus still beyond the stock") << sale << "minus" << 2.0 << 0.0 << 4.0 << 0.0 << 3.0 << none;
    // The cart already holds the whole stock of 3, and going from 2 to 1 still leaves 4 in total.
    // It passes because it lowers the pick.
    QTest::newRow("sale: minus beyond the stock with the cart")
        << sale << "minus" << 3.0 << 3.0 << 2.0 << 0.0 << 1.0 << none;
    // Five decimals come back as typed, unlike the rounding applied when stepping.
    QTest::newRow("sale: typed within the stock, unrounded")
        << sale << "type" << 3.0 << 0.0 << 1.0 << 2.54321 << 2.54321 << none;
    // 1 in the cart and 5 typed make 6 against a stock of 5. Typing has its own message, different
    // from the one for tap and plus.
    QTest::newRow("sale: typed beyond the stock with the cart")
        << sale << "type" << 5.0 << 1.0 << 1.0 << 5.0 << kUnchanged << quantityNotAvailable;
    QTest::newRow("sale: typed zero takes it back") << sale << "type" << 5.0 << 0.0 << 1.0 << 0.0 << 0.0 << none;
    // 3 is above the stock of 2 but below the current 4, so it counts as lowering the pick and
    // passes.
    QTest::newRow("sale: typed lower, still beyond the stock")
        << sale << "type" << 2.0 << 0.0 << 4.0 << 3.0 << 3.0 << none;
    QTest::newRow("sale: typed raise within the stock") << sale << "type" << 2.0 << 0.0 << 1.0 << 1.5 << 1.5 << none;
    QTest::newRow("sale: typed negative")
        << sale << "type" << 5.0 << 0.0 << 1.0 << -2.0 << kUnchanged << quantityNotAvailable;
    // The result is a pick of 0.0, not an absent one: typing cannot start a pick, yet the step
    // still carries a value.
    QTest::newRow("sale: typed on a product not picked") << sale << "type" << 5.0 << 0.0 << 0.0 << 2.0 << 0.0 << none;

    // For an estimate a tap ignores the stock, but plus and typing a higher quantity are held to
    // it.
    const auto estimate = OrderType::estimate;
    QTest::newRow("estimate: tap without stock") << estimate << "tap" << 0.0 << 0.0 << 0.0 << 0.0 << 1.0 << none;
    QTest::newRow("estimate: plus beyond the stock")
        << estimate << "plus" << 0.0 << 0.0 << 1.0 << 0.0 << kUnchanged << itemNotAvailable;
    QTest::newRow("estimate: plus within the stock") << estimate << "plus" << 5.0 << 0.0 << 1.0 << 0.0 << 2.0 << none;
    QTest::newRow("estimate: minus to nothing without stock")
        << estimate << "minus" << 0.0 << 0.0 << 1.0 << 0.0 << 0.0 << none;
    QTest::newRow("estimate: tap takes back without stock")
        << estimate << "tap" << 0.0 << 0.0 << 1.0 << 0.0 << 0.0 << none;
    QTest::newRow("estimate: typed lower without stock")
        << estimate << "type" << 0.0 << 0.0 << 1.0 << 0.5 << 0.5 << none;
    QTest::newRow("estimate: typed beyond the stock")
        << estimate << "type" << 1.0 << 0.0 << 1.0 << 2.0 << kUnchanged << quantityNotAvailable;

    // A sale return brings goods in, so no action is held to the stock. A negative quantity is
    // still refused with a message.
    const auto saleReturn = OrderType::saleReturn;
    QTest::newRow("sale return: tap without stock") << saleReturn << "tap" << 0.0 << 0.0 << 0.0 << 0.0 << 1.0 << none;
    QTest::newRow("sale return: plus without stock") << saleReturn << "plus" << 0.0 << 0.0 << 1.0 << 0.0 << 2.0 << none;
    QTest::newRow("sale return: minus without stock")
        << saleReturn << "minus" << 0.0 << 0.0 << 2.0 << 0.0 << 1.0 << none;
    QTest::newRow("sale return: tap takes back without stock")
        << saleReturn << "tap" << 0.0 << 0.0 << 1.0 << 0.0 << 0.0 << none;
    QTest::newRow("sale return: typed lower without stock")
        << saleReturn << "type" << 0.0 << 0.0 << 2.0 << 1.0 << 1.0 << none;
    // Nothing is in stock and 3 are in the cart, yet 7 is accepted as typed.
    QTest::newRow("sale return: typed above the stock")
        << saleReturn << "type" << 0.0 << 3.0 << 2.0 << 7.0 << 7.0 << none;
    QTest::newRow("sale return: typed negative")
        << saleReturn << "type" << 5.0 << 0.0 << 2.0 << -1.0 << kUnchanged << quantityNotAvailable;

    // A purchase adds to the stock, so its limits are upper ones: a stock already too high stops
    // tap and plus, and plus also stops at a pick of 999. A low stock never matters.
    const auto purchase = OrderType::purchase;
    const QStringList totalExceeded{QStringLiteral("error: Total quantity can't exceed 99999")};
    const QStringList pickExceeded{QStringLiteral("error: Total quantity can't exceed 999")};
    QTest::newRow("purchase: tap") << purchase << "tap" << 5.0 << 0.0 << 0.0 << 0.0 << 1.0 << none;
    QTest::newRow("purchase: tap without stock") << purchase << "tap" << 0.0 << 0.0 << 0.0 << 0.0 << 1.0 << none;
    // The bound itself is refused: 99000 stops the tap, while 98999.5 in the next row lets it
    // through.
    QTest::newRow("purchase: tap at a stock of 99000")
        << purchase << "tap" << 99000.0 << 0.0 << 0.0 << 0.0 << kUnchanged << totalExceeded;
    QTest::newRow("purchase: tap just below 99000") << purchase << "tap" << 98999.5 << 0.0 << 0.0 << 0.0 << 1.0 << none;
    QTest::newRow("purchase: plus up to 999") << purchase << "plus" << 5.0 << 0.0 << 998.0 << 0.0 << 999.0 << none;
    QTest::newRow("purchase: plus at 999")
        << purchase << "plus" << 5.0 << 0.0 << 999.0 << 0.0 << kUnchanged << pickExceeded;
    QTest::newRow("purchase: plus at a stock of 99000")
        << purchase << "plus" << 99000.0 << 0.0 << 2.0 << 0.0 << kUnchanged << totalExceeded;
    // Both limits are tested and both messages are given. The lists are compared in order, so the
    // one about the total must come first.
    QTest::newRow("purchase: plus with both limits reached")
        << purchase << "plus" << 99000.0 << 0.0 << 999.0 << 0.0 << kUnchanged << totalExceeded + pickExceeded;
    QTest::newRow("purchase: plus beyond the stock") << purchase << "plus" << 0.0 << 0.0 << 10.0 << 0.0 << 11.0 << none;
    QTest::newRow("purchase: minus beyond the stock") << purchase << "minus" << 0.0 << 0.0 << 2.3 << 0.0 << 1.3 << none;
    QTest::newRow("purchase: typed above the stock")
        << purchase << "type" << 5.0 << 0.0 << 1.0 << 120.0 << 120.0 << none;
    // Typing is not held to the 999 that stops plus. The stock of 5 is not added in either, or
    // 99005 would be over the bound.
    QTest::newRow("purchase: typed up to 99000")
        << purchase << "type" << 5.0 << 0.0 << 1.0 << 99000.0 << 99000.0 << none;
    // 1001 in the cart and 98000 typed make 99001, one above the 99000 that the row before still
    // allows. The message is an information here, not an error.
    QTest::newRow("purchase: typed above 99000 with the cart")
        << purchase << "type" << 5.0 << 1001.0 << 1.0 << 98000.0 << kUnchanged
        << QStringList{QStringLiteral("info: Total quantity can't exceed 99999")};
    // Unlike the sale types, a purchase drops a negative quantity without a message.
    QTest::newRow("purchase: typed negative is ignored")
        << purchase << "type" << 5.0 << 0.0 << 1.0 << -3.0 << kUnchanged << none;

    // With no order type, tap and plus ignore the stock but a typed quantity is still held to it.
    const auto catalogue = OrderType::none;
    QTest::newRow("catalogue: tap without stock") << catalogue << "tap" << 0.0 << 0.0 << 0.0 << 0.0 << 1.0 << none;
    QTest::newRow("catalogue: plus without stock") << catalogue << "plus" << 0.0 << 0.0 << 1.0 << 0.0 << 2.0 << none;
    QTest::newRow("catalogue: typed beyond the stock")
        << catalogue << "type" << 1.0 << 0.0 << 1.0 << 3.0 << kUnchanged << quantityNotAvailable;
}

void TestPickRules::steps()
{
    QFETCH(OrderType, type);
    QFETCH(QString, action);
    QFETCH(double, stock);
    QFETCH(double, inCart);
    QFETCH(double, picked);
    QFETCH(double, typed);
    QFETCH(double, result);
    // kept is not set here, so it has its default value. The rows that expect a shortage rely on
    // that default meaning that the stock counts.
    const PickRules::Stock held{.stock = stock, .inCart = inCart};
    PickRules::Step step;
    // The last branch takes any other word, so a misspelt action in a row would be run as typed.
    if (action == QLatin1String("tap"))
        step = PickRules::tap(type, held, picked);
    else if (action == QLatin1String("plus"))
        step = PickRules::increase(type, held, picked);
    else if (action == QLatin1String("minus"))
        step = PickRules::decrease(type, held, picked);
    else
        step = PickRules::typed(type, held, picked, typed);
    // An empty picked means that the caller leaves the pick alone, which differs from 0.0, where
    // the pick is taken back. On a failure the unexpected value is printed.
    if (result == kUnchanged)
        QVERIFY2(!step.picked, qPrintable(QString::number(step.picked.value_or(0))));
    else
        QCOMPARE(step.picked, std::optional<double>(result));
    // QTEST reads the expected list straight from the named column, so it needs no QFETCH.
    QTEST(textsOf(step.messages), "messages");
}

// There is no stock column because the product in this table has no figure at all, which is not
// the same as a stock of zero.
void TestPickRules::productWithoutStockFigureIsNeverShort_data()
{
    QTest::addColumn<OrderType>("type");
    QTest::addColumn<QString>("action"); // tap, plus or type
    QTest::addColumn<double>("inCart");
    QTest::addColumn<double>("picked");
    QTest::addColumn<double>("typed");
    QTest::addColumn<double>("result");
    QTest::addColumn<QStringList>("messages");
    // A dish made to order keeps no stock: it is sold whatever the cart holds.
    const QStringList none;
    QTest::newRow("sale: tap picks one") << OrderType::sale << "tap" << 0.0 << 0.0 << 0.0 << 1.0 << none;
    QTest::newRow("sale: tap with the cart holding some")
        << OrderType::sale << "tap" << 40.0 << 0.0 << 0.0 << 1.0 << none;
    QTest::newRow("sale: plus") << OrderType::sale << "plus" << 5.0 << 3.0 << 0.0 << 4.0 << none;
    // 5 in the cart and 50 typed would need a stock of 55 if one were kept.
    QTest::newRow("sale: typed") << OrderType::sale << "type" << 5.0 << 1.0 << 50.0 << 50.0 << none;
    // Estimates are included because plus and typing are the actions that a stock of zero would
    // stop for them.
    QTest::newRow("estimate: plus") << OrderType::estimate << "plus" << 0.0 << 1.0 << 0.0 << 2.0 << none;
    QTest::newRow("estimate: typed") << OrderType::estimate << "type" << 0.0 << 1.0 << 12.0 << 12.0 << none;
    QTest::newRow("purchase: tap") << OrderType::purchase << "tap" << 0.0 << 0.0 << 0.0 << 1.0 << none;
    // The purchase's own ceilings still hold.
    QTest::newRow("purchase: plus at its ceiling")
        << OrderType::purchase << "plus" << 0.0 << 999.0 << 0.0 << kUnchanged
        << QStringList{QStringLiteral("error: Total quantity can't exceed 999")};
}

void TestPickRules::productWithoutStockFigureIsNeverShort()
{
    QFETCH(OrderType, type);
    QFETCH(QString, action);
    QFETCH(double, inCart);
    QFETCH(double, picked);
    QFETCH(double, typed);
    QFETCH(double, result);
    // quantity is deliberately left unset: that is what makes stockOf() report a product whose
    // stock is not kept.
    Product dish;
    dish.id = QStringLiteral("dosa");
    QList<OrderItemInput> lines;
    // With nothing in the cart the list stays empty, so those rows also cover a product that has
    // no line.
    if (inCart > 0)
        lines.append(lineOf(QStringLiteral("dosa"), inCart));
    // Built through stockOf() and not by hand as in steps(), so the link from a missing quantity
    // to the unlimited pick is tested too.
    const PickRules::Stock held = PickRules::stockOf(dish, &lines);
    PickRules::Step step;
    if (action == QLatin1String("tap"))
        step = PickRules::tap(type, held, picked);
    else if (action == QLatin1String("plus"))
        step = PickRules::increase(type, held, picked);
    else
        step = PickRules::typed(type, held, picked, typed);
    if (result == kUnchanged)
        QVERIFY2(!step.picked, qPrintable(QString::number(step.picked.value_or(0))));
    else
        QCOMPARE(step.picked, std::optional<double>(result));
    QTEST(textsOf(step.messages), "messages");
}

// When a product has several lines the last one counts and they are not added up: "a" has 3 and
// then 1, and the answer is 1, not 4. A product with no line gives 0.
void TestPickRules::theCartsLastLineCounts()
{
    const QList<OrderItemInput> lines{lineOf(QStringLiteral("a"), 3), lineOf(QStringLiteral("b"), 2),
                                      lineOf(QStringLiteral("a"), 1)};
    QCOMPARE(PickRules::cartQuantity(lines, QStringLiteral("a")), 1.0);
    QCOMPARE(PickRules::cartQuantity(lines, QStringLiteral("b")), 2.0);
    QCOMPARE(PickRules::cartQuantity(lines, QStringLiteral("c")), 0.0);

    Product product;
    product.id = QStringLiteral("b");
    const PickRules::Stock withoutStock = PickRules::stockOf(product, &lines);
    QCOMPARE(withoutStock.inCart, 2.0);
    // A missing quantity and a quantity of 0 must stay apart. Without a figure the stock is not
    // kept and never runs short; with 0, set below, it is kept and there is none left.
    QVERIFY(!withoutStock.kept);
    product.quantity = 0;
    QCOMPARE(PickRules::stockOf(product, &lines).stock, 0.0);
    QVERIFY(PickRules::stockOf(product, &lines).kept);
    product.quantity = 7;
    // The list is passed as a pointer and may be null. The cart then counts as 0 and the stock of
    // 7 is still reported.
    QCOMPARE(PickRules::stockOf(product, nullptr).stock, 7.0);
    QCOMPARE(PickRules::stockOf(product, nullptr).inCart, 0.0);
}

QTEST_MAIN(TestPickRules)
#include "tst_pickrules.moc"
