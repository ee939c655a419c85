/*
 * Holds two JSON readers, parseJson and JsonDocument::parse, against nlohmann's Json::parse as the
 * reference. A table of texts must be accepted or refused alike by all three, and accepted ones
 * must give the same values, compared as trees by sameTree or as text by dumpJson. The remaining
 * tests parse bodies of very different size in turn and check that earlier results stay intact and
 * later ones are not mixed with them.
 */
#include <QTest>

#include <cmath>
#include <cstring>
#include <string>

#include <simdjson.h>

#include "core/support/json.h"
#include "core/support/jsondocument.h"

namespace {

// The same tree down to each value's kind: 2 and 2.0 apart, unsigned and
// signed whole numbers apart, -0.0 apart from 0.0, keys in the same order.
bool sameTree(const Json &a, const Json &b)
{
    // The kinds are compared first because the library's own == converts between number kinds and
    // would call 2 and 2.0 equal.
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Json::value_t::object: {
        // The loop below watches only the left iterator for its end, so equal sizes are what keep
        // the right one in range.
        if (a.size() != b.size())
            return false;
        auto left = a.items().begin();
        auto right = b.items().begin();
        for (; left != a.items().end(); ++left, ++right) {
            if (left.key() != right.key() || !sameTree(left.value(), right.value()))
                return false;
        }
        return true;
    }
    case Json::value_t::array:
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!sameTree(a[i], b[i]))
                return false;
        }
        return a.size() == b.size();
    case Json::value_t::number_float: {
        const double x = a.get<double>();
        // Comparing bytes tells 0.0 from -0.0, which == does not. Two NaNs are let through
        // separately, since they may differ in bits and never compare equal.
        const double y = b.get<double>();
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): bit for bit, so that 0.0 and -0.0 differ
        return std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y));
    }
    default:
        return a == b;
    }
}

// Builds lists within lists: a depth of 3 gives [[[]]].
std::string nested(int depth)
{
    return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
}

} // namespace

class TestWireJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Whatever parser reads a body, it reads it as nlohmann's own parser does.
    void readsAsTheWireFormat_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("accepted");
        const auto row = [](const char *name, const std::string &text, bool accepted) {
            QTest::newRow(name) << QByteArray::fromStdString(text) << accepted;
        };
        row("whole number", "2", true);
        row("whole double", "2.0", true);
        row("negative whole", "-2", true);
        row("zero", "0", true);
        row("negative whole zero", "-0", true);
        row("negative zero in a list", "[1,-0,2]", true);
        row("negative zero double", "-0.0", true);
        row("exponent", "1E+2", true);
        // This is 2^64 - 1, the last value an unsigned 64-bit integer holds. The next row is one
        // higher and is still accepted, though it can then only be kept as a double.
        row("largest unsigned", "18446744073709551615", true);
        row("beyond unsigned", "18446744073709551616", true);
        // This is -2^63, the lowest signed 64-bit integer; one less, in the next row, no longer
        // fits and becomes a double.
        row("smallest signed", "-9223372036854775808", true);
        row("below signed", "-9223372036854775809", true);
        row("smallest denormal", "5e-324", true);
        row("largest double", "1.7976931348623157e308", true);
        // The text is well-formed, but its value overflows a double, and the reference refuses it
        // instead of yielding infinity.
        row("beyond double", "1e400", false);
        row("tenth", "0.1", true);
        row("key order kept", "{\"b\":1,\"a\":2,\"c\":{\"z\":1,\"y\":2.5}}", true);
        row("repeated key", "{\"a\":1,\"b\":2,\"a\":3}", true);
        row("escapes", "[\"\\u00e9\\n\\\"\\\\\\/\", \"\\ud83d\\ude00\", \"\\u0000x\"]", true);
        row("dates keep their dashes", "{\"createdAt\":\"2025-06-30T18:30:00.000Z\",\"n\":-0.5}", true);
        // The "-0" inside the batch text is not a number while the one after it is; this row and
        // the next three check that the two are never confused.
        row("text with a dash and zero", "{\"batch\":\"B-0\",\"q\":-0}", true);
        row("dash and zero only in a text", "{\"batch\":\"B-0\",\"q\":0}", true);
        // The text holds an escaped backslash and then an escaped quote, so its -0 is still inside
        // the quotes and only the second -0 is a number.
        row("negative zero after escaped quotes", "[\"x\\\\\\\"-0\", -0]", true);
        // Here the backslash before the closing quote is itself escaped, so the quote does end the
        // text and the -0 after it counts.
        row("negative zero after a backslash text", "[\"x\\\\\", -0]", true);
        row("top-level text", "\"x\"", true);
        row("top-level true", "true", true);
        row("top-level null", " null ", true);
        row("byte-order mark", "\xEF\xBB\xBF{}", true);
        row("deeply nested", nested(3000), true);
        row("lone high surrogate", "[\"\\ud800\"]", false);
        row("lone low surrogate", "[\"\\udc00\"]", false);
        row("raw control character", "[\"a\tb\"]", false);
        row("invalid UTF-8", "[\"\xff\"]", false);
        row("trailing text", "{} x", false);
        row("two documents", "{}{}", false);
        row("empty", "", false);
        row("blank", "  ", false);
        row("leading zero", "01", false);
        row("point without digits", "1.", false);
        row("plus sign", "+1", false);
        row("bare minus", "-", false);
        row("unclosed", "{\"a\":", false);
        row("trailing comma", "[1,]", false);
    }
    void readsAsTheWireFormat()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, accepted);
        // The last argument turns exceptions off, so a bad text gives a discarded value. The next
        // check holds the table's own expectation against the reference before either reader is
        // judged by it.
        const Json reference = Json::parse(text.cbegin(), text.cend(), nullptr, false);
        QCOMPARE(!reference.is_discarded(), accepted);
        const auto parsed = parseJson(text);
        QCOMPARE(parsed.has_value(), accepted);
        if (accepted) {
            QVERIFY(sameTree(*parsed, reference));
            QCOMPARE(dumpJson(*parsed), dumpJson(reference));
        }
        // The readers' document takes the same bodies and holds the same
        // values; only a whole -0 is the integer 0 there.
        const auto document = JsonDocument::parse(text);
        QCOMPARE(document.has_value(), accepted);
        if (accepted)
            QCOMPARE(dumpJson(toJsonTree(document->root())), dumpJson(reference));
    }

    // Documents read one after another, and kept side by side: each keeps its
    // own values however the parsers are handed on.
    void documentsLiveSideBySide()
    {
        Json list = Json::array();
        for (int i = 0; i < 3000; ++i)
            list.push_back({{"_id", std::to_string(i)}, {"price", i + 0.5}});
        const QByteArray large = dumpJson(Json{{"inventories", list}});
        auto first = JsonDocument::parse(large);
        auto second = JsonDocument::parse(QByteArrayLiteral("{\"message\":\"ok\"}"));
        QVERIFY(first && second);
        QCOMPARE(dumpJson(toJsonTree(first->root())), large);
        QCOMPARE(dumpJson(toJsonTree(second->root())), QByteArrayLiteral("{\"message\":\"ok\"}"));
        // Dropping the first document while the second is alive, then parsing a third, checks that
        // whatever the first gives up is not still in use by the second.
        first.reset();
        const auto third = JsonDocument::parse(QByteArrayLiteral("[1,2.0]"));
        QVERIFY(third);
        QCOMPARE(dumpJson(toJsonTree(second->root())), QByteArrayLiteral("{\"message\":\"ok\"}"));
        QCOMPARE(dumpJson(toJsonTree(third->root())), QByteArrayLiteral("[1,2.0]"));
        const JsonDocument copied = JsonDocument::fromJson(Json{{"b", 2.0}, {"a", -1}});
        // The keys stay in the order b, a, and 2.0 keeps its decimal, so the copy from a tree
        // changes neither.
        QCOMPARE(dumpJson(toJsonTree(copied.root())), QByteArrayLiteral("{\"b\":2.0,\"a\":-1}"));
    }

    // A reply as large as a catalogue page, and one after it: the parser's
    // buffers are kept from one body to the next without mixing them.
    void readsLargeRepliesInTurn()
    {
        Json list = Json::array();
        for (int i = 0; i < 2000; ++i) {
            // Each item mixes text, a fraction, an integer, a boolean and null, so sameTree
            // compares every one of these kinds over a long body.
            list.push_back({{"_id", std::to_string(i)},
                            {"name", "Item " + std::to_string(i)},
                            {"price", i + 0.5},
                            {"quantity", i},
                            {"available", i % 2 == 0},
                            {"image", nullptr}});
        }
        const QByteArray large = dumpJson(Json{{"inventories", list}});
        const auto first = parseJson(large);
        QVERIFY(first);
        QVERIFY(sameTree(*first, Json::parse(large.toStdString())));
        const auto small = parseJson(QByteArrayLiteral("{\"message\":\"ok\"}"));
        QVERIFY(small);
        QCOMPARE(dumpJson(*small), QByteArrayLiteral("{\"message\":\"ok\"}"));
        // The large body is read once more after the small one, so a buffer is tried both when it
        // holds more than needed and when it must take the full size again.
        QCOMPARE(dumpJson(*parseJson(large)), large);
    }
};

QTEST_GUILESS_MAIN(TestWireJson)
#include "tst_wirejson.moc"
