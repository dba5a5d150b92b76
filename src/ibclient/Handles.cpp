// The move-only handles: an attachment and a transaction on it.
#include "ibclient/CallThread.h"
#include "ibclient/ClientApi.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <iterator>

namespace ibclient {

namespace {

// The client library takes SIGINT and SIGTERM for itself at the first attach of the process (not
// when it is loaded; also when that attach fails): its handler wakes a thread of its own that
// shuts the whole library down, which leaves the process running with a dead library, or crashes
// it when a remote cursor is open. How the process ends on a signal is the application's choice,
// so an attach puts back the dispositions it found. SIGHUP, which the application ends on as it
// does on the other two, is kept as well: the Firebird 3 library leaves it alone, but another
// build of the library taking it would shut down the same way. The library installs its handlers
// once, so later attaches leave them alone.
class SignalDispositionsKept {
public:
    SignalDispositionsKept()
    {
        for (std::size_t i = 0; i < std::size(signals_); ++i)
            sigaction(signals_[i], nullptr, &saved_[i]);
    }
    ~SignalDispositionsKept()
    {
        for (std::size_t i = 0; i < std::size(signals_); ++i)
            sigaction(signals_[i], &saved_[i], nullptr);
    }
    SignalDispositionsKept(const SignalDispositionsKept&) = delete;
    SignalDispositionsKept& operator=(const SignalDispositionsKept&) = delete;

private:
    static constexpr int signals_[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction saved_[std::size(signals_)] {};
};

// Whether a database name goes to a server (host:path, host/port:path, a protocol prefix) rather
// than to a file opened in-process.
bool isRemoteName(const QByteArray& name)
{
    if (name.contains("://"))
        return true;
    return !name.startsWith('/') && name.indexOf(':') > 0;
}

}  // namespace

Attachment::Attachment(Attachment&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)), utf8Text_(other.utf8Text_), link_(std::move(other.link_))
{
}

Attachment& Attachment::operator=(Attachment&& other) noexcept
{
    if (this != &other) {
        detachQuietly();
        handle_ = std::exchange(other.handle_, 0);
        utf8Text_ = other.utf8Text_;
        link_ = std::move(other.link_);
    }
    return *this;
}

Attachment::~Attachment()
{
    detachQuietly();
}

void Attachment::attach(const QString& databaseName, const QByteArray& dpb)
{
    // What the call uses lives as long as the call: an attach has no handle to cancel, so a
    // given-up attach is left behind in the library and may answer after this function is gone.
    struct Call {
        ISC_STATUS_ARRAY s{};
        QByteArray name;
        QByteArray dpb;
        isc_db_handle h = 0;
        std::atomic<bool> leftBehind{false};

        void run()
        {
            {
                const SignalDispositionsKept keep;
                fn().attach_database(s, short(name.size()), name.constData(), &h, short(dpb.size()), dpb.constData());
            }
            if (leftBehind.load() && h) {
                ISC_STATUS_ARRAY ignored;
                fn().detach_database(ignored, &h);
            }
        }
    };
    auto call = std::make_shared<Call>();
    call->name = databaseName.toUtf8();
    call->dpb = dpb;
    auto link = std::make_shared<Link>();
    link->remote = isRemoteName(call->name);
    if (link->viaThread()) {
        try {
            link->run([](void* c) { static_cast<Call*>(c)->run(); }, call.get(), call->s, call);
        } catch (...) {
            call->leftBehind.store(true);
            throw;
        }
    } else {
        call->run();
    }
    check(call->s);
    handle_ = call->h;
    link->handle = call->h;
    link_ = std::move(link);
}

void Attachment::detach()
{
    if (!handle_)
        return;
    ISC_STATUS_ARRAY s;
    onServer(link_.get(), s, [&] { fn().detach_database(s, &handle_); });
    check(s);
    handle_ = 0;
    link_.reset();
}

void Attachment::detachQuietly() noexcept
{
    if (!handle_)
        return;
    ISC_STATUS_ARRAY s;
    onServerQuietly(link_.get(), s, [&] { fn().detach_database(s, &handle_); });
    handle_ = 0;
    link_.reset();
}

bool Attachment::detachAfterLoss() noexcept
{
    if (!handle_)
        return true;
    ISC_STATUS_ARRAY s;
    if (!onServerQuietly(link_.get(), s, [&] { fn().detach_database(s, &handle_); }))
        return false;
    if (s[0] == 1 && s[1] != 0)
        return false;
    handle_ = 0;
    link_.reset();
    return true;
}

bool Attachment::remote() const
{
    return link_ && link_->remote;
}

int Attachment::sqlDialect()
{
    ISC_STATUS_ARRAY s;
    const char item = isc_info_db_sql_dialect;
    char buf[32] = {};
    onServer(link_.get(), s, [&] { fn().database_info(s, &handle_, 1, &item, sizeof buf, buf); });
    check(s);
    if (buf[0] != isc_info_db_sql_dialect)
        return 1;  // an old server that does not know the item: dialect 1
    return int(littleEndian(buf + 3, int(littleEndian(buf + 1, 2))));
}

Transaction::Transaction(Transaction&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)), changed_(other.changed_), link_(std::move(other.link_))
{
}

