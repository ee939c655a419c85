/*
 * Splits a multipart/form-data body held in memory into its parts. The boundary comes from the
 * Content-Type; the parser then walks from delimiter to delimiter, and each stretch between two
 * becomes a FormPart by way of readHeaders and makePart. The same parameter reader serves the
 * boundary and a part's name and file name. Bad input ends the whole parse with BadRequest, so no
 * partly filled form is returned.
 */
#include "http/multipart.h"

#include "http/httperror.h"

namespace svc {

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

qsizetype skipSpaces(const QByteArray &text, qsizetype pos)
{
    while (pos < text.size() && isSpace(text.at(pos)))
        ++pos;
    return pos;
}

[[noreturn]] void malformed(const QString &what)
{
    throw BadRequest(QStringLiteral("Malformed multipart form: ") + what);
}

QByteArray mediaType(const QByteArray &value)
{
    const qsizetype semicolon = value.indexOf(';');
    return (semicolon < 0 ? value : value.left(semicolon)).trimmed().toLower();
}

struct PartHeaders
{
    QByteArray disposition;
    QByteArray contentType;
};

PartHeaders readHeaders(const QByteArray &block)
{
    PartHeaders headers;
    if (block.isEmpty())
        return headers;
    for (const QByteArray &line : block.split('\n')) {
        // Splitting at the line feed leaves a carriage return on each line but the last, whose
        // line end is not in the block.
        const QByteArray trimmed = line.endsWith('\r') ? line.chopped(1) : line;
        const qsizetype colon = trimmed.indexOf(':');
        // Refuses a line without a colon as well as one that starts with it.
        if (colon <= 0)
            malformed(QStringLiteral("a part header has no name"));
        const QByteArray name = trimmed.left(colon).trimmed().toLower();
        const QByteArray value = trimmed.mid(colon + 1).trimmed();
        // Other headers are ignored, and of a repeated one the last counts.
        if (name == "content-disposition")
            headers.disposition = value;
        else if (name == "content-type")
            headers.contentType = value;
    }
    return headers;
}

FormPart makePart(const PartHeaders &headers, QByteArray data)
{
    // A part without a Content-Disposition has an empty value here and is refused too.
    if (mediaType(headers.disposition) != "form-data")
        malformed(QStringLiteral("a part is not form-data"));
    const QByteArray name = headerParameter(headers.disposition, "name");
    if (name.isEmpty())
        malformed(QStringLiteral("a part has no name"));
    FormPart part;
    part.name = QString::fromUtf8(name);
    const QByteArray fileName = headerParameter(headers.disposition, "filename");
    // Null means no such parameter. `filename=""` gives an empty but non-null value, so the part
    // still counts as a file field.
    if (!fileName.isNull())
        part.fileName = QString::fromUtf8(fileName);
    part.contentType = headers.contentType;
    part.data = std::move(data);
    return part;
}

} // namespace

QByteArray headerParameter(const QByteArray &value, const QByteArray &name)
{
    qsizetype pos = value.indexOf(';');
    if (pos < 0)
        return {};
    // Each round starts with `pos` on a semicolon. In `form-data; name="x"` that is 9, the key
    // runs from 11 to the equals sign at 15, and the quoted text starts at 17.
    while (pos < value.size()) {
        pos = skipSpaces(value, pos + 1); // past ';'
        qsizetype end = pos;
        while (end < value.size() && value.at(end) != '=' && value.at(end) != ';')
            ++end;
        const QByteArray key = value.mid(pos, end - pos).trimmed();
        pos = end;
        QByteArray parameter;
        if (pos < value.size() && value.at(pos) == '=') {
            pos = skipSpaces(value, pos + 1);
            if (pos < value.size() && value.at(pos) == '"') {
                // Quoted text: a backslash takes the next character literally.
                ++pos;
                bool closed = false;
                // Semicolons inside the quotes are taken as text, so `filename="a;b.txt"` stays
                // whole.
                while (pos < value.size()) {
                    const char c = value.at(pos++);
                    if (c == '"') {
                        closed = true;
                        break;
                    }
                    if (c == '\\' && pos < value.size())
                        parameter.append(value.at(pos++));
                    else
                        parameter.append(c);
                }
                // Without a closing quote the next parameter cannot be found, so the search ends
                // even if this was not the one asked for.
                if (!closed)
                    return {};
                while (pos < value.size() && value.at(pos) != ';')
                    ++pos;
            } else {
                end = pos;
                while (end < value.size() && value.at(end) != ';')
                    ++end;
                parameter = value.mid(pos, end - pos).trimmed();
                pos = end;
            }
        }
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return parameter.isNull() ? QByteArray("") : parameter;
    }
    return {};
}

MultipartForm MultipartForm::parse(const QByteArray &contentType, const QByteArray &body)
{
    if (mediaType(contentType) != "multipart/form-data")
        throw BadRequest(QStringLiteral("Content-Type must be multipart/form-data"));
    const QByteArray boundary = headerParameter(contentType, "boundary");
    if (boundary.isEmpty() || boundary.size() > 70)
        malformed(QStringLiteral("the Content-Type has no valid boundary"));

    const QByteArray delimiter = "--" + boundary;
    // The line end before a boundary belongs to the delimiter, not to the part's data.
    const QByteArray innerDelimiter = kLineEnd + delimiter;
    qsizetype pos = 0;
    if (!body.startsWith(delimiter)) {
        const qsizetype first = body.indexOf(innerDelimiter);
        if (first < 0)
            malformed(QStringLiteral("the boundary does not occur in the body"));
        pos = first + kLineEnd.size(); // a preamble before the first part is ignored
    }

    MultipartForm form;
    // At the top of each round `pos` is at the first dash of a delimiter. With boundary `b`, a
    // 40-byte header line and the data `hi`, it goes from 0 to 5 for the headers; the data starts
    // at 49, the next delimiter's line end is at 51, and the next round starts at 53.
    while (true) {
        pos += delimiter.size();
        // The closing delimiter; whatever follows it is ignored.
        if (body.mid(pos, 2) == "--")
            return form;
        pos = skipSpaces(body, pos);
        if (body.mid(pos, 2) != kLineEnd)
            malformed(QStringLiteral("a boundary line does not end the line"));
        pos += kLineEnd.size();
        // Checked after the closing delimiter, so exactly kMaxParts parts are still accepted.
        if (form.m_parts.size() >= kMaxParts)
            malformed(QStringLiteral("more than %1 parts").arg(kMaxParts));

        qsizetype contentStart = 0;
        QByteArray headerBlock;
        // An empty line right after the boundary means no headers, which makePart then refuses.
        if (body.mid(pos, 2) == kLineEnd) {
            contentStart = pos + kLineEnd.size();
        } else {
            const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
            if (headerEnd < 0 || headerEnd - pos > kMaxHeaderBytes)
                malformed(QStringLiteral("a part's headers do not end"));
            headerBlock = body.mid(pos, headerEnd - pos);
            contentStart = headerEnd + 4;
        }
        const qsizetype next = body.indexOf(innerDelimiter, contentStart);
        if (next < 0)
            malformed(QStringLiteral("the closing boundary is missing"));
        form.m_parts.append(makePart(readHeaders(headerBlock), body.mid(contentStart, next - contentStart)));
        pos = next + kLineEnd.size();
    }
}

// The pointer leads into m_parts, so it must not outlive the form; null when no part has that
// name.
const FormPart *MultipartForm::part(const QString &name) const
{
    for (const FormPart &candidate : m_parts) {
        if (candidate.name == name)
            return &candidate;
    }
    return nullptr;
}

} // namespace svc
