// The call thread, and the wait rule's decisions carried out for it: see CallThread.h.
#include "ibclient/CallThread.h"

#include "ibclient/ClientApi.h"
#include "rtl/ServerWait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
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

// The code that makes a given-up connection count as lost (isc_lost_db_connection).
constexpr long lostConnectionCode = 335544741;

// The GUI thread's side of the call thread's answer: runs what the wait asked for.
class AnswerWatch : public QObject {
public:
    std::function<void()> onAnswer;

    bool event(QEvent* e) override
    {
        if (e->type() != CallThread::answeredEventType())
            return QObject::event(e);
        if (onAnswer)
            onAnswer();
        return true;
    }
};

// One call of the link's thread as the wait rule sees it (rtl/ServerWait.h): the rule decides,
// this carries out.
class ThreadCall final : public PendingCall {
public:
    explicit ThreadCall(Link& link) : link_(link) {}
    ~ThreadCall() override
    {
        if (watch_)
            watch_->onAnswer = nullptr;
        if (link_.thread)
            link_.thread->setWatcher(nullptr);
        else
            (void)watch_.release();  // a thread left behind may still post its answer to it
    }
    ThreadCall(const ThreadCall&) = delete;
    ThreadCall& operator=(const ThreadCall&) = delete;

    bool answered() const override { return collected_ || (link_.thread && link_.thread->finished()); }
    bool awaitAnswer(std::chrono::milliseconds timeout) override
    {
        if (collected_)
            return true;
        if (!link_.thread || !link_.thread->waitFor(timeout))
            return false;
        collected_ = true;
        return true;
    }
    // The library's own way out of a call blocked on the network: it closes the client's side of
    // the connection, and the blocked call returns with an error. An attach has no handle yet: its
    // thread is left behind in the library (it detaches what it attached should it ever answer).
    void giveUp() override
    {
        if (link_.handle) {
            ISC_STATUS_ARRAY s;
            fn().cancel_operation(s, &link_.handle, fb_cancel_abort);
            collect();
        } else if (link_.thread) {
            link_.thread.release()->abandon();
            serverWaitRule().noteCallLeftBehind();
        }
    }
    // The one statement that waits (a change held on a row lock) is ended by the server with an
    // error; the connection and its transaction go on. Nothing when the call answers meanwhile.
    void cancel() override
    {
        if (!link_.handle)
            return;
        ISC_STATUS_ARRAY s;
        fn().cancel_operation(s, &link_.handle, fb_cancel_raise);
    }
    void notifyOnAnswer(std::function<void()> onAnswer) override
    {
        if (!onAnswer) {
            if (link_.thread)
                link_.thread->setWatcher(nullptr);
            if (watch_)
                watch_->onAnswer = nullptr;
            return;
        }
        if (!link_.thread)
            return;
        if (!watch_)
            watch_ = std::make_unique<AnswerWatch>();
        watch_->onAnswer = std::move(onAnswer);
        link_.thread->setWatcher(watch_.get());
    }
    // The wait's stack never runs again: later calls on the link (the shutdown's commit) go out.
    void leftForGood() override { link_.outstanding = false; }

    // The end of a call that answered, or came back after a give-up; nothing when left behind.
    void collect()
    {
        if (collected_ || !link_.thread)
            return;
        link_.thread->collect();
        collected_ = true;
    }

private:
    Link& link_;
    bool collected_ = false;
    std::unique_ptr<AnswerWatch> watch_;
};

}  // namespace

Link::Link() = default;

Link::~Link()
{
    if (thread && !thread->finished())
        (void)thread.release()->abandon();
}

bool Link::viaThread() const
{
    // Calls through a waiting GUI are made only on the application's thread while its face is
    // installed; anywhere else the calling thread simply blocks.
    return remote && serverWaitOnThisThread() != nullptr;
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
    thread->post(call, context, std::move(keep));
    ThreadCall pending(*this);
    const bool answered = serverWaitRule().waitForAnswer(pending, kind);
    pending.collect();
    if (answered)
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

}  // namespace ibclient
