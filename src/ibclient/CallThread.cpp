// The call thread and the user's wait: see CallThread.h for the rule they keep.
#include "ibclient/CallThread.h"

#include "ibclient/ClientApi.h"
#include "rtl/ServerWait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <semaphore>
#include <thread>

namespace ibclient {

// A thread that makes one call at a time for its link. The GUI thread hands it a call and waits
// for the answer; it is never handed a second call before the first has answered.
class CallThread {
public:
    CallThread() : thread_([this] { loop(); }) {}
    ~CallThread()
    {
        stop_ = true;
        go_.release();
        thread_.join();
    }
    CallThread(const CallThread&) = delete;
    CallThread& operator=(const CallThread&) = delete;

    void post(void (*call)(void*), void* context, std::shared_ptr<void> keep = {})
    {
        call_ = call;
        context_ = context;
        keep_ = std::move(keep);
        finished_.store(false);
        go_.release();
    }
    // True when the call answered within `timeout` (its end is then collected).
    bool waitFor(std::chrono::milliseconds timeout)
    {
        if (!done_.try_acquire_for(timeout))
            return false;
        keep_.reset();
        return true;
    }
    // Waits for the end of a call that answered (or will) after waitFor() returned false.
    void collect()
    {
        done_.acquire();
        keep_.reset();
    }
    bool finished() const { return finished_.load(); }
    // Where the end of a call is posted (an event of answeredEventType()), null for nowhere.
    void setWatcher(QObject* watcher) { watcher_.store(watcher); }
    // A thread still inside the library (a call that never came back): let it go with the process,
    // and this object with it (the thread still uses it).
    void abandon()
    {
        setWatcher(nullptr);
        thread_.detach();
    }

    static QEvent::Type answeredEventType()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

private:
    void loop()
    {
        for (;;) {
            go_.acquire();
            if (stop_)
                return;
            call_(context_);
            finished_.store(true);
            if (QObject* watcher = watcher_.load())
                QCoreApplication::postEvent(watcher, new QEvent(answeredEventType()));
            done_.release();
        }
    }

    std::binary_semaphore go_{0}, done_{0};
    void (*call_)(void*) = nullptr;
    void* context_ = nullptr;
    std::shared_ptr<void> keep_;  // what a call that may be left behind uses
    bool stop_ = false;
    std::atomic<bool> finished_{true};
    std::atomic<QObject*> watcher_{nullptr};
    std::thread thread_;
};

namespace {

std::atomic<bool> g_callsLeftBehind{false};

// How long a call may take before the user sees that the program waits.
constexpr std::chrono::milliseconds busyDelay{1000};

// A user action of many quick calls (a slow link) is one wait: once the event loop has not run for
// the busy delay, a call that does not answer at once waits through the ServerWait, which paints
// the windows and shows the busy cursor. A zero-time timer notes when the loop runs again.
constexpr std::chrono::milliseconds atOnce{50};
std::chrono::steady_clock::time_point g_loopLastRan;
bool g_loopMarkPending = false;

std::chrono::milliseconds busyBudget()
{
    const auto now = std::chrono::steady_clock::now();
    if (!g_loopMarkPending) {
        g_loopMarkPending = true;
        g_loopLastRan = now;
        QTimer::singleShot(0, QCoreApplication::instance(), [] { g_loopMarkPending = false; });
    }
    const auto left = busyDelay - std::chrono::duration_cast<std::chrono::milliseconds>(now - g_loopLastRan);
    return std::max(left, atOnce);
}

// The code that makes a given-up connection count as lost (isc_lost_db_connection).
constexpr long lostConnectionCode = 335544741;

// The GUI thread's side of one outstanding call: learns that the answer came, ends the wait.
class AnswerWatch : public QObject {
public:
    bool answered = false;
    bool asking = false;
    QEventLoop* loop = nullptr;

