#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include <QByteArray>
#include <QString>

namespace svc {

// Where the streamed replies of all connections keep what their clients have not
// taken yet beyond what each may hold in memory: files of their own in one folder,
// within one budget of bytes.
class ReplySpool
{
public:
    ReplySpool(QString folder, qint64 maxBytes);
    ReplySpool(const ReplySpool &) = delete;
    ReplySpool &operator=(const ReplySpool &) = delete;

    // A new file that no other process can open and that goes when it is closed;
    // -1 when none can be made.
    int openFile() const;
    // Takes `bytes` of the budget; false (nothing taken) when they do not fit.
    bool reserve(qint64 bytes);
    void release(qint64 bytes);
    // Bytes held in files right now, over all replies.
    qint64 bytes() const { return m_bytes.load(); }

private:
    QString m_folder;
    qint64 m_maxBytes;
    std::atomic<qint64> m_bytes{0};
};

// The pieces of one streamed reply body on their way from the worker that
// writes them to the connection that sends them. The worker never waits for the
// connection, however slowly its client reads: the first pieces are queued in
// memory, up to `memoryBytes`, and the rest, until the connection has caught up,
// in a spool file of this reply's own. The connection waits for the next piece on
// its own executor.
class ReplyStream : public std::enable_shared_from_this<ReplyStream>
{
public:
    ReplyStream(const boost::asio::any_io_executor &executor, qint64 memoryBytes, std::shared_ptr<ReplySpool> spool);
    ~ReplyStream();
    ReplyStream(const ReplyStream &) = delete;
    ReplyStream &operator=(const ReplyStream &) = delete;

    // Worker side; never waits for the connection. False, the piece dropped, once
    // the stream was cancelled, or when the piece fits neither in memory nor in the
    // spool: the body is then to be ended cut short.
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
    // The connection cannot send any more (or the service stops): the worker's
    // next push fails and its writing ends.
    void cancel();

private:
    bool spill(std::unique_lock<std::mutex> &lock, const QByteArray &piece);
    std::optional<QByteArray> readBack(qint64 at, qint64 bytes);
    void wakeConnection();

    const qint64 m_memoryLimit;
    const std::shared_ptr<ReplySpool> m_spool;
    std::mutex m_mutex;
    std::deque<QByteArray> m_pieces;
    qint64 m_memoryBytes = 0;
    // The spool file: opened and written by the worker only, read by the connection
    // from m_fileRead up to m_fileEnd, which the worker moves once a piece is in.
    int m_file = -1;
    qint64 m_fileRead = 0;
    qint64 m_fileEnd = 0;
    qint64 m_fileReserved = 0; // the file's size, as taken from the spool's budget
    bool m_writingFile = false;
    bool m_ended = false;
    bool m_whole = false;
    bool m_cancelled = false;
    boost::asio::steady_timer m_ready;
};

} // namespace svc
