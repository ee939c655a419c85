#pragma once

#include <QByteArray>

namespace svc {

// A record's revision as an ETag: the whole number in quotes ("3").
QByteArray revisionTag(qint64 revision);

// Whether an If-Match header lets a store go ahead over `revision`: "*", or a
// list of tags holding the revision's own. A weak or malformed tag never matches.
bool ifMatchAllows(const QByteArray &ifMatch, qint64 revision);

} // namespace svc
