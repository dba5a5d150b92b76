// The rule of waiting on the database server: see ServerWait.h.
#include "rtl/ServerWait.h"

#include "platform/CommandLine.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <utility>

using namespace std::chrono;

// --- The face's event loop, as a Qt application runs it.

bool ServerWait::runEvents(milliseconds atMost)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    bool timedOut = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    timer.start(std::max(atMost, milliseconds(0)));
    QEventLoop* outer = std::exchange(loop_, &loop);
    loop.exec();
    loop_ = outer;
    return timedOut;
}

void ServerWait::stopEvents()
{
    if (loop_)
        loop_->quit();
}

void ServerWait::whenEventsRun(std::function<void()> f)
{
    // A zero-time timer fires once the loop runs again.
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(f));
}

// --- What became of the posted changes.

int PostedChanges::exitCode() const
{
    // Changes known to be lost must be made again; those of an unknown outcome must be looked at
    // first: the first says more, and wins.
    if (notCommitted())
        return ExitFailure;
    return outcomeUnknown() ? ExitOutcomeUnknown : ExitSuccess;
}

QString PostedChanges::outcomeText() const
{
    switch (exitCode()) {
    case ExitFailure: return QStringLiteral("the changes posted were not committed.");
    case ExitOutcomeUnknown: return QStringLiteral("whether the changes posted were committed is unknown (the commit was sent, "
                                  "no answer came); open the table again to see.");
    default: return {};
    }
}

// --- The rule.

// The call waiting with the user now, and what a request arriving during its wait must reach.
struct ServerWaitRule::Current {
    PendingCall& call;
    steady_clock::time_point started;
    bool asking = false;
    Current* outer = nullptr;
};

ServerWaitRule::ServerWaitRule(Clock clock, Timing timing)
    : clock_(clock ? std::move(clock) : Clock([] { return steady_clock::now(); })), timing_(timing)
{
}

ServerWait* ServerWaitRule::setFace(ServerWait* face)
{
    if (face && face != face_) {
        // A new face is a new session of the application: nothing is asked, kept or ending yet.
        ending_ = withoutLoop_ = askNow_ = closeKept_ = endKept_ = false;
    }
    return std::exchange(face_, face);
}

seconds ServerWaitRule::askAfter() const
{
    return timing_.askAfter > seconds(0) ? timing_.askAfter : seconds(serverWaitSeconds());
}

// A user action of many quick calls (a slow link) is one wait: once the event loop has not run for
// the busy delay, a call that does not answer at once waits with the user.
milliseconds ServerWaitRule::busyBudget()
{
    const auto t = now();
    if (!loopMarkPending_) {
        loopMarkPending_ = true;
        loopLastRan_ = t;
        face_->whenEventsRun([this] { loopMarkPending_ = false; });
    }
    return std::max(timing_.busyDelay - duration_cast<milliseconds>(t - loopLastRan_), timing_.atOnce);
}

bool ServerWaitRule::waitForAnswer(PendingCall& call, WaitingCall kind)
{
    const auto started = now();
    if (call.awaitAnswer(busyBudget()))
        return true;
    return waitWithUser(call, kind, started);
}

bool ServerWaitRule::awaitUntil(PendingCall& call, steady_clock::time_point deadline)
{
    if (call.awaitAnswer(std::max(duration_cast<milliseconds>(deadline - now()), milliseconds(0))))
        return true;
    call.giveUp();
    return false;
}

bool ServerWaitRule::waitWithUser(PendingCall& call, WaitingCall kind, steady_clock::time_point started)
{
    const auto bound = started + askAfter();
    if (withoutLoop_)
        return awaitUntil(call, bound);  // nothing can be shown or asked, and no loop may run

    Current current{call, started};
    current.outer = std::exchange(current_, &current);
    call.notifyOnAnswer([this, &current] {
        face_->stopEvents();
        if (current.asking)
            face_->dismissQuestion();
    });
    face_->begin();
    struct Over {
        ServerWaitRule& rule;
        Current& current;
        ~Over()
        {
            current.call.notifyOnAnswer(nullptr);
            if (rule.current_ == &current)
                rule.current_ = current.outer;
            rule.askNow_ = false;
            rule.face_->end();
        }
    } over{*this, current};

    auto askAt = bound;
    while (!call.answered()) {
        bool timedOut = false;
        if (!askNow_ && (!ending_ || now() < askAt))
            timedOut = face_->runEvents(duration_cast<milliseconds>(askAt - now()));
        if (call.answered())
            break;
        const bool due = timedOut || now() >= askAt;
        const bool askAtOnce = std::exchange(askNow_, false);
        if (ending_) {
            // No one is there to ask: the wait ends at the server wait time.
            if (due) {
                call.giveUp();
                return false;
            }
            call.awaitAnswer(timing_.poll);  // woken, or a loop that no longer runs: no busy spin
            continue;
        }
        if (!due && !askAtOnce) {
            // The loop was ended from elsewhere (the application quits): wait without it.
            call.awaitAnswer(timing_.poll);
            continue;
        }
        const int waited = due ? int(askAfter().count())
                               : std::max(1, int(duration_cast<seconds>(now() - started).count()));
        current.asking = true;
        const WaitAnswer answer = face_->askWaitOn(waited, kind);
        current.asking = false;
        if (call.answered())
            break;
        if (ending_) {
            // Ended while the question was up: the answer no longer counts; bounded as above.
            askAt = std::min(askAt, bound);
            continue;
        }
        if (answer == WaitAnswer::GiveUp) {
            call.giveUp();
            return false;
        }
        // A cancelled call comes back with its error; should even that not come (the network is
        // silent too), the question comes again.
        if (answer == WaitAnswer::CancelCall)
            call.cancel();
        askAt = now() + askAfter();
    }
    return true;
}

void ServerWaitRule::wake()
{
    if (!current_)
        return;
    face_->stopEvents();
    if (current_->asking && ending_)
        face_->dismissQuestion();
}

bool ServerWaitRule::endSession()
{
    ending_ = true;
    wake();
    if (face_ && face_->waiting()) {
        // The main window cannot close under a call in progress.
        endKept_ = true;
        return false;
    }
    return true;
}

void ServerWaitRule::displayLost()
{
    withoutLoop_ = true;
    ending_ = true;
    Current* current = std::exchange(current_, nullptr);
    if (!current)
        return;
    // Called with the wait's loop still on the stack, which never runs again.
    current->call.notifyOnAnswer(nullptr);
    awaitUntil(current->call, current->started + askAfter());
    current->call.leftForGood();
}

void ServerWaitRule::askNow()
{
    askNow_ = true;
    wake();
}

void ServerWaitRule::keepClose()
{
    closeKept_ = true;
    askNow();
}

bool ServerWaitRule::takeKeptRequest()
{
    const bool close = std::exchange(closeKept_, false);
    return std::exchange(endKept_, false) || close;
}

// --- The process's rule and face.

ServerWaitRule& serverWaitRule()
{
    static ServerWaitRule rule;
    return rule;
}

ServerWait* serverWait()
{
    return serverWaitRule().face();
}

ServerWait* serverWaitOnThisThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread() ? serverWaitRule().face() : nullptr;
}

ServerWait* setServerWait(ServerWait* wait)
{
    return serverWaitRule().setFace(wait);
}

int serverWaitSeconds()
{
    return settings::serverWaitSeconds.number().value_or(15);
}

void noteChangesNotCommitted()
{
    serverWaitRule().postedChanges().noteNotCommitted();
}

void noteCommitOutcomeUnknown()
{
    serverWaitRule().postedChanges().noteOutcomeUnknown();
}
