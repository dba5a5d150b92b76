#pragma once
// How the user waits for a database server that is slow to answer. The database layer runs a
// call to a remote server off the GUI thread and, when no answer has come within a second, waits
// through the installed ServerWait: it shows that the program waits, keeps the windows painting,
// holds back what the user does, and after a longer time asks whether to go on waiting or to give
// the connection up. The application object installs one for its life; without one every call
// simply blocks its thread, as a call from a worker thread or a test of the data layer does.
//
// Requests that arrive during a wait are kept, never dropped: the end of the program (a signal, the
// display gone) makes the wait bounded and asks nothing, as no one is there to answer; the user's
// close request asks the question at once. Both are acted on by the application once the wait is
// over.

#include <QString>

#include <functional>

// What a waiting call is, for the words and the choices of the question: a commit (given up,
// its outcome is unknown), a change of a row (an insert, update or delete, which the server may
// hold while another user's uncommitted change locks the row, and which can be cancelled alone),
// or anything else.
enum class WaitingCall { Other, Commit, Change };

// The user's answer to the question.
enum class WaitAnswer { WaitOn, GiveUp, CancelCall };

class ServerWait {
public:
    virtual ~ServerWait() = default;
    // A call has not answered within the busy delay: the busy cursor, input held until end().
    virtual void begin() = 0;
    virtual void end() = 0;
    // Whether a call waits through it now (between begin() and end()).
    virtual bool waiting() const = 0;
    // The call has gone unanswered for `seconds`: asks (modally) whether to wait on, to give the
    // connection up or, for a change, to cancel that call alone. dismissQuestion() closes the
    // question when the answer comes meanwhile (what the question returns is then ignored).
    virtual WaitAnswer askWaitOn(int seconds, WaitingCall call) = 0;
    virtual void dismissQuestion() = 0;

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

    // The program is being ended with no one to answer (a signal, the display gone): from now on a
    // wait asks nothing, and a call that has gone unanswered for serverWaitSeconds() is given up.
    void setEnding();
    bool ending() const { return ending_; }
    // As setEnding(), and no event loop may run any more (the display is gone): a wait then waits
    // for the answer blocking, bounded as above.
    void setEndingWithoutDisplay();
    bool withoutEventLoop() const { return withoutLoop_; }
    // The user wants out during a wait (the close box, Escape): the question comes at once.
    void askNow();
    // For the waiting call: whether askNow() was asked since the last take.
    bool takeAskNow();

    // For the waiting call: what wakes its wait when one of the requests above arrives, and how it
    // ends without an event loop (the display is gone under it): waiting for the answer at most
    // until the call has gone unanswered for serverWaitSeconds(), else giving the connection up.
    // Null when no call waits.
    void setWaiter(std::function<void()> wake, std::function<void()> finishWithoutUser);
    // Ends the waiting call's wait without an event loop (see setWaiter); the caller never returns
    // to the waiting call. Nothing when no call waits.
    void finishWithoutUser();

private:
    bool ending_ = false;
    bool withoutLoop_ = false;
    bool askNow_ = false;
    std::function<void()> wake_;
    std::function<void()> finish_;
};

ServerWait* serverWait();
// The installed wait when called on the application's thread (the one that can show it), else
// null: a worker thread's database calls just wait.
ServerWait* serverWaitOnThisThread();
// Installs `wait` (null: none) and returns the previous one.
ServerWait* setServerWait(ServerWait* wait);

// The time after which the user is asked whether to wait on, and after which a program being
// ended gives the connection up: PROJECT1_SERVER_WAIT_SECONDS, default 15.
int serverWaitSeconds();

// What became of the changes posted in this process, for its exit code: noted wherever the
// system learns that posted changes were not committed (a connection lost or given up, a refused
// commit), or that a commit was sent and its answer never came (committed or not, no one can
// tell from here), which the user was told or, with no display, standard error says.
void noteChangesNotCommitted();
bool changesNotCommitted();
void noteCommitOutcomeUnknown();
bool commitOutcomeUnknown();
// The exit code that tells what became of the posted changes: 0 when every commit is known to
// have been made (or nothing was posted), 1 when posted changes were not committed, else 3 when
// the outcome of a commit is unknown.
int postedChangesExitCode();
// The same for a reader of standard error: empty with exit code 0.
QString postedChangesOutcomeText();
