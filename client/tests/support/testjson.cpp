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
    return parseJson(request.body).value_or(Json());
}

} // namespace TestJson
