#include "http/replystream.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace asio = boost::asio;

namespace svc {

ReplyStream::ReplyStream(const asio::any_io_executor &executor)
    : m_ready(executor, asio::steady_timer::time_point::max())
{}

bool ReplyStream::push(QByteArray piece)
{
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [this] { return m_cancelled || m_pieces.size() < kQueuedPieces; });
        if (m_cancelled)
            return false;
        m_pieces.push_back(std::move(piece));
    }
    wakeConnection();
    return true;
}

void ReplyStream::end(bool whole)
{
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_whole = whole;
    }
    wakeConnection();
}

void ReplyStream::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        m_pieces.clear();
    }
    m_room.notify_all();
}

void ReplyStream::wakeConnection()
{
    // On the connection's executor, as the waiting coroutine: it cannot slip in
    // between the coroutine's look at the queue and its wait.
    asio::post(m_ready.get_executor(), [self = shared_from_this()] { self->m_ready.cancel(); });
}

asio::awaitable<ReplyStream::Next> ReplyStream::next()
{
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (!m_pieces.empty()) {
                Next next{std::move(m_pieces.front()), false};
                m_pieces.pop_front();
                m_room.notify_one();
                co_return next;
            }
            if (m_ended)
                co_return Next{std::nullopt, m_whole};
        }
        auto [error] = co_await m_ready.async_wait(asio::as_tuple(asio::use_awaitable));
        (void)error;
    }
}

} // namespace svc