Transaction& Transaction::operator=(Transaction&& other) noexcept
{
    if (this != &other) {
        rollbackQuietly();
        handle_ = std::exchange(other.handle_, 0);
        changed_ = other.changed_;
        link_ = std::move(other.link_);
    }
    return *this;
}

Transaction::~Transaction()
{
    rollbackQuietly();
}

void Transaction::start(Attachment& db, const QByteArray& tpb)
{
    ISC_STATUS_ARRAY s;
    isc_tr_handle h = 0;
    onServer(db.link().get(), s, [&] {
        fn().start_transaction(s, &h, 1, reinterpret_cast<isc_db_handle*>(db.handle()), int(tpb.size()), tpb.constData());
    });
    check(s);
    handle_ = h;
    changed_ = false;
    link_ = db.link();
}

namespace {
// A commit that failed on the network (a read error: the request went out, the answer did not
// come; or the user gave up waiting for the answer) may have been carried out by the server: its
// outcome is unknown. A write error (the request never left), the server ending the attachment
// (which rolls back), or a refusal are known failures.
// A commit whose wait was ended with the program (no display left) never returns to its caller,
// and the commit tried again at the shutdown fails on the given-up link as unsent: the link keeps
// that an earlier commit went out unanswered.
template <class F>
void commitCall(const std::shared_ptr<Link>& link, F&& call)
{
    ISC_STATUS_ARRAY s;
    bool ignored = false;
    bool& unanswered = link ? link->commitUnanswered : ignored;
    const bool earlierUnanswered = std::exchange(unanswered, true);
    try {
        onServer(link.get(), s, [&] { call(s); }, WaitingCall::Commit);
        check(s);
        unanswered = false;
    } catch (EIBInterBaseError& e) {
        constexpr long netReadErr = 335544726, lostDbConnection = 335544741;
        constexpr long netWriteErr = 335544727, attShutdown = 335544856;
        const std::vector<long>& codes = e.gdsCodes();
        const bool knownUnsent = !codes.empty() && (codes.front() == netWriteErr || codes.front() == attShutdown);
        const bool answerLost = std::find(codes.begin(), codes.end(), netReadErr) != codes.end()
                                || std::find(codes.begin(), codes.end(), lostDbConnection) != codes.end();
        unanswered = earlierUnanswered || (answerLost && !knownUnsent);
        if (unanswered)
            e.setOutcomeUnknown();
        throw;
    }
}
}  // namespace

void Transaction::commit()
{
    commitCall(link_, [&](ISC_STATUS* s) { fn().commit_transaction(s, &handle_); });
    handle_ = 0;
}

void Transaction::commitRetaining()
{
    commitCall(link_, [&](ISC_STATUS* s) { fn().commit_retaining(s, &handle_); });
    changed_ = false;
}

void Transaction::rollback()
{
    ISC_STATUS_ARRAY s;
    onServer(link_.get(), s, [&] { fn().rollback_transaction(s, &handle_); });
    check(s);
    handle_ = 0;
}

void Transaction::rollbackRetaining()
{
    ISC_STATUS_ARRAY s;
    onServer(link_.get(), s, [&] { fn().rollback_retaining(s, &handle_); });
    check(s);
    changed_ = false;
}

void Transaction::rollbackQuietly() noexcept
{
    if (!handle_)
        return;
    ISC_STATUS_ARRAY s;
    onServerQuietly(link_.get(), s, [&] { fn().rollback_transaction(s, &handle_); });
    handle_ = 0;
}

}  // namespace ibclient