    bool event(QEvent* e) override
    {
        if (e->type() != CallThread::answeredEventType())
            return QObject::event(e);
        answered = true;
        if (loop)
            loop->quit();
        if (asking)
            serverWait()->dismissQuestion();
        return true;
    }
};

// Calls through a waiting GUI are made only on the application's thread while its waiter is
// installed; anywhere else the calling thread simply blocks.
bool waitThroughGui()
{
    return serverWaitOnThisThread() != nullptr;
}

}  // namespace

bool callsLeftBehind()
{
    return g_callsLeftBehind.load();
}

Link::Link() = default;

Link::~Link()
{
    if (thread && !thread->finished())
        (void)thread.release()->abandon();
}

bool Link::viaThread() const
{
    return remote && waitThroughGui();
}

void Link::run(void (*call)(void*), void* context, ISC_STATUS* status, std::shared_ptr<void> keep, WaitingCall kind)
{
    if (outstanding)
        throw EAbort(QStringLiteral("The database server has not answered the previous request yet"));
    outstanding = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{outstanding};
    if (!thread)
        thread = std::make_unique<CallThread>();
    const auto started = std::chrono::steady_clock::now();
    thread->post(call, context, std::move(keep));
    if (thread->waitFor(busyBudget()))
        return;
    if (waitWithUser(started, kind))
        return;
    // Given up: the call came back (with the connection's end or, late, with its answer), or
    // an attach was left behind; the connection counts as lost either way.
    QString text = QStringLiteral("Error reading data from the connection");
    int sqlCode = -902;
    std::vector<long> codes;
    if (thread && thread->finished() && status[0] == 1 && status[1] != 0) {
        const EIBInterBaseError e = makeError(status);
        text = e.message();
        sqlCode = e.sqlCode();
        codes = e.gdsCodes();
    }
    codes.push_back(lostConnectionCode);
    throw EIBInterBaseError(text + QStringLiteral("\r\nThe database server did not answer, and the connection was "
                                                  "given up"),
                            sqlCode, std::move(codes));
}

// The library's own way out of a call blocked on the network: it closes the client's side of
// the connection, and the blocked call returns with an error. An attach has no handle yet: its
// thread is left behind in the library (it detaches what it attached should it ever answer).
void Link::giveUp()
{
    if (handle) {
        ISC_STATUS_ARRAY s;
        fn().cancel_operation(s, &handle, fb_cancel_abort);
    } else {
        thread.release()->abandon();
        g_callsLeftBehind.store(true);
    }
}

// The user cancels the one statement that waits (a change held on a row lock): the server ends
// it with an error, and the connection and its transaction go on. Nothing when the call
// answers meanwhile.
void Link::cancelCall()
{
    if (!handle)
        return;
    ISC_STATUS_ARRAY s;
    fn().cancel_operation(s, &handle, fb_cancel_raise);
}

// Waits for the answer without an event loop until `deadline`, then gives up. True when it
// answered. The call's end is collected (unless it was left behind).
bool Link::waitBlocking(std::chrono::steady_clock::time_point deadline)
{
    while (!thread->finished() && std::chrono::steady_clock::now() < deadline)
        QThread::msleep(20);
    if (thread->finished()) {
        thread->collect();
        return true;
    }
    giveUp();
    if (!thread)
        return false;
    thread->collect();
    return false;
}

// The call has not answered within the busy delay. True when it answered; false when the
// connection was given up (the call has come back by then, or was left behind).
bool Link::waitWithUser(std::chrono::steady_clock::time_point started, WaitingCall kind)
{
    using Clock = std::chrono::steady_clock;
    ServerWait* ui = serverWait();
    const auto askAfter = std::chrono::seconds(serverWaitSeconds());
    if (ui->withoutEventLoop()) {
        // The display is gone: nothing can be shown or asked, and no loop may run.
        thread->setWatcher(nullptr);
        return waitBlocking(started + askAfter);
    }
    // Owned here; left to the process when the call is left behind, as its thread may still
    // post the answer to it.
    auto watch = std::make_unique<AnswerWatch>();
    thread->setWatcher(watch.get());
    watch->answered = thread->finished();
    auto askAt = started + askAfter;
    bool gaveUp = false;
    ui->setWaiter(
        [w = watch.get()] {
            if (w->loop)
                w->loop->quit();
            if (w->asking && serverWait()->ending())
                serverWait()->dismissQuestion();
        },
        // Called with this wait's loop still on the stack, which never runs again: the caller
        // goes on from the program's end and never returns here.
        [this, started, askAfter] {
            if (thread)
                thread->setWatcher(nullptr);
            if (thread)
                waitBlocking(started + askAfter);
            outstanding = false;
        });
    ui->begin();
    while (!watch->answered && !gaveUp) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        bool timedOut = false;
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        timer.start(std::max<std::chrono::milliseconds>(
            std::chrono::duration_cast<std::chrono::milliseconds>(askAt - Clock::now()), std::chrono::milliseconds(0)));
        watch->loop = &loop;
        if (!ui->ending() || Clock::now() < askAt)
            loop.exec();
        watch->loop = nullptr;
        if (watch->answered)
            break;
        const bool due = timedOut || Clock::now() >= askAt;
        if (ui->ending()) {
            // No one is there to ask: the wait ends at the server wait time.
            if (due) {
                gaveUp = true;
                giveUp();
            } else if (!timedOut) {
                QThread::msleep(20);  // woken, or a loop that no longer runs: no busy spin
            }
            continue;
        }
        const bool askNow = ui->takeAskNow();
        if (!due && !askNow) {
            // The loop was ended from elsewhere (the application quits): wait without it.
            watch->answered = thread->finished();
            if (!watch->answered)
                QThread::msleep(20);
            continue;
        }
        const int waited = due ? int(askAfter.count())
                               : std::max(1, int(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count()));
        watch->asking = true;
        const WaitAnswer answer = ui->askWaitOn(waited, kind);
        watch->asking = false;
        if (watch->answered)
            break;
        if (ui->ending()) {
            // Ended while the question was up: the answer no longer counts; bounded as above.
            askAt = std::min(askAt, started + askAfter);
            continue;
        }
        if (answer != WaitAnswer::GiveUp) {
            // A cancelled call comes back with its error; should even that not come (the
            // network is silent too), the question comes again.
            if (answer == WaitAnswer::CancelCall)
                cancelCall();
            askAt = Clock::now() + askAfter;
            continue;
        }
        gaveUp = true;
        giveUp();
    }
    ui->setWaiter(nullptr, nullptr);
    ui->end();
    if (!thread) {
        (void)watch.release();
        return false;
    }
    if (gaveUp)
        watch->answered = thread->finished();
    thread->collect();
    thread->setWatcher(nullptr);
    return !gaveUp;
}

}  // namespace ibclient
