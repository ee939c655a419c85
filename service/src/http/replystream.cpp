#include "http/replystream.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <QFile>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcReplySpool, "pos.service.http.spool", QtWarningMsg)

namespace asio = boost::asio;

namespace svc {

namespace {

// What the connection reads back from a spool file at a time: a piece as the
// body writer hands them on.
constexpr qint64 kReadBackBytes = 64 * 1024;

bool writeAt(int file, const QByteArray &bytes, qint64 at)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::pwrite(file, bytes.constData() + done, std::size_t(bytes.size() - done),
                                         off_t(at + done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

bool readAt(int file, QByteArray &bytes, qint64 at)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t read = ::pread(file, bytes.data() + done, std::size_t(bytes.size() - done), off_t(at + done));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return false;
        done += read;
    }
    return true;
}

} // namespace

ReplySpool::ReplySpool(QString folder, qint64 maxBytes)
    : m_folder(std::move(folder))
    , m_maxBytes(maxBytes)
{}

int ReplySpool::openFile() const
{
    // A file without a name where the file system has them; else one whose name
    // goes at once. Either way readable by this process only (0600).
    const QByteArray folder = QFile::encodeName(m_folder);
    const int unnamed = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0)
        return unnamed;
    QByteArray name = folder + "/pos-reply-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named < 0)
        return -1;
    ::unlink(name.constData());
    return named;
}

bool ReplySpool::reserve(qint64 bytes)
{
    if (m_bytes.fetch_add(bytes) + bytes <= m_maxBytes)
        return true;
    m_bytes -= bytes;
    return false;
}

void ReplySpool::release(qint64 bytes)
{
    m_bytes -= bytes;
}

ReplyStream::ReplyStream(const asio::any_io_executor &executor, qint64 memoryBytes, std::shared_ptr<ReplySpool> spool)
    : m_memoryLimit(memoryBytes)
    , m_spool(std::move(spool))
    , m_ready(executor, asio::steady_timer::time_point::max())
{}

ReplyStream::~ReplyStream()
{
    if (m_file >= 0)
        ::close(m_file);
    m_spool->release(m_fileReserved);
}

bool ReplyStream::push(QByteArray piece)
{
    {
        std::unique_lock lock(m_mutex);
        if (m_cancelled)
            return false;
        // Behind what is spooled, a piece waits in the spool too: the pieces go out in order.
        const bool spoolBehind = m_fileRead < m_fileEnd;
        if (!spoolBehind && (m_pieces.empty() || m_memoryBytes + piece.size() <= m_memoryLimit)) {
            m_memoryBytes += piece.size();
            m_pieces.push_back(std::move(piece));
        } else if (!spill(lock, piece)) {
            return false;
        }
    }
    wakeConnection();
    return true;
}

// With the lock held; it is let go while the piece is written.
bool ReplyStream::spill(std::unique_lock<std::mutex> &lock, const QByteArray &piece)
{
    if (m_file < 0) {
        m_file = m_spool->openFile();
        if (m_file < 0) {
            qCWarning(lcReplySpool) << "Reply cut short: cannot make a spool file:" << qt_error_string(errno);
            return false;
        }
    }
    const qint64 at = m_fileEnd;
    const qint64 end = at + piece.size();
    if (end > m_fileReserved) {
        if (!m_spool->reserve(end - m_fileReserved)) {
            qCWarning(lcReplySpool) << "Reply cut short: the spool of replies clients read slowly is full";
            return false;
        }
        m_fileReserved = end;
    }
    m_writingFile = true;
    lock.unlock();
    const bool written = writeAt(m_file, piece, at);
    lock.lock();
    m_writingFile = false;
    if (!written) {
        qCWarning(lcReplySpool) << "Reply cut short: cannot write its spool file:" << qt_error_string(errno);
        return false;
    }
    m_fileEnd = end;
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
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    m_pieces.clear();
    m_memoryBytes = 0;
}

void ReplyStream::wakeConnection()
{
    // On the connection's executor, as the waiting coroutine: it cannot slip in
    // between the coroutine's look at the queue and its wait.
    asio::post(m_ready.get_executor(), [self = shared_from_this()] { self->m_ready.cancel(); });
}

// The file was just written, so this reads from the page cache, not the disk.
std::optional<QByteArray> ReplyStream::readBack(qint64 at, qint64 bytes)
{
    QByteArray piece(qsizetype(bytes), Qt::Uninitialized);
    if (!readAt(m_file, piece, at)) {
        qCWarning(lcReplySpool) << "Reply cut short: cannot read its spool file:" << qt_error_string(errno);
        return std::nullopt;
    }
    std::lock_guard lock(m_mutex);
    m_fileRead += bytes;
    // Caught up: the file is written from its start again.
    if (m_fileRead == m_fileEnd && !m_writingFile)
        m_fileRead = m_fileEnd = 0;
    return piece;
}

asio::awaitable<ReplyStream::Next> ReplyStream::next()
{
    for (;;) {
        std::optional<std::pair<qint64, qint64>> spooled;
        {
            std::lock_guard lock(m_mutex);
            if (!m_pieces.empty()) {
                Next next{std::move(m_pieces.front()), false};
                m_memoryBytes -= next.piece->size();
                m_pieces.pop_front();
                co_return next;
            }
            if (m_fileRead < m_fileEnd)
                spooled.emplace(m_fileRead, std::min(m_fileEnd - m_fileRead, kReadBackBytes));
            else if (m_ended)
                co_return Next{std::nullopt, m_whole};
        }
        if (spooled) {
            std::optional<QByteArray> piece = readBack(spooled->first, spooled->second);
            co_return Next{std::move(piece), false};
        }
        auto [error] = co_await m_ready.async_wait(asio::as_tuple(asio::use_awaitable));
        (void)error;
    }
}

} // namespace svc
