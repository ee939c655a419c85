#pragma once

#include <functional>
#include <string>

#include <QByteArray>

#include "http/reply.h"

namespace svc {

class BodyWriter;

// Reads stored records one by one and hands each on as its compact text.
using RecordTexts = std::function<void(const std::function<void(QByteArray)> &each)>;

// Writes `[record,record,...]` while the records are read.
void writeRecordArray(BodyWriter &out, const RecordTexts &read);
// The reply {"<key>":[records]}: each record's stored text passed on as it is,
// written out while the records are read, so a long list is never built as
// values nor held whole.
Reply recordListReply(const std::string &key, RecordTexts read);
// The reply [records], the same way.
Reply recordArrayReply(RecordTexts read);

} // namespace svc
