/*
 * Sends the service damaged variants of a corpus of working requests and has
 * FuzzShop::problemWith() judge each answer. The corpus is checked first: it must reach every
 * route, and its requests must pass the body rules, since changes to a request refused early would
 * test little. After that, members are dropped or nulled, bodies and raw bytes are mutated at
 * random from a fixed seed, and control characters are added to texts. Most of this is fed to the
 * service directly; the last test compares refusals with those of a real connection. The tests
 * share one shop, built in initTestCase().
 */
#include <functional>
#include <random>
#include <vector>

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "http/requestframe.h"
#include "http/router.h"

#include "fuzzshop.h"
#include "servicefixture.h"

using namespace svctest;

namespace {

// Fixed, so a failure is the same on every machine; bounded, so CI runs it in seconds.
constexpr std::uint32_t kSeed = 20261217;
constexpr int kBodyMutationsPerSeed = 40;
constexpr int kWireMutationsPerSeed = 40;
// Comparisons over a real connection for each seed request; the test stops looking for more once
// it has this many.
constexpr int kSocketChecksPerSeed = 3;

struct Split
{
    QByteArray head; // up to and without the blank line
    QByteArray body;
};

// Cuts at the first blank line, so one inside the body does no harm. "A\r\n\r\nB" has it at 1,
// giving the head "A" and the body from 5 on, "B". Without a blank line everything is head and the
// body is empty.
Split split(const QByteArray &request)
{
    const qsizetype at = request.indexOf("\r\n\r\n");
    if (at < 0)
        return {request, {}};
    return {request.left(at), request.mid(at + 4)};
}

// The head with its Content-Length set to the body's, so the body reaches the handler.
QByteArray withBody(QByteArray head, const QByteArray &body)
{
    // Matches from the line break before the header up to the next one, so the whole line goes and
    // its neighbours stay properly separated. Every such header is removed, in whatever case it is
    // written.
    static const QRegularExpression length(QStringLiteral("\r\nContent-Length: [^\r]*"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Latin-1 maps each byte to one character and back, so bytes that are not ASCII survive the
    // trip through QString.
    QString text = QString::fromLatin1(head);
    text.remove(length);
    head = text.toLatin1();
    // With Transfer-Encoding the body carries its own framing and no length is added. Otherwise a
    // body of 12 bytes gets "Content-Length: 12".
    if (!head.contains("Transfer-Encoding"))
        head += "\r\nContent-Length: " + QByteArray::number(body.size());
    return head + "\r\n\r\n" + body;
}

// nested(3, '[', ']') gives "[[[]]]".
QByteArray nested(int depth, char open, char close)
{
    return QByteArray(depth, open) + QByteArray(depth, close);
}

// Values that have broken services before: edges of every JSON kind and of
// every text rule.
std::vector<QByteArray> nastyValues()
{
    // Each entry is raw JSON text, so strings bring their own quotes, and some entries are
    // deliberately not valid JSON or UTF-8. The long integers sit on the edges of 64 bits:
    // 18446744073709551615 is the largest unsigned value and the next entry is one more. The last
    // entry is a list of 601 ones.
    return {"null",
            "true",
            "false",
            "0",
            "-0",
            "-0.0",
            "-1",
            "0.1",
            "2.5",
            "1e308",
            "-1e308",
            "1e-320",
            "1.7976931348623157e308",
            "9223372036854775807",
            "-9223372036854775808",
            "18446744073709551615",
            "18446744073709551616",
            "123456789012345678901234567890",
            "1000000.0001",
            "1000000000.5",
            "\"\"",
            "\" \"",
            "\"nan\"",
            "\"inf\"",
            "\"-inf\"",
            "\"1e999\"",
            "\"0x10\"",
            "\"-1\"",
            "\"1,000\"",
            "\"\\u0000\"",
            "\"\\u001f\"",
            "\"\\ud800\"",
            "\"\\udc00x\"",
            "\"\\u0967\\u0968\"",
            "\"%00\"",
            "\"%\"",
            "\"' OR 1=1 --\"",
            "\"2026-02-30\"",
            "\"2026-12-16 25:61:61\"",
            "\"9999-12-31T23:59:59.999999999+14:00\"",
            "\"" + QByteArray(5000, 'a') + "\"",
            "\"" + QByteArray(64, '9') + "\"",
            "\"feedfeedfeedfeedfeed0001\"",
            "\"\xff\xfe\"",
            "\"\xc3\x28\"",
            "\"\xe0\xa4\xb9\xe0\xa4\xbf\"",
            "{}",
            "[]",
            "[null]",
            "[{}]",
            "{\"\":null}",
            nested(31, '[', ']'),
            nested(33, '[', ']'),
            "[" + QByteArray(600, '1').replace("1", "1,") + "1]"};
}

// Draws every choice from one generator, so a seed fixes the whole series of mutations. Adding or
// removing a draw anywhere changes everything that follows it for that seed.
class Mutator
{
public:
    explicit Mutator(std::uint32_t seed)
        : m_random(seed)
    {}

    // A plain remainder, because the standard fixes the output of mt19937 but not that of its
    // distributions. A draw of 17 with n = 6 gives 5. For n of 0 or less the result is 0 and
    // nothing is drawn.
    int below(int n) { return n <= 0 ? 0 : int(m_random() % std::uint32_t(n)); }
    template<class T>
    const T &pick(const std::vector<T> &values)
    {
        // The list must not be empty, as index 0 is then read all the same. The reference points
        // into the list, so a result picked from a temporary has to be used or copied within the
        // same statement.
        return values[std::size_t(below(int(values.size())))];
    }

    // A request whose JSON body is changed in one place and whose length still
    // matches, so it is read whole and judged by the endpoint's body rules.
    QByteArray mutateBody(const QByteArray &request)
    {
        const Split parts = split(request);
        Json body = Json::parse(parts.body.constBegin(), parts.body.constEnd(), nullptr, false);
        // The parse above reports bad JSON as a discarded value instead of throwing. An empty or
        // non-JSON body has no members to change, and new text in a chunked body would no longer
        // fit its chunk sizes, so both are mutated as raw bytes.
        if (body.is_discarded() || parts.head.contains("Transfer-Encoding"))
            return mutateWire(request);
        std::vector<Json::json_pointer> places;
        // The body itself is among the places, with an empty pointer. Each value is equally likely
        // to be picked, however deep it sits.
        collect(body, Json::json_pointer(), places);
        const Json::json_pointer place = pick(places);
        // Kinds 3 to 5 go to the last branch, and so does any kind whose condition the picked
        // place does not meet, such as kind 0 on the whole body, which has no parent to be removed
        // from.
        const int kind = below(6);
        QByteArray text;
        if (kind == 0 && !place.empty()) {
            // Without the member or element.
            Json &parent = body[place.parent_pointer()];
            // The last part of a pointer is text: a key for an object, but an index that must be
            // turned into a number for a list.
            if (parent.is_object())
                parent.erase(place.back());
            else
                parent.erase(std::size_t(std::stoul(place.back())));
            text = QByteArray::fromStdString(body.dump());
        } else if (kind == 1 && body[place].is_array() && !body[place].empty()) {
            // A list grown past what a till sends.
            const Json element = body[place][0];
            // The first element is repeated: a list of 3 with 50 copies ends up with 53 elements.
            for (int i = 0, copies = pick(std::vector<int>{2, 50, 501, 1200}); i < copies; ++i)
                body[place].push_back(element);
            text = QByteArray::fromStdString(body.dump());
        } else if (kind == 2 && body[place].is_object()) {
            // An unknown or doubled member.
            text = QByteArray::fromStdString(body.dump());
            // The search starts at a random offset, so the brace found may belong to another
            // object than the picked one. In {"a":{}} an offset of 3 finds the inner brace at 5;
            // as that object is empty, the inserted text leaves a trailing comma and the JSON is
            // malformed. With no brace after the offset the text goes out unchanged.
            const qsizetype brace = text.indexOf('{', below(int(text.size())));
            if (brace >= 0)
                text.insert(brace + 1,
                            below(2) ? QByteArray("\"__proto__\":1,") : QByteArray("\"name\":\"x\",\"name\":7,"));
        } else {
            // Another value in its place, written in as text so bytes that are not
            // UTF-8 reach the service as they are.
            const QByteArray marker = "\"\x01marker\x01\"";
            body[place] = "\x01marker\x01";
            text = QByteArray::fromStdString(body.dump());
            text.replace(marker, pick(nastyValues()));
        }
        // The length is worked out again from the new text.
        return withBody(parts.head, text);
    }

    // A request changed anywhere, framing included; its length may no longer match.
    QByteArray mutateWire(QByteArray request)
    {
        static const std::vector<QByteArray> headers{"Content-Length: -1",
                                                     "Content-Length: 18446744073709551616",
                                                     "Content-Length: 1, 2",
                                                     "Content-Length: 99999999",
                                                     "Transfer-Encoding: chunked",
                                                     "Transfer-Encoding: gzip, chunked",
                                                     "Transfer-Encoding: identity",
                                                     "Cookie: token=%00",
                                                     "Cookie: ;;;=;token",
                                                     "Cookie: token=\"\"",
                                                     "Cookie: token=" + QByteArray(8000, 'f'),
                                                     "X-Ordering-Key: \xff",
                                                     "Expect: 100-continue",
                                                     "Content-Type: multipart/form-data; boundary=",
                                                     "Content-Type: multipart/form-data; boundary=\"a\"",
                                                     " folded-line",
                                                     "Host:",
                                                     "Connection: close",
                                                     ": empty-name",
                                                     "Bad Header: x"};
        static const std::vector<QByteArray> targets{
            "/api/v1/inventory/me?page=-1&limit=99999999999",
            "/api/v1/inventory/me?page=1e3&limit=0",
            "/api/v1/inventory/me?keyword=%&page=1",
            "/api/v1/inventory/me?keyword=%25%5F%5C&page=2&limit=20",
            "/api/v1/inventory/%zz",
            "/api/v1/inventory/%00",
            "/api/v1/kot/%2F..%2F",
            "/api/v1/../api/v1/me",
            "/api/v1/inventory/" + QByteArray(4000, 'a'),
            "/api/v1/party/search?keyword=" + QByteArray(3000, '%'),
            "/api/v1/inventory/feedfeedfeedfeedfeed0005/expiring/-5",
            "/api/v1/inventory/feedfeedfeedfeedfeed0005/expiring/99999999999999999999",
            "*",
            "http://x/api/v1/me",
            "/api/v1/salesOrder/%E0%A5%A7",
            "/api/v1/estimate/1e2",
            "/api/v1/inventory/barcode/%00",
            "/api/v1/kot/2026%01",
            "/api/v1/qrOrder/accept/%1F",
            "/api/v1/myorders/rejectall/%7F",
            "/api/v1/inventory/me?keyword=%00&page=1",
            "/api/v1/party/search?searchQuery=a%0Ab"};
        // One to three changes on top of each other, so a later one may hit what an earlier one
        // put in. The loop ends early when nothing is left, as there is no position to draw in an
        // empty request.
        const int rounds = 1 + below(3);
        for (int round = 0; round < rounds && !request.isEmpty(); ++round) {
            const int at = below(int(request.size()));
            switch (below(9)) {
            case 0:
                // Flips a single bit: bit 5 turns 'G' (0x47) into 'g' (0x67).
                request[at] = char(request[at] ^ char(1 << below(8)));
                break;
            case 1:
                request.insert(at, char(below(256)));
                break;
            case 2:
                // Takes out 1 to 16 bytes, or fewer when the end of the request comes first.
                request.remove(at, 1 + below(16));
                break;
            case 3:
                // Copies a stretch of up to 64 bytes from one place of the request to another,
                // which can double a header or part of the body.
                request.insert(at, request.mid(below(int(request.size())), 1 + below(64)));
                break;
            case 4:
                // A cut inside the body leaves fewer bytes than the head announces; a cut at 0
                // leaves nothing and ends the rounds.
                request.truncate(at);
                break;
            case 5: {
                const qsizetype line = request.indexOf("\r\n");
                // Goes in right after the request line, ahead of the seed's own headers, so a
                // second Content-Length or Cookie stands before the original one.
                if (line > 0)
                    request.insert(line + 2, pick(headers) + "\r\n");
                break;
            }
            case 6: {
                const qsizetype space = request.indexOf(' ');
                const qsizetype end = request.indexOf(' ', space + 1);
                // Replaces what lies between the first two spaces, the target of the request line.
                // The check also covers a missing space, for which indexOf() gives -1.
                if (space > 0 && end > space)
                    request.replace(space + 1, end - space - 1, pick(targets));
                break;
            }
            case 7: {
                const qsizetype space = request.indexOf(' ');
                if (space > 0)
                    request.replace(0, space,
                                    pick(std::vector<QByteArray>{"GET", "PUT", "DELETE", "PATCH", "get", "OPTIONS",
                                                                 "CONNECT", "G\x00T"}));
                break;
            }
            default: {
                // Bytes of a kind a parser must stop at.
                const QByteArray special = pick(std::vector<QByteArray>{"\r\n", "\n", "\r", QByteArray(1, '\0'),
                                                                        "\r\n\r\n", ":", "%", "\xc0\x80", "\t"});
                // A blank line landing in the head ends it early, and the remaining headers are
                // then read as body.
                request.insert(at, special);
                break;
            }
            }
        }
        return request;
    }

private:
    // Lists a value before its members, depth first. {"a":[1,2]} gives the empty pointer, /a, /a/0
    // and /a/1.
    static void collect(const Json &value, const Json::json_pointer &at, std::vector<Json::json_pointer> &places)
    {
        places.push_back(at);
        if (value.is_object()) {
            for (const auto &[key, member] : value.items())
                collect(member, at / key, places);
        } else if (value.is_array()) {
            for (std::size_t i = 0; i < value.size(); ++i)
                collect(value[i], at / i, places);
        }
    }

    std::mt19937 m_random;
};

// The same condition by which mutateBody() decides whether it can work on the JSON; an empty body
// does not count as JSON.
bool hasJsonBody(const QByteArray &request)
{
    const Split parts = split(request);
    return !parts.head.contains("Transfer-Encoding")
        && !Json::parse(parts.body.constBegin(), parts.body.constEnd(), nullptr, false).is_discarded();
}

std::uint32_t seedOf(const QString &name, int salt)
{
    // The hash gets a fixed seed of 0, so a name leads to the same series from run to run. The
    // salt keeps tests on the same request apart: 1, 2 and 3 mix in 7919, 15838 and 23757.
    return kSeed ^ std::uint32_t(qHash(name, 0)) ^ std::uint32_t(salt * 7919);
}

// The control characters every text of a request is tried with: NUL, which cuts
// a C string short, and others that no name or id holds.
const std::vector<QByteArray> kControlEscapes{"\\u0000", "\\u0001", "\\u001f", "\\u007f"};
// The same four characters in the same order, spelled for a path or a query.
const std::vector<QByteArray> kControlPercents{"%00", "%01", "%1F", "%7F"};

// The request with a control character added to one text: each string of its
// JSON body, each segment of its path below "/api/v1" and each query value,
// one at a time, in turn with each control character.
std::vector<QByteArray> withControlCharacters(const QByteArray &request)
{
    std::vector<QByteArray> changed;
    const Split parts = split(request);
    const qsizetype lineEnd = parts.head.indexOf("\r\n");
    const QByteArray line = parts.head.left(lineEnd);
    const QList<QByteArray> words = line.split(' ');
    if (words.size() == 3) {
        const qsizetype mark = words[1].indexOf('?');
        const QByteArray path = mark < 0 ? words[1] : words[1].left(mark);
        const QByteArray query = mark < 0 ? QByteArray() : words[1].mid(mark + 1);
        // Puts the request together again with another target. The rest of the head begins with
        // its own line break, while the blank line was dropped by split() and has to be added
        // back. The body is untouched, so its length still holds.
        const auto withTarget = [&](const QByteArray &target) -> QByteArray {
            return words[0] + ' ' + target + ' ' + words[2] + parts.head.mid(lineEnd) + "\r\n\r\n" + parts.body;
        };
        QList<QByteArray> segments = path.split('/');
        // "/api/v1/kot/5" splits into "", "api", "v1", "kot" and "5", so index 3 is the first
        // segment below the prefix. Its two segments with four characters each make eight
        // requests.
        for (qsizetype i = 3; i < segments.size(); ++i) {
            for (const QByteArray &control : kControlPercents) {
                QList<QByteArray> each = segments;
                each[i] += control;
                changed.push_back(withTarget(each.join('/') + (mark < 0 ? QByteArray() : '?' + query)));
            }
        }
        // Splitting an empty query would give one empty item, hence the check.
        const QList<QByteArray> items = query.isEmpty() ? QList<QByteArray>() : query.split('&');
        for (qsizetype i = 0; i < items.size(); ++i) {
            for (const QByteArray &control : kControlPercents) {
                QList<QByteArray> each = items;
                // Added to the end of the item, so "page=1" becomes "page=1%00" and the character
                // falls in the value.
                each[i] += control;
                changed.push_back(withTarget(path + '?' + each.join('&')));
            }
        }
    }
    // The changed targets are kept, but a chunked body is left alone, as its chunk sizes would no
    // longer fit.
    if (parts.head.contains("Transfer-Encoding"))
        return changed;
    const Json body = Json::parse(parts.body.constBegin(), parts.body.constEnd(), nullptr, false);
    if (body.is_discarded())
        return changed;
    // Flattening gives one entry for each leaf, with its pointer as the key, so strings at any
    // depth are reached in a single loop.
    const Json flat = body.flatten();
    for (const auto &[pointer, value] : flat.items()) {
        if (!value.is_string())
            continue;
        for (const QByteArray &control : kControlEscapes) {
            Json each = body;
            const QByteArray marker = "\x01marker\x01";
            each[Json::json_pointer(pointer)] = value.get<std::string>() + marker.toStdString();
            QByteArray text = QByteArray::fromStdString(each.dump());
            text.replace("\\u0001marker\\u0001", control);
            changed.push_back(withBody(parts.head, text));
        }
    }
    return changed;
}

// Percent-encodes control bytes and bytes that are not ASCII, so a failing request can be read
// from the test log on one line. Only the first 1500 bytes are shown.
QString shown(const QByteArray &request)
{
    QByteArray text = request.left(1500);
    return QString::fromLatin1(text.toPercentEncoding(" {}[]\":,/?=&;-_.@"));
}

} // namespace

// Request bytes mutated from real requests of every endpoint, fed to the service
// the way a connection hands them over: it answers each with a status and a
// JSON reply, never an internal error or a crash.
class TestFuzzRequests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void corpusCoversEveryRoute();
    void seedsAreTakenAsValid_data();
    void seedsAreTakenAsValid();
    void everyMemberLeftOutOrNullIsAnsweredSoundly_data();
    void everyMemberLeftOutOrNullIsAnsweredSoundly();
    void mutatedBodiesAreAnsweredSoundly_data();
    void mutatedBodiesAreAnsweredSoundly();
    void mutatedWireBytesAreAnsweredSoundly_data();
    void mutatedWireBytesAreAnsweredSoundly();
    void controlCharactersInEveryTextAreAnsweredSoundly_data();
    void controlCharactersInEveryTextAreAnsweredSoundly();
    void connectionsRefuseAsTheFrameReaderDoes_data();
    void connectionsRefuseAsTheFrameReaderDoes();
    void cleanupTestCase();

private:
    // One row a seed request; with `jsonBodiesOnly`, of those with a JSON body.
    void addSeedRows(bool jsonBodiesOnly = false);
    // Runs `count` mutations of the row's seed through the service.
    void runMutations(const std::function<QByteArray(Mutator &, const QByteArray &)> &mutate, int count, int salt);

    // Built before the first test and released after the last; the tests in between all use this
    // one.
    std::unique_ptr<FuzzShop> m_shop;
    QList<QPair<QString, QByteArray>> m_corpus;
};

void TestFuzzRequests::initTestCase()
{
    m_shop = std::make_unique<FuzzShop>();
    QVERIFY(m_shop->isReady());
    m_corpus = fuzzCorpus();
    // A failure here stops the whole run. Without it, a corpus that came back almost empty would
    // leave the data-driven tests with hardly any rows and nothing to report.
    QVERIFY(m_corpus.size() > 40);
}

void TestFuzzRequests::cleanupTestCase()
{
    m_shop.reset();
}

// Checks both directions: a seed that matches no route fails, and so does a registered route that
// no seed reaches. A new endpoint therefore needs a request in the corpus.
void TestFuzzRequests::corpusCoversEveryRoute()
{
    QSet<QString> covered;
    const svc::Router &router = m_shop->fixture().service().router();
    for (const auto &[name, request] : m_corpus) {
        const QByteArray line = request.left(request.indexOf("\r\n"));
        const QList<QByteArray> parts = line.split(' ');
        QCOMPARE(parts.size(), 3);
        QByteArray path = parts[1].left(parts[1].indexOf('?') < 0 ? parts[1].size() : parts[1].indexOf('?'));
        QVERIFY2(path.startsWith("/api/v1/"), qPrintable(name));
        // "/api/v1" is 7 characters long, so the slash after it is kept: "/api/v1/kot/5" is
        // matched as "/kot/5".
        const auto match = router.match(parts[0], svc::Router::decodedSegments(path.mid(7)));
        QVERIFY2(match, qPrintable(name + QStringLiteral(" names no route")));
        // Keyed by the route's pattern, not the actual path, so it can be compared with the
        // router's own list below.
        covered.insert(QString::fromLatin1(parts[0]) + QLatin1Char(' ') + match->route->pattern);
    }
    for (const svc::Router::RouteInfo &route : router.routes()) {
        const QString key = QString::fromLatin1(route.method) + QLatin1Char(' ') + route.pattern;
        QVERIFY2(covered.contains(key), qPrintable(QStringLiteral("no seed request for ") + key));
    }
}

void TestFuzzRequests::addSeedRows(bool jsonBodiesOnly)
{
    // The row's name is also a column, because the tests that mutate derive their random seed from
    // it.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("request");
    for (const auto &[name, request] : fuzzCorpus()) {
        if (!jsonBodiesOnly || hasJsonBody(request))
            QTest::newRow(qPrintable(name)) << name << request;
    }
}

void TestFuzzRequests::seedsAreTakenAsValid_data()
{
    addSeedRows();
}

// A seed that the service took for malformed or unsigned would leave the body
// rules behind it unreached. Refusals for the shop's state (a wrong PIN) are
// fine; those of a body rule name the key first.
void TestFuzzRequests::seedsAreTakenAsValid()
{
    QFETCH(QByteArray, request);
    const FuzzShop::Outcome outcome = m_shop->feed(request);
    QVERIFY(outcome.complete);
    const auto problem = FuzzShop::problemWith(outcome);
    QVERIFY2(!problem,
             qPrintable(problem.value_or(QString()) + QStringLiteral(": ") + QString::fromUtf8(outcome.body)));
    const Json reply = Json::parse(outcome.body.toStdString());
    const bool bodyRefused = outcome.status == 400 && jsonString(reply["message"]).startsWith(QLatin1Char('"'));
    // Apart from body rules, a seed must not be turned away as unsigned (401), too large (413) or
    // with too large headers (431): each of these would stop it before the endpoint's own checks.
    QVERIFY2(!bodyRefused && outcome.status != 401 && outcome.status != 413 && outcome.status != 431,
             qPrintable(QString::number(outcome.status) + QLatin1Char(' ') + QString::fromUtf8(outcome.body)));
}

void TestFuzzRequests::runMutations(const std::function<QByteArray(Mutator &, const QByteArray &)> &mutate, int count,
                                    int salt)
{
    QFETCH(QString, name);
    QFETCH(QByteArray, request);
    // A new generator for each row, so a row gives the same mutations whether it runs alone or
    // with all the others.
    Mutator mutator(seedOf(name, salt));
    for (int i = 0; i < count; ++i) {
        const QByteArray mutated = mutate(mutator, request);
        // Whether the outcome is complete is not checked here, unlike for the seeds: a mutated
        // request may well end before the length it announces.
        const FuzzShop::Outcome outcome = m_shop->feed(mutated);
        const auto problem = FuzzShop::problemWith(outcome);
        // On failure this returns from the helper only, so a caller must not count on success in
        // anything it does afterwards. The number in the message counts from 0; reaching that
        // mutation again means generating those before it too.
        QVERIFY2(!problem,
                 qPrintable(
                     QStringLiteral("mutation %1: %2 (%3) for\n%4")
                         .arg(i)
                         .arg(problem.value_or(QString()), QString::fromUtf8(outcome.body.left(300)), shown(mutated))));
    }
}

void TestFuzzRequests::everyMemberLeftOutOrNullIsAnsweredSoundly_data()
{
    addSeedRows(true);
}

// Each member of a body, at every depth, left out and sent as null: what a till
// of another version might send.
void TestFuzzRequests::everyMemberLeftOutOrNullIsAnsweredSoundly()
{
    QFETCH(QByteArray, request);
    const Split parts = split(request);
    // May throw on bad JSON, which is why the rows are limited to requests with a JSON body.
    const Json body = Json::parse(parts.body.constBegin(), parts.body.constEnd());
    const Json flat = body.flatten();
    QSet<QString> places;
    // The leaf /items/0/price contributes itself, /items/0 and /items. The whole body, with its
    // empty pointer, is left out, and the set drops parents that several leaves share.
    for (const auto &[pointer, value] : flat.items()) {
        // Every member on the way to a leaf, each once.
        for (Json::json_pointer at(pointer); !at.empty(); at = at.parent_pointer())
            places.insert(QString::fromStdString(at.to_string()));
    }
    for (const QString &place : places) {
        const Json::json_pointer at(place.toStdString());
        Json withoutIt = body;
        Json &parent = withoutIt[at.parent_pointer()];
        // Taking an element out of a list moves the later ones down; for an object the key simply
        // disappears.
        if (parent.is_object())
            parent.erase(at.back());
        else
            parent.erase(std::size_t(std::stoul(at.back())));
        Json asNull = body;
        asNull[at] = nullptr;
        // Both variants start from the untouched body, so a request differs from the seed in one
        // place only.
        for (const Json &changed : {withoutIt, asNull}) {
            const QByteArray mutated = withBody(parts.head, QByteArray::fromStdString(changed.dump()));
            const FuzzShop::Outcome outcome = m_shop->feed(mutated);
            const auto problem = FuzzShop::problemWith(outcome);
            QVERIFY2(!problem,
                     qPrintable(problem.value_or(QString()) + QStringLiteral(" (")
                                + QString::fromUtf8(outcome.body.left(300)) + QStringLiteral(") for\n")
                                + shown(mutated)));
        }
    }
}

void TestFuzzRequests::mutatedBodiesAreAnsweredSoundly_data()
{
    addSeedRows();
}

void TestFuzzRequests::mutatedBodiesAreAnsweredSoundly()
{
    runMutations([](Mutator &m, const QByteArray &seed) { return m.mutateBody(seed); }, kBodyMutationsPerSeed, 1);
}

void TestFuzzRequests::mutatedWireBytesAreAnsweredSoundly_data()
{
    addSeedRows();
}

void TestFuzzRequests::mutatedWireBytesAreAnsweredSoundly()
{
    runMutations([](Mutator &m, const QByteArray &seed) { return m.mutateWire(seed); }, kWireMutationsPerSeed, 2);
}

void TestFuzzRequests::controlCharactersInEveryTextAreAnsweredSoundly_data()
{
    addSeedRows();
}

// NUL and other control characters in each text a request carries, path, query
// and body alike: on every database each is answered, never with an internal error.
void TestFuzzRequests::controlCharactersInEveryTextAreAnsweredSoundly()
{
    QFETCH(QByteArray, request);
    const std::vector<QByteArray> changed = withControlCharacters(request);
    // Guards against a test that passes because nothing was generated: no variants are accepted
    // only for a request that does not contain the API prefix.
    QVERIFY(!changed.empty() || !request.contains("/api/v1/"));
    for (const QByteArray &mutated : changed) {
        const FuzzShop::Outcome outcome = m_shop->feed(mutated);
        const auto problem = FuzzShop::problemWith(outcome);
        QVERIFY2(!problem,
                 qPrintable(problem.value_or(QString()) + QStringLiteral(" (")
                            + QString::fromUtf8(outcome.body.left(300)) + QStringLiteral(") for\n") + shown(mutated)));
    }
}

void TestFuzzRequests::connectionsRefuseAsTheFrameReaderDoes_data()
{
    addSeedRows();
}

// The frame reader the fuzzing goes through is the one the connections use: a
// request it refuses gets the same refusal over a real connection.
void TestFuzzRequests::connectionsRefuseAsTheFrameReaderDoes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, request);
    // Its own salt, so these are other mutations than those of the wire test.
    Mutator mutator(seedOf(name, 3));
    int compared = 0;
    // Up to 200 mutations are tried to find the wanted number of comparisons; a row that yields
    // fewer still passes.
    for (int i = 0; i < 200 && compared < kSocketChecksPerSeed; ++i) {
        const QByteArray mutated = m_shop->withShopValues(mutator.mutateWire(request));
        // A server may send an interim 100 reply to such a request, which would be read from the
        // socket in place of the final status.
        if (mutated.contains("100-continue"))
            continue;
        const auto framed = m_shop->fixture().service().answerBytes(mutated);
        // Every answer given is judged, also those that are not compared over the socket below.
        if (framed) {
            const auto problem = FuzzShop::problemWith({true, framed->status, framed->body});
            QVERIFY2(!problem, qPrintable(problem.value_or(QString()) + QStringLiteral(" for\n") + shown(mutated)));
        }
        // No answer means the bytes do not make a whole request yet. Of the answers, only those
        // that close the connection go on to the comparison.
        if (!framed || !framed->close)
            continue;
        ++compared;
        const HttpResult overSocket = parseRawReply(m_shop->fixture().rawExchange(mutated));
        QVERIFY2(overSocket.status == framed->status,
                 qPrintable(QStringLiteral("socket %1, frame reader %2 for\n%3")
                                .arg(overSocket.status)
                                .arg(framed->status)
                                .arg(shown(mutated))));
        // The same status could come from different rules, so the message has to agree as well.
        QCOMPARE(overSocket.message(), jsonString(Json::parse(framed->body.toStdString())["message"]));
    }
}

QTEST_GUILESS_MAIN(TestFuzzRequests)
#include "tst_fuzzrequests.moc"
