#pragma once
// How the user waits for a database server that is slow to answer. The database layer runs a
// call to a remote server off the GUI thread and, when no answer has come within a second, waits
// through the installed ServerWait: it shows that the program waits, keeps the windows painting,
// holds back what the user does, and after a longer time asks whether to go on waiting or to give
// the connection up. The application object installs one for its life; without one every call
// simply blocks its thread, as a call from a worker thread or a test of the data layer does.

#include <QString>

class ServerWait {
public:
    virtual ~ServerWait() = default;
    // A call has not answered within the busy delay: the busy cursor, input held until end().
    virtual void begin() = 0;
    virtual void end() = 0;
    // The call has gone unanswered for `seconds`: asks (modally) whether to wait on. True to wait
    // on, false to give the connection up. dismissQuestion() closes the question when the answer
    // comes meanwhile (what the question returns is then ignored).
    virtual bool askWaitOn(int seconds) = 0;
    virtual void dismissQuestion() = 0;
};

ServerWait* serverWait();
// Installs `wait` (null: none) and returns the previous one.
ServerWait* setServerWait(ServerWait* wait);

// The time after which the user is asked whether to wait on: PROJECT1_SERVER_WAIT_SECONDS,
// default 15.
int serverWaitSeconds();
