#pragma once
// Waiting on the database server: the one rule, whoever carries it out. The binding makes the
// call (ibclient/CallThread), the application's face shows the wait (forms/ServerWaitUi), the
// application forwards signals and the display's loss (forms/Application), the main program asks
// for the exit code (app/Project1); what happens and when is decided here, by ServerWaitRule.
//
// - Who waits through the rule. A call to a remote server made on the application's thread
//   while a face (a ServerWait) is installed goes out from its link's own thread, and the
//   application's thread waits for it here. Every other call (an embedded database, a worker
//   thread, no face installed) is made on the caller's thread, which simply blocks.
// - How long before the wait shows. Busy time counts per user action, from the last time the
//   event loop ran: until it reaches a second (busyDelay) the call is awaited without an event
//   loop; after that (a slow call, or many quick ones over a slow link) a call that does not
//   answer within 50 ms (atOnce) waits with the user.
// - Waiting with the user. The face shows that the program waits (the busy cursor) and keeps the
//   windows painting while it holds the user's input back. Once the call has gone unanswered for
//   serverWaitSeconds() the question comes: wait on (the question comes again after another such
//   period), give the connection up, or, for a change of a row (which the server may hold on
//   another user's row lock), cancel that one statement. The close box or Escape asks at once.
//   An answer that comes while the question is up closes the question.
// - What the answers do. Give up ends the call (the binding aborts the connection, or leaves an
//   attach with nothing to cancel behind) and the failure is raised as a lost connection; cancel
//   ends the one statement with an error, the connection and its transaction stay. Should the
//   cancelled call not come back, the question comes again.
// - Requests kept during a wait. A signal ends the session: from then on a wait asks nothing,
//   keeps the windows painting and gives the connection up when the question would have come (a
//   question up is closed, its answer ignored, and the connection given up once the call has
//   gone unanswered for serverWaitSeconds()); the end itself is kept until the wait is over. A
//   close box during a wait is kept the same way and asks at once. Both are carried out by the
//   application once the wait is over. A long operation that shows
//   progress stops on either.
// - The display gone. No event loop may run any more: the waiting call, and every later one, is
//   awaited blocking, bounded as above, and the caller goes on to the program's end from there.
// - The exit code. 0 when everything posted is known to be committed (or nothing was posted), 1
//   when posted changes were not committed (a connection lost or given up, a refused commit),
//   else 3 when a commit was sent and its answer never came. A call left behind in the client
//   library makes the program end without the library's exit-time shutdown, which would wait on it.
//
// The rule meets the world through three seams, so that it runs the same under a fake clock, a
// fake call and a fake face: a Clock, the PendingCall it waits for, and the ServerWait face.

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>

class QEventLoop;

// What a waiting call is, for the words and the choices of the question: a commit (given up,
// its outcome is unknown), a change of a row (an insert, update or delete, which the server may
// hold while another user's uncommitted change locks the row, and which can be cancelled alone),
// or anything else.
enum class WaitingCall { Other, Commit, Change };

// The user's answer to the question.
enum class WaitAnswer { WaitOn, GiveUp, CancelCall };

// The face of the wait: what the user sees and answers. It shows and reports; it decides nothing.
class ServerWait {
public:
    virtual ~ServerWait() = default;
    // A call waits with the user: the busy cursor, input held until end().
    virtual void begin() = 0;
    virtual void end() = 0;
    // Whether a wait shows now (between begin() and end(), a progress included).
    virtual bool waiting() const = 0;
    // Asks (modally) whether to wait on, to give the connection up or, for a change, to cancel
    // that call alone; the call has gone unanswered for `seconds`. dismissQuestion() closes the
    // question (what it returns is then ignored).
    virtual WaitAnswer askWaitOn(int seconds, WaitingCall call) = 0;
    virtual void dismissQuestion() = 0;

    // The waiting call's event loop: runs the events until stopEvents() or until `atMost` has
    // passed. True when the time ran out.
    virtual bool runEvents(std::chrono::milliseconds atMost);
    virtual void stopEvents();
    // Runs `f` once the event loop runs again (the end of the user action under way).
    virtual void whenEventsRun(std::function<void()> f);

    // A long operation that counts what it has done (rows fetched), each step quick but many of
    // them: once it has run for about a second, the busy cursor, the windows painting and the count
    // show, with a way for the user to stop it. progress() is called between steps; false once
    // the user asked to stop (what was done is kept). Every beginProgress() has its endProgress().
    // `countText` words the count, "%1" standing for it (empty: rows fetched). An operation that
    // runs inside another's progress (a fetch inside an export) shares the outer one's box.
    virtual void beginProgress(const QString& countText = {}) { (void)countText; }
    virtual bool progress(qint64 done)
    {
        (void)done;
        return true;
    }
    virtual void endProgress() {}

private:
    QEventLoop* loop_ = nullptr;
};

// The call the rule waits for, as the binding makes it.
class PendingCall {
public:
    virtual ~PendingCall() = default;
    // Whether the answer has come.
    virtual bool answered() const = 0;
    // Waits for the answer without an event loop, at most `timeout`: true when it came.
    virtual bool awaitAnswer(std::chrono::milliseconds timeout) = 0;
    // Gives the connection up: the call comes back (with the connection's end) or is left behind.
    virtual void giveUp() = 0;
    // Cancels this call alone: it comes back with an error, the connection stays.
    virtual void cancel() = 0;
    // `onAnswer` runs from the event loop when the answer comes; null: nothing.
    virtual void notifyOnAnswer(std::function<void()> onAnswer) = 0;
    // The wait for it is left for good (the display went under it): whatever the call guards
    // is released, as the caller never returns to it.
    virtual void leftForGood() {}
};

