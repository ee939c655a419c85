/*
 * Runs quick and slow jobs on a fixed set of threads, with limits on how many slow ones run at
 * once, in total and per client. submit queues a job, and run lets each worker wait until nextSlow
 * finds a slow job it may start or a quick one is there. m_mutex guards the queues and the counts,
 * while the jobs themselves run outside it. stop drops what is still queued and waits for the jobs
 * already running.
 */
#include "http/workerpool.h"

#include <algorithm>

namespace svc {

// The slow limit stays one below the thread count, so 4 threads run at most 3 slow jobs and one is
// left for quick ones. A single thread still gets a limit of 1, or slow jobs would never run.
WorkerPool::WorkerPool(int threads, std::function<void()> onThreadExit, std::function<void()> onThreadStart)
    : m_onThreadExit(std::move(onThreadExit))
    , m_onThreadStart(std::move(onThreadStart))
    , m_maxSlowRunning(std::clamp(threads - 1, 1, kMaxSlowRunning))
{
    m_threads.reserve(std::size_t(threads));
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool()
{
    stop();
}

bool WorkerPool::submit(std::function<void()> job, bool slow, const QString &client)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        if (slow) {
            if (!client.isEmpty())
                ++m_clients[client].queued;
            m_slowJobs.push_back(SlowJob{client, std::move(job)});
        } else {
            m_jobs.push_back(std::move(job));
        }
    }
    // One idle worker is enough: a slow job it may not take yet is taken by the next
    // worker that ends a slow one, which looks at the queues before it rests again.
    m_wake.notify_one();
    return true;
}

// Must not be called from a job, as the worker would then try to join itself.
void WorkerPool::stop()
{
    std::deque<std::function<void()>> dropped;
    std::deque<SlowJob> droppedSlow;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_jobs);
        droppedSlow.swap(m_slowJobs);
    }
    m_wake.notify_all();
    for (std::thread &thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
    // Dropped jobs are destroyed here, after every worker has ended.
}

// Call with m_mutex held; the index returned is good only until the queue changes.
std::optional<std::size_t> WorkerPool::nextSlow() const
{
    if (m_slowRunning >= m_maxSlowRunning)
        return std::nullopt;
    std::optional<std::size_t> best;
    std::uint64_t bestStart = 0;
    for (std::size_t i = 0; i < m_slowJobs.size(); ++i) {
        const QString &client = m_slowJobs[i].client;
        std::uint64_t lastStart = 0;
        if (!client.isEmpty()) {
            // The entry exists: submit makes it, and slowEnded keeps it while the client has jobs
            // queued.
            const Client &state = m_clients.at(client);
            if (state.running >= slowLimitPerClient())
                continue;
            lastStart = state.lastStart;
        }
        // The earliest job of the client whose last job started longest ago (never: first).
        if (!best || lastStart < bestStart) {
            best = i;
            bestStart = lastStart;
            if (lastStart == 0)
                break;
        }
    }
    return best;
}

void WorkerPool::slowEnded(const QString &client)
{
    std::lock_guard lock(m_mutex);
    --m_slowRunning;
    if (client.isEmpty())
        return;
    const auto state = m_clients.find(client);
    // An erased client loses its last start, so its next job counts as a first one.
    if (--state->second.running == 0 && state->second.queued == 0)
        m_clients.erase(state);
}

void WorkerPool::run()
{
    if (m_onThreadStart)
        m_onThreadStart();
    for (;;) {
        std::function<void()> job;
        std::optional<QString> slowClient;
        {
            std::unique_lock lock(m_mutex);
            std::optional<std::size_t> slow;
            m_wake.wait(lock, [&] {
                // Looked up again at each wake-up, under the lock that is still held when the job
                // is taken below.
                slow = nextSlow();
                return m_stopping || !m_jobs.empty() || slow;
            });
            if (m_stopping)
                break;
            if (slow) {
                SlowJob &taken = m_slowJobs[*slow];
                job = std::move(taken.job);
                slowClient = std::move(taken.client);
                m_slowJobs.erase(m_slowJobs.begin() + std::ptrdiff_t(*slow));
                ++m_slowRunning;
                if (!slowClient->isEmpty()) {
                    Client &state = m_clients[*slowClient];
                    --state.queued;
                    ++state.running;
                    state.lastStart = ++m_slowStarts;
                }
            } else {
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
        }
        // A job must not throw: the exception would leave the thread function and end the program.
        job();
        if (slowClient)
            slowEnded(*slowClient);
    }
    if (m_onThreadExit)
        m_onThreadExit();
}

} // namespace svc
