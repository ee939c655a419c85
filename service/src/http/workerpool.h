#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <QString>

namespace svc {

// Threads that run request handlers, each with a database connection of its own.
// Jobs run in two lanes: quick jobs in the order submitted; slow jobs (password
// hashing, 64 MB each) at most kMaxSlowRunning at a time and never on every thread,
// so one is always left for quick ones; the others wait their turn in their own
// queue, holding no thread. A slow job may name its client (an address): one
// client's jobs take at most half the slow places, and the client whose job started
// longest ago goes first, so a flood from one place leaves another till its usual
// turn. stop() lets running jobs end and drops the rest.
class WorkerPool
{
public:
    static constexpr int kMaxSlowRunning = 4;

    // `onThreadExit` runs on each worker thread as it ends (its connection is closed there),
    // `onThreadStart` as it starts, before its first job.
    WorkerPool(int threads, std::function<void()> onThreadExit, std::function<void()> onThreadStart = {});
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // False once stopping: the job was not taken. `client` counts for slow jobs only;
    // jobs without one are each their own.
    bool submit(std::function<void()> job, bool slow = false, const QString &client = {});
    void stop();
    int threadCount() const { return int(m_threads.size()); }
    // Slow jobs that may run at once, and of those, at once for one client.
    int slowLimit() const { return m_maxSlowRunning; }
    int slowLimitPerClient() const { return (m_maxSlowRunning + 1) / 2; }

private:
    struct SlowJob
    {
        QString client;
        std::function<void()> job;
    };
    struct Client
    {
        int running = 0;
        int queued = 0;
        std::uint64_t lastStart = 0;
    };

    void run();
    // The queued slow job to start next, if one may start now; with the lock held.
    std::optional<std::size_t> nextSlow() const;
    void slowEnded(const QString &client);

    std::function<void()> m_onThreadExit;
    std::function<void()> m_onThreadStart;
    std::mutex m_mutex;
    std::condition_variable m_wake; // idle workers, one woken per job
    std::deque<std::function<void()>> m_jobs;
    std::deque<SlowJob> m_slowJobs;
    std::unordered_map<QString, Client> m_clients; // those with a slow job queued or running
    std::uint64_t m_slowStarts = 0;
    int m_slowRunning = 0;
    int m_maxSlowRunning = 1;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace svc
