#include "store/writequeue.h"

#include <QFileInfo>
#include <QHash>
#include <QString>

namespace svc {

namespace {

QString keyOf(const QSqlDatabase &db)
{
    if (db.driverName() == QLatin1String("QSQLITE")) {
        const QString canonical = QFileInfo(db.databaseName()).canonicalFilePath();
        return QStringLiteral("sqlite:") + (canonical.isEmpty() ? db.databaseName() : canonical);
    }
    return db.driverName() + QLatin1Char(':') + db.hostName() + QLatin1Char(':') + QString::number(db.port())
        + QLatin1Char('/') + db.databaseName();
}

// Queues by database, while any connection still uses them.
std::shared_ptr<WriteQueue> queueFor(const QString &key)
{
    static std::mutex mutex;
    static QHash<QString, std::weak_ptr<WriteQueue>> queues;
    std::lock_guard lock(mutex);
    if (auto queue = queues.value(key).lock())
        return queue;
    for (auto it = queues.begin(); it != queues.end();)
        it = it->expired() ? queues.erase(it) : std::next(it);
    auto queue = std::make_shared<WriteQueue>();
    queues.insert(key, queue);
    return queue;
}

struct KnownQueue
{
    QString databaseName;
    std::shared_ptr<WriteQueue> queue;
};

} // namespace

std::shared_ptr<WriteQueue> WriteQueue::of(const QSqlDatabase &db)
{
    // A connection is used on one thread only; its queue is looked up once (a
    // name can come back later for another database, hence the check).
    thread_local QHash<QString, KnownQueue> known;
    KnownQueue &entry = known[db.connectionName()];
    if (!entry.queue || entry.databaseName != db.databaseName()) {
        entry.databaseName = db.databaseName();
        entry.queue = queueFor(keyOf(db));
    }
    return entry.queue;
}

bool WriteQueue::enter(Clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    if (!m_taken && m_waiting.empty()) {
        m_taken = true;
        return true;
    }
    Waiter self;
    const auto place = m_waiting.insert(m_waiting.end(), &self);
    if (self.turn.wait_until(lock, deadline, [&self] { return self.admitted; }))
        return true;
    m_waiting.erase(place);
    return false;
}

void WriteQueue::leave()
{
    std::lock_guard lock(m_mutex);
    if (m_waiting.empty()) {
        m_taken = false;
        return;
    }
    // The turn passes straight on: nobody else can slip in between.
    Waiter *next = m_waiting.front();
    m_waiting.pop_front();
    next->admitted = true;
    next->turn.notify_one();
}

int WriteQueue::waiting() const
{
    std::lock_guard lock(m_mutex);
    return int(m_waiting.size());
}

} // namespace svc
