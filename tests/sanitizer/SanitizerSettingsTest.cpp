// The sanitizer build's own settings (tools/sanitizer_defaults.cpp), checked in processes of their
// own: the leak check must neither crash on the dynamic TLS that the Firebird libraries use nor
// stop finding real leaks, also those made in code that Qt's event loop runs.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <sanitizer/lsan_interface.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <thread>

namespace {

using BlockFn = void* (*)();

// Each new thread gets a fresh TLS block for the module, from malloc. The sanitizer runtimes of
// GCC 12 and clang 14 (Debian 12; the same code) take a block that starts 16 bytes into a page
// for the pre-2.25 glibc layout and read the 16 bytes before it as the block's bounds; the leak
// check then scanned that garbage range and its tracer died with signal 11, failing a run that
// had no leak (seen with both). Threads are started until
// one block lands there, and the check runs while that thread is alive.
TEST(SanitizerSettingsTest, LeakCheckSurvivesADynamicTlsBlockStarting16BytesIntoAPage)
{
    void* module = dlopen(PROJECT1_TLS_MODULE, RTLD_NOW);
    ASSERT_NE(module, nullptr) << dlerror();
    auto block = reinterpret_cast<BlockFn>(dlsym(module, "threadLocalBlock"));
    ASSERT_NE(block, nullptr);

    std::mutex mutex;
    std::condition_variable changed;
    int answered = -1;
    bool found = false;
    bool release = false;
    std::thread holder;
    for (int attempt = 0; attempt < 4096 && !found; ++attempt) {
        // A thread whose block lands elsewhere ends at once; the one that lands at 16 waits.
        std::thread thread([&, attempt] {
            const bool at16 = reinterpret_cast<std::uintptr_t>(block()) % 4096 == 16;
            std::unique_lock lock(mutex);
            answered = attempt;
            found = at16;
            changed.notify_all();
            changed.wait(lock, [&] { return !at16 || release; });
        });
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return answered == attempt; });
        }
        if (found)
            holder = std::move(thread);
        else
            thread.join();
    }
    if (!found)
        GTEST_SKIP() << "no TLS block started 16 bytes into a page in 4096 threads";

    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    holder.join();
}

// The settings must not have switched leak finding off: memory that nothing points to any more is
// reported. The pointer is kept only in a scrambled form while the check runs, then freed, so the
// check at exit finds nothing.
constexpr std::uintptr_t scramble = 0x5a5a5a5a5a5a5a5a;

[[gnu::noinline]] std::uintptr_t allocateOutOfSight()
{
    return reinterpret_cast<std::uintptr_t>(std::malloc(64)) ^ scramble;
}

TEST(SanitizerSettingsTest, MemoryNothingPointsToIsReportedAsALeak)
{
    const std::uintptr_t hidden = allocateOutOfSight();
    EXPECT_NE(__lsan_do_recoverable_leak_check(), 0);
    std::free(reinterpret_cast<void*>(hidden ^ scramble));
}

// A leak in GUI code: made by a slot, or by an event handler, that Qt's event loop calls, so that
// Qt (and the glib loop under it) stand on the allocation's stack. A suppression naming a whole
// library such as Qt's would hide it; the suppressions must name only the allocations that
// outlive main.
class EventReceiver : public QObject {
public:
    std::uintptr_t hidden = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        hidden = allocateOutOfSight();
        return true;
    }
};

TEST(SanitizerSettingsTest, LeakInCodeRunByTheEventLoopIsReported)
{
    struct Case { const char* name; void (*start)(EventReceiver& receiver); };
    const Case cases[] = {
        {"slot", [](EventReceiver& receiver) {
             QTimer::singleShot(0, &receiver, [&receiver] { receiver.hidden = allocateOutOfSight(); });
         }},
        {"event handler", [](EventReceiver& receiver) {
             QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing else is reported, so a report afterwards is the leak made below.
        ASSERT_EQ(__lsan_do_recoverable_leak_check(), 0);
        EventReceiver receiver;
        c.start(receiver);
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (receiver.hidden != 0)
                loop.quit();
        });
        poll.start(1);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_NE(receiver.hidden, 0u) << "the event loop never ran the code";
        EXPECT_NE(__lsan_do_recoverable_leak_check(), 0);
        std::free(reinterpret_cast<void*>(receiver.hidden ^ scramble));
    }
}

} // namespace
