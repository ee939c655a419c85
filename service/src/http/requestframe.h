#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/optional.hpp>
#include <boost/system/error_code.hpp>

#include "http/reply.h"
#include "http/incomingrequest.h"

namespace svc {

class ReplyStream;

// How a request is read off the wire, shared by the connections and by the
// tools that feed request bytes without one (the fuzz targets), so both take
// the same decisions on the same bytes.

// A request body as a string that grows with the bytes as they arrive. Beast's
// string_body sets aside a declared Content-Length before any byte of it comes:
// a client that declares 2 MB and sends nothing would hold 2 MB.
struct ReceivedBody
{
    using value_type = std::string;

    static std::uint64_t size(const value_type &body) { return body.size(); }

    class reader
    {
    public:
        template<bool isRequest, class Fields>
        reader(boost::beast::http::header<isRequest, Fields> &, value_type &body)
            : m_body(body)
        {}
        void init(const boost::optional<std::uint64_t> &, boost::system::error_code &error) { error = {}; }
        template<class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence &buffers, boost::system::error_code &error)
        {
            std::size_t taken = 0;
            for (const auto piece : boost::beast::buffers_range_ref(buffers)) {
                m_body.append(static_cast<const char *>(piece.data()), piece.size());
                taken += piece.size();
            }
            error = {};
            return taken;
        }
        void finish(boost::system::error_code &error) { error = {}; }

    private:
        value_type &m_body;
    };
};

using WireRequest = boost::beast::http::request<ReceivedBody>;
using WireParser = boost::beast::http::request_parser<ReceivedBody>;

struct FrameLimits
{
    std::size_t maxHeaderBytes = 0;
    qint64 maxBodyBytes = 0;
};

// A reply as it goes on the wire.
struct WireReply
{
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
// The request as handlers see it. `header` is the header as read before
// the body: a chunked body's trailer fields are no headers (a cookie sent after
// the body is no session).
IncomingRequest describe(const WireRequest &request, const boost::beast::http::request_header<> &header);

// One request read from bytes already received, with the limits and refusals of
// a connection. Exactly one of `request` and `refusal` is set, or neither when
// the bytes end before the request does.
struct FramedRequest
{
    std::optional<IncomingRequest> request;
    std::optional<WireReply> refusal;
    bool keepAlive = false;
    std::size_t consumed = 0; // bytes of the request, so a pipelined next one starts here
};
FramedRequest frameRequest(std::string_view bytes, const FrameLimits &limits);

} // namespace svc
