// Linked into every test program of a sanitizer build.
//
// The leak check runs as the process ends and stops every thread while it
// looks; a thread that is itself still ending then holds the lock the check
// needs, and the test hangs until it is killed. Qt's pooled threads end only
// once the application object is gone, shortly before that check. Waiting
// here for them to be gone (this runs after Qt's own exit work and before the
// leak check) keeps the check alone in the process.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

int endingThreads()
{
    int count = 0;
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("Thread (pooled", 0) == 0 || name.rfind("QThread", 0) == 0)
            ++count;
    }
    return count;
}

int threadCount()
{
    int count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

struct SettleBeforeLeakCheck
{
    ~SettleBeforeLeakCheck()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (endingThreads() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Threads of other names (the in-process service's, the network
        // thread's helpers) may still be on their way out: wait until the
        // count of threads has held still for a moment.
        int last = threadCount();
        int still = 0;
        while (still < 5 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const int now = threadCount();
            still = now == last ? still + 1 : 0;
            last = now;
        }
    }
} settle;

} // namespace
