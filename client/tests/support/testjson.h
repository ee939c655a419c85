#pragma once

#include <QByteArray>
#include <QString>

#include <QTest>

#include <simdjson.h>

#include "core/support/json.h"
#include "core/support/jsondocument.h"

struct RecordedRequest;

// JSON in tests: the wire text is what the service sees, so values are
// compared by it (key order and 2 against 2.0 included).
namespace TestJson {

// JSON written in the test itself; a text that does not parse ends the run.
Json parse(const QString &text);
// The value's wire text, as the client writes it.
QString dumped(const Json &value);
QByteArray bytes(const Json &value);
// A recorded request's body; null when it is not JSON.
Json bodyOf(const RecordedRequest &request);

// A reply body written in the test, as the readers of long lists get it; a
// text that does not parse ends the run.
JsonDocument document(const QString &text);

// The two ways a model reader meets a body: the wire tree of a value, and a
// reply's document read in place. A reader suite runs every test on both:
// its initTestCase_data() calls addSources().
enum class Source { Tree, Document };
void addSources();
Source currentSource();

// Reads `text` from the current source: with `fromTree` from the wire tree,
// with `fromElement` from a document.
template<typename FromTree, typename FromElement>
auto readAs(const QString &text, FromTree &&fromTree, FromElement &&fromElement)
{
    if (currentSource() == Source::Tree)
        return fromTree(parse(text));
    const JsonDocument body = document(text);
    return fromElement(body.root());
}

} // namespace TestJson

Q_DECLARE_METATYPE(TestJson::Source)

// Compares two JSON values by their wire text, which also shows both in a failure.
#define COMPARE_JSON(actual, expected) QCOMPARE(TestJson::dumped(actual), TestJson::dumped(expected))
