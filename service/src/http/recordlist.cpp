/*
 * Streams stored records as a JSON array, bare or as an object's only member. The replies own
 * their reader, because it runs only when streamBody is called.
 */
#include "http/recordlist.h"

#include "http/bodywriter.h"

namespace svc {

void writeRecordArray(BodyWriter &out, const RecordTexts &read)
{
    out.write('[');
    bool first = true;
    read([&out, &first](const QByteArray &text) {
        if (!first)
            out.write(',');
        first = false;
        out.write(text);
    });
    out.write(']');
}

Reply recordListReply(const std::string &key, RecordTexts read)
{
    Reply reply;
    // Written as a JSON value, so a quote in the key is escaped: `a"b` gives `{"a\"b":`.
    const QByteArray opening = "{" + toWire(Json(key)) + ":";
    reply.streamBody = [opening, read = std::move(read)](BodyWriter &out) {
        out.write(opening);
        writeRecordArray(out, read);
        out.write('}');
    };
    return reply;
}

Reply recordArrayReply(RecordTexts read)
{
    Reply reply;
    reply.streamBody = [read = std::move(read)](BodyWriter &out) { writeRecordArray(out, read); };
    return reply;
}

} // namespace svc
