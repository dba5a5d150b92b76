#pragma once
// The road to a server and the user's wait on it: inside the binding only. The rule it keeps:
//
// - One outstanding call per attachment. Every call of an attachment, and of the transactions and
//   statements made on it, goes through the attachment's Link. While a call of the GUI thread
//   awaits its answer no second call goes out on that link: a new call is refused with EAbort,
//   and a call that only releases a handle is skipped (onServerQuietly).
// - What runs where. A call to a remote server made on the application's thread while a
//   ServerWait is installed goes out from the link's own thread (CallThread), which makes the
//   library call and nothing else; the GUI thread waits for it. Every other call (an embedded
//   database, a worker thread, no ServerWait, no application) is made directly on the caller's
//   thread, which simply blocks.
// - The wait on the server's answer, on the GUI thread: how long before it shows, the question,
//   what a signal or a lost display does, all decided by rtl/ServerWait.h (ServerWaitRule). This
//   side only carries it out: giving the connection up is fb_cancel_operation(fb_cancel_abort),
//   which closes the client's side of the connection so the blocked call returns, the failure
//   then raised as a lost connection (isc_lost_db_connection added to its codes); cancelling a
//   change is fb_cancel_operation(fb_cancel_raise), which fails that statement alone with
//   "operation was cancelled". An attach has no handle to cancel: its thread is left behind in
//   the library with what it uses, and the rule is told (noteCallLeftBehind()). A long fetch over
//   the call thread is handed a batch of rows at a time (Statement::fetch).

#include "ibclient/Functions.h"
#include "rtl/ServerWait.h"

#include <memory>
#include <type_traits>
#include <utility>

namespace ibclient {

class CallThread;

struct Link {
    bool remote = false;
    isc_db_handle handle = 0;  // for a cancel; 0 until the attach has answered
    bool outstanding = false;  // a call of the GUI thread awaits its answer
    bool commitUnanswered = false;  // a commit went out and its answer never came back to its caller
    std::unique_ptr<CallThread> thread;

    Link();
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Whether calls go through the link's thread now (a remote database, the GUI thread, a
    // ServerWait installed).
    bool viaThread() const;

    // Makes `call` from the link's thread and waits for it; the call writes its result into
    // `status`. After the user gave the connection up, throws it as a lost connection. `keep`
    // holds what the call uses when the call may be left behind still running (the attach, which
    // has no handle to cancel): it lives as long as the call.
    // `kind` says what the question asks (a change may be cancelled alone).
    void run(void (*call)(void*), void* context, ISC_STATUS* status, std::shared_ptr<void> keep = {},
             WaitingCall kind = WaitingCall::Other);

};

// Makes the library call `call` (which writes its result into `status`) for `link`: through the
// link's thread while the GUI waits, else directly.
template <class F>
void onServer(Link* link, ISC_STATUS* status, F&& call, WaitingCall kind = WaitingCall::Other)
{
    if (!link || !link->viaThread()) {
        call();
        return;
    }
    link->run([](void* f) { (*static_cast<std::remove_reference_t<F>*>(f))(); }, &call, status, {}, kind);
}

// As onServer, for the calls that release a handle and must not fail: while another call of the
// link awaits its answer this one is not made (no second call goes to the attachment), and a
// given-up connection raises nothing. False when the call was not made.
template <class F>
bool onServerQuietly(Link* link, ISC_STATUS* status, F&& call) noexcept
{
    if (link && link->outstanding)
        return false;
    try {
        onServer(link, status, std::forward<F>(call));
    } catch (...) {
    }
    return true;
}

}  // namespace ibclient
