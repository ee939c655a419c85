#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/system/error_code.hpp>

#include "http/reply.h"
#include "http/requesthook.h"

namespace svc {

class ReplyStream;

// How a request is read off the wire, shared by the connections and by the
// tools that feed request bytes without one (the fuzz targets), so both take
// the same decisions on the same bytes.

using WireRequest = boost::beast::http::request<boost::beast::http::string_body>;
using WireParser = boost::beast::http::request_parser<boost::beast::http::string_body>;

struct FrameLimits {
    std::size_t maxHeaderBytes = 0;
    qint64 maxBodyBytes = 0;
};

// A reply as it goes on the wire.
struct WireReply {
    int status = 200;
    QByteArray contentType = QByteArrayLiteral("application/json");
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool close = false;
    // A body sent in pieces as they come, in place of `body`.
    std::shared_ptr<ReplyStream> stream;
};

// The reply as it goes on the wire. A streamed body is written here whole.
WireReply jsonReply(const Reply &reply);
// A reply after which the connection closes.
WireReply refusal(int status, const QString &message);

void limitParser(WireParser &parser, const FrameLimits &limits);
// Why a request could not be read, as the reply it gets; none when the
// connection simply ended or took too long.
std::optional<WireReply> readFailure(const boost::system::error_code &error);
// What a read header says about reading on: a refusal for a header block past
// the limit (Beast lets it run over by up to a line) or a transfer coding other
// than chunked; none to go on with the body.
std::optional<WireReply> headerRefusal(const WireParser &parser, std::size_t headerBytes, const FrameLimits &limits);
// The request as handlers and hooks see it. `header` is the header as read before
// the body: a chunked body's trailer fields are no headers (a cookie sent after
// the body is no session).
IncomingRequest describe(const WireRequest &request, const boost::beast::http::request_header<> &header);

// One request read from bytes already received, with the limits and refusals of
// a connection. Exactly one of `request` and `refusal` is set, or neither when
// the bytes end before the request does.
struct FramedRequest {
    std::optional<IncomingRequest> request;
    std::optional<WireReply> refusal;
    bool keepAlive = false;
    std::size_t consumed = 0; // bytes of the request, so a pipelined next one starts here
};
FramedRequest frameRequest(std::string_view bytes, const FrameLimits &limits);

} // namespace svc
