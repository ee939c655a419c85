#include "http/workerpool.h"

#include <algorithm>

namespace svc {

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

bool WorkerPool::submit(std::function<void()> job, bool slow)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        (slow ? m_slowJobs : m_jobs).push_back(std::move(job));
    }
    // One idle worker is enough: a slow job it may not take yet is taken by the next
    // worker that ends a slow one, which looks at the queues before it rests again.
    m_wake.notify_one();
    return true;
}

void WorkerPool::stop()
{
    std::deque<std::function<void()>> dropped;
    std::deque<std::function<void()>> droppedSlow;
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

void WorkerPool::run()
{
    if (m_onThreadStart)
        m_onThreadStart();
    for (;;) {
        std::function<void()> job;
        bool slow = false;
        {
            std::unique_lock lock(m_mutex);
            const auto mayTakeSlow = [this] { return !m_slowJobs.empty() && m_slowRunning < m_maxSlowRunning; };
            m_wake.wait(lock, [&] { return m_stopping || !m_jobs.empty() || mayTakeSlow(); });
            if (m_stopping)
                break;
            slow = mayTakeSlow();
            auto &queue = slow ? m_slowJobs : m_jobs;
            job = std::move(queue.front());
            queue.pop_front();
            if (slow)
                ++m_slowRunning;
        }
        job();
        if (slow) {
            std::lock_guard lock(m_mutex);
            --m_slowRunning;
        }
    }
    if (m_onThreadExit)
        m_onThreadExit();
}

} // namespace svc
