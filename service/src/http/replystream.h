#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include <QByteArray>

namespace svc {

// The pieces of one streamed reply body on their way from the worker that
// writes them to the connection that sends them. The worker waits while a few
// pieces are queued, so a reply of any size holds a bounded amount of memory;
// the connection waits for the next piece on its own executor.
class ReplyStream : public std::enable_shared_from_this<ReplyStream>
{
public:
    static constexpr std::size_t kQueuedPieces = 4;

    explicit ReplyStream(const boost::asio::any_io_executor &executor);

    // Worker side. False, the piece dropped, once the stream was cancelled.
    bool push(QByteArray piece);
    // Every piece is pushed: the body is whole, or (`whole` false) cut short.
    void end(bool whole);

    // Connection side: the next piece, or none at the end; `whole` then says
    // whether the body ended whole.
    struct Next
    {
        std::optional<QByteArray> piece;
        bool whole = false;
    };
    boost::asio::awaitable<Next> next();
    // The connection cannot send any more (or the service stops): the worker
    // stops waiting and its writing ends.
    void cancel();

private:
    void wakeConnection();

    std::mutex m_mutex;
    std::condition_variable m_room;
    std::deque<QByteArray> m_pieces;
    bool m_ended = false;
    bool m_whole = false;
    bool m_cancelled = false;
    boost::asio::steady_timer m_ready;
};

} // namespace svc