// What became of the changes posted in this process, for its exit code: noted wherever the
// system learns that posted changes were not committed (a connection lost or given up, a refused
// commit), or that a commit was sent and its answer never came (committed or not, no one can
// tell from here), which the user was told or, with no display, standard error says. Any thread.
class PostedChanges {
public:
    void noteNotCommitted() { notCommitted_.store(true); }
    bool notCommitted() const { return notCommitted_.load(); }
    void noteOutcomeUnknown() { outcomeUnknown_.store(true); }
    bool outcomeUnknown() const { return outcomeUnknown_.load(); }
    // 0 when every commit is known to have been made (or nothing was posted), 1 when posted
    // changes were not committed, else 3 when the outcome of a commit is unknown.
    int exitCode() const;
    // The same for a reader of standard error: empty with exit code 0.
    QString outcomeText() const;

private:
    std::atomic<bool> notCommitted_{false};
    std::atomic<bool> outcomeUnknown_{false};
};

// The times of the rule (see the top of this file).
struct ServerWaitTiming {
    std::chrono::milliseconds busyDelay{1000};
    std::chrono::milliseconds atOnce{50};
    // How often a wait that may not run the event loop looks again.
    std::chrono::milliseconds poll{20};
    // When the question comes, and the bound of a wait with no one to ask; zero: the setting
    // (serverWaitSeconds()).
    std::chrono::seconds askAfter{0};
};

// The rule itself, one for the process (serverWaitRule()); a test makes its own.
class ServerWaitRule {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Timing = ServerWaitTiming;

    explicit ServerWaitRule(Clock clock = {}, Timing timing = {});
    ServerWaitRule(const ServerWaitRule&) = delete;
    ServerWaitRule& operator=(const ServerWaitRule&) = delete;

    // The face the waits show through (null: none, every call blocks); returns the previous one.
    // A new face starts a new session: the requests of the last one (ending, kept) are forgotten.
    ServerWait* setFace(ServerWait* face);
    ServerWait* face() const { return face_; }
    std::chrono::seconds askAfter() const;

    // Waits for `call`, just made, through the face (which must be installed). True when it
    // answered; false when the connection was given up (the call has come back by then, or was
    // left behind).
    bool waitForAnswer(PendingCall& call, WaitingCall kind = WaitingCall::Other);

    // A signal ends the session: a wait asks nothing from now on and is bounded. True when the
    // program may end at once; false when a wait shows: the end is kept until it is over.
    bool endSession();
    bool ending() const { return ending_; }
    // The display is gone: no event loop may run any more. The waiting call (if any) is awaited
    // blocking, bounded, and this returns only when it has answered or was given up; the caller
    // never goes back to it.
    void displayLost();
    // The user wants out during a wait (Escape, the progress's second Stop): the question comes
    // at once.
    void askNow();
    // A window's close box during a wait: kept until the wait is over, and the question comes at
    // once.
    void keepClose();
    // Whether a long operation showing progress may go on: not once the session ends or a close
    // is kept.
    bool operationMayGoOn() const { return !ending_ && !closeKept_; }
    // A request kept during a wait (a close, the session's end): whether one is kept, and taking
    // it once the wait is over, to carry it out (true: close the main window).
    bool requestKept() const { return closeKept_ || endKept_; }
    bool takeKeptRequest();

    // A call was left behind inside the client library (noted by the binding, any thread).
    void noteCallLeftBehind() { callsLeftBehind_.store(true); }
    bool callsLeftBehind() const { return callsLeftBehind_.load(); }
    PostedChanges& postedChanges() { return posted_; }
    const PostedChanges& postedChanges() const { return posted_; }
    // The process's exit code once the event loop returned `runCode` (or the start-up failed
    // with it): a failure as it is, else what became of the posted changes.
    int exitCode(int runCode) const { return runCode != 0 ? runCode : posted_.exitCode(); }

private:
    struct Current;
    std::chrono::steady_clock::time_point now() const { return clock_(); }
    std::chrono::milliseconds busyBudget();
    bool waitWithUser(PendingCall& call, WaitingCall kind, std::chrono::steady_clock::time_point started);
    // Awaits the answer blocking until `deadline`, then gives up. True when it answered.
    bool awaitUntil(PendingCall& call, std::chrono::steady_clock::time_point deadline);
    // A request arrived: the waiting call's events stop, and a question up is closed when no one
    // is there to answer it.
    void wake();

    Clock clock_;
    Timing timing_;
    ServerWait* face_ = nullptr;
    Current* current_ = nullptr;  // the innermost call waiting with the user
    bool ending_ = false;
    bool withoutLoop_ = false;
    bool askNow_ = false;
    bool closeKept_ = false;
    bool endKept_ = false;
    std::chrono::steady_clock::time_point loopLastRan_;
    bool loopMarkPending_ = false;
    std::atomic<bool> callsLeftBehind_{false};
    PostedChanges posted_;
};

// The process's own rule.
ServerWaitRule& serverWaitRule();

ServerWait* serverWait();
// The installed face when called on the application's thread (the one that can show it), else
// null: a worker thread's database calls just wait.
ServerWait* serverWaitOnThisThread();
// Installs `wait` (null: none) as the process's face and returns the previous one.
ServerWait* setServerWait(ServerWait* wait);

// The time after which the user is asked whether to wait on, and after which a program being
// ended gives the connection up: PROJECT1_SERVER_WAIT_SECONDS, default 15.
int serverWaitSeconds();

// Notes in the process's posted changes (see PostedChanges).
void noteChangesNotCommitted();
void noteCommitOutcomeUnknown();
