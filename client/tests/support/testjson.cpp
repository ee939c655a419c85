/*
 * Turns JSON text in tests into the client's own JSON types and back, and runs a reader suite once
 * per source.
 */
#include "testjson.h"

#include "testservice.h"

namespace TestJson {

Json parse(const QString &text)
{
    const auto value = parseJson(text.toUtf8());
    if (!value)
        qFatal("test JSON does not parse: %s", qPrintable(text));
    return *value;
}

QString dumped(const Json &value)
{
    return QString::fromUtf8(dumpJson(value));
}

QByteArray bytes(const Json &value)
{
    return dumpJson(value);
}

Json bodyOf(const RecordedRequest &request)
{
    // A body that is itself the text null gives the same result as one that does not parse.
    return parseJson(request.body).value_or(Json());
}

JsonDocument document(const QString &text)
{
    auto parsed = JsonDocument::parse(text.toUtf8());
    if (!parsed)
        qFatal("test JSON does not parse: %s", qPrintable(text));
    return std::move(*parsed);
}

void addSources()
{
    QTest::addColumn<Source>("source");
    QTest::newRow("tree") << Source::Tree;
    QTest::newRow("document") << Source::Document;
}

Source currentSource()
{
    // Reads the global data row, so addSources() must have run in initTestCase_data().
    QFETCH_GLOBAL(Source, source);
    return source;
}

} // namespace TestJson
