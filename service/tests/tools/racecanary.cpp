// A data race on purpose, for the ThreadSanitizer build: service_tsan_canary
// passes only when the run reports it, so a setting or a suppression that
// silenced our own code's races would fail the run instead of passing it.

#include <thread>

namespace {

int g_count = 0; // unguarded on purpose

void bump()
{
    for (int i = 0; i < 1000; ++i)
        ++g_count;
}

} // namespace

int main()
{
    std::thread first(bump);
    std::thread second(bump);
    first.join();
    second.join();
    return g_count > 0 ? 0 : 1;
}
