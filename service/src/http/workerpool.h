#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace svc {

// Threads that run request handlers, each with a database connection of its own.
// Jobs run in the order submitted, in two lanes: slow jobs (password hashing, 64 MB
// each) run at most kMaxSlowRunning at a time and never on every thread, so one is
// always left for quick ones; the others wait their turn in their own queue, holding
// no thread. stop() lets running jobs end and drops the rest.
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

    // False once stopping: the job was not taken.
    bool submit(std::function<void()> job, bool slow = false);
    void stop();
    int threadCount() const { return int(m_threads.size()); }
    // Slow jobs that may run at once.
    int slowLimit() const { return m_maxSlowRunning; }

private:
    void run();

    std::function<void()> m_onThreadExit;
    std::function<void()> m_onThreadStart;
    std::mutex m_mutex;
    std::condition_variable m_wake; // idle workers, one woken per job
    std::deque<std::function<void()>> m_jobs;
    std::deque<std::function<void()>> m_slowJobs;
    int m_slowRunning = 0;
    int m_maxSlowRunning = 1;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace svc
