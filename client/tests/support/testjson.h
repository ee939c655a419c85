#pragma once

#include <QByteArray>
#include <QString>

#include <QTest>

#include "core/support/json.h"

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

} // namespace TestJson

// Compares two JSON values by their wire text, which also shows both in a failure.
#define COMPARE_JSON(actual, expected) QCOMPARE(TestJson::dumped(actual), TestJson::dumped(expected))
