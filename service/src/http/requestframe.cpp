/*
 * Reads one HTTP request out of received bytes with Beast's parser and turns replies into their
 * wire form. frameRequest sets the limits, feeds the parser up to the end of the header, asks
 * headerRefusal whether to go on, and only then reads the body and hands the result to describe.
 * Parser errors pass through readFailure, which picks the status or gives none. Refusals are
 * ordinary JSON replies with the close flag set.
 */
#include "http/requestframe.h"

#include <algorithm>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>

#include "http/bodywriter.h"

namespace beast = boost::beast;
namespace http = beast::http;

namespace svc {

namespace {

const QByteArray kJson = QByteArrayLiteral("application/json");

QByteArray bytes(std::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace

WireReply jsonReply(const Reply &reply)
{
    if (reply.streamBody) {
        // The pieces are gathered in order, and what takeRest returns is added last, once the
        // stream function has finished writing.
        QByteArray body;
        BodyWriter out([&body](const QByteArray &piece) { body += piece; });
        reply.streamBody(out);
        body += out.takeRest();
        return WireReply{reply.status, kJson, body, reply.headers, false, nullptr};
    }
    return WireReply{reply.status,  kJson, reply.wireBody.isEmpty() ? toWire(reply.body) : reply.wireBody,
                     reply.headers, false, nullptr};
}

WireReply refusal(int status, const QString &message)
{
    WireReply reply = jsonReply(Reply::error(status, message));
    reply.close = true;
    return reply;
}

void limitParser(WireParser &parser, const FrameLimits &limits)
{
    parser.header_limit(std::uint32_t(limits.maxHeaderBytes));
    // A negative limit becomes 0 here; cast as it is, -1 would turn into the largest 64-bit value
    // and in effect lift the limit.
    parser.body_limit(std::uint64_t(std::max<qint64>(0, limits.maxBodyBytes)));
}

std::optional<WireReply> readFailure(const boost::system::error_code &error)
{
    if (error == http::error::header_limit || error == http::error::buffer_overflow)
        return refusal(431, QStringLiteral("Request header is too large"));
    if (error == http::error::body_limit)
        return refusal(413, QStringLiteral("Request body is too large"));
    if (error == http::error::bad_content_length || error == http::error::multiple_content_length)
        return refusal(400, QStringLiteral("Invalid or conflicting Content-Length"));
    if (error == http::error::bad_transfer_encoding)
        return refusal(400, QStringLiteral("Invalid or conflicting Transfer-Encoding"));
    // Comparing categories takes in the rest of Beast's HTTP errors, so the specific codes have to
    // be answered above. Socket errors belong to other categories and fall through to none.
    if (error.category() == http::make_error_code(http::error::bad_method).category()
        && error != http::error::end_of_stream && error != http::error::partial_message
        && error != http::error::need_more)
        return refusal(400, QStringLiteral("Malformed request"));
    return std::nullopt;
}

std::optional<WireReply> headerRefusal(const WireParser &parser, std::size_t headerBytes, const FrameLimits &limits)
{
    if (headerBytes > limits.maxHeaderBytes)
        return readFailure(http::error::header_limit);
    const auto encoding = parser.get().find(http::field::transfer_encoding);
    // Only the single coding passes: "Chunked" is accepted in any letter case, "gzip, chunked"
    // gets the 400.
    if (encoding != parser.get().end() && !beast::iequals(encoding->value(), "chunked"))
        return refusal(400, QStringLiteral("Unsupported Transfer-Encoding"));
    return std::nullopt;
}

IncomingRequest describe(const WireRequest &request, const http::request_header<> &header)
{
    std::string_view target = header.target();
    // The fragment is cut first, so a "?" behind "#" starts no query: "/a?x=1#b?c" gives the path
    // "/a" and the query "x=1".
    target = target.substr(0, target.find('#'));
    const std::size_t queryAt = target.find('?');

    IncomingRequest incoming;
    incoming.method = bytes(header.method_string());
    incoming.rawPath = bytes(target.substr(0, queryAt));
    incoming.path = QString::fromUtf8(QByteArray::fromPercentEncoding(incoming.rawPath));
    // Tells "/a?" from "/a", which both leave `query` empty.
    incoming.hasQuery = queryAt != std::string_view::npos;
    if (incoming.hasQuery)
        incoming.query = bytes(target.substr(queryAt + 1));
    for (const auto &field : header)
        incoming.headers.append({bytes(field.name_string()), bytes(field.value())});
    incoming.body = bytes(request.body());
    return incoming;
}

FramedRequest frameRequest(std::string_view input, const FrameLimits &limits)
{
    FramedRequest framed;
    WireParser parser;
    limitParser(parser, limits);
    boost::system::error_code error;
    std::size_t used = 0;
    // Feeds the parser until `done` or until it needs bytes that are not there
    // (a connection would wait for them) or fails.
    const auto feedUntil = [&](const auto &done) {
        while (!done()) {
            const std::size_t before = used;
            used += parser.put(boost::asio::buffer(input.data() + used, input.size() - used), error);
            if (error == http::error::need_more) {
                // Needing more bytes is no failure, so the code is cleared and a request cut short
                // ends with neither a request nor a refusal.
                error = {};
                if (used == before || used == input.size())
                    return;
                continue;
            }
            // No progress ends the loop too, or it would spin on the same bytes.
            if (error || used == before)
                return;
        }
    };

    feedUntil([&] { return parser.is_header_done(); });
    if (!parser.is_header_done()) {
        if (error)
            framed.refusal = readFailure(error);
        framed.consumed = used;
        return framed;
    }
    // The parser stops after the header, so `used` is the header's size at this point.
    if ((framed.refusal = headerRefusal(parser, used, limits))) {
        framed.consumed = used;
        return framed;
    }
    // Copied before the body is read, because the parser adds a chunked body's trailer fields to
    // the same header.
    const http::request_header<> header = parser.get().base();

    feedUntil([&] { return parser.is_done(); });
    framed.consumed = used;
    if (error) {
        framed.refusal = readFailure(error);
        return framed;
    }
    if (!parser.is_done())
        return framed;
    framed.keepAlive = parser.get().keep_alive();
    framed.request = describe(parser.get(), header);
    return framed;
}

} // namespace svc
