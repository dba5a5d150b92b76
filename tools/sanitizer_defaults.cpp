// Linked into every executable of the sanitizer build: the sanitizers' defaults, so that every
// run of a test or of Project1 (also one started by a test) reports the same way.

#include <sanitizer/lsan_interface.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <thread>

extern "C" const char* __asan_default_options()
{
    // The leak check runs from leakCheckAtExit below, not from the sanitizer's own exit hook.
    return "detect_leaks=1:leak_check_at_exit=0:abort_on_error=0";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1";
}

// Memory that third-party libraries keep until the process ends; never the system's own code.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfbclient\n"
           "leak:libEngine12\n"
           "leak:libQt6\n"
           "leak:libfontconfig\n"
           "leak:libglib\n"
           "leak:libdbus\n"
           "leak:libxcb\n"
           "leak:libX11\n";
}

namespace {

int threadCount()
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    int count = 0;
    while (const dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.')
            ++count;
    closedir(tasks);
    return count;
}

// The leak check stops every thread of the process while it scans memory. A thread that is still
// ending at that moment (the Firebird client and engine end theirs when the process exits, some
// without waiting for them) can crash the sanitizer's own stopping code, which then fails a run
// that had no leak. So the check waits, for a bounded time, until the main thread is the only one
// left, and then runs.
void leakCheckAtExit()
{
    using namespace std::chrono;
    const auto giveUp = steady_clock::now() + seconds(5);
    while (threadCount() > 1 && steady_clock::now() < giveUp)
        std::this_thread::sleep_for(milliseconds(5));
    __lsan_do_leak_check();
}

// Registered before main runs, so it runs after the exit handlers registered later: those of the
// client library, loaded at run time, which end its threads.
[[gnu::constructor]] void registerLeakCheck()
{
    std::atexit(leakCheckAtExit);
}

} // namespace
