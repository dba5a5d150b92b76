// The only file that includes ibase.h and calls the client library.
#include "ib/ClientApi.h"

#include "platform/CodePage.h"
#include "platform/Library.h"
#include "rtl/ServerWait.h"

#include <ibase.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QEvent>
#include <QEventLoop>
#include <QStringEncoder>
#include <QThread>
#include <QTime>
#include <QTimer>

#include <csignal>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>
#include <semaphore>
#include <thread>

namespace ibclient {

struct Functions {
    decltype(&isc_attach_database) attach_database = nullptr;
    decltype(&isc_detach_database) detach_database = nullptr;
    decltype(&isc_database_info) database_info = nullptr;
    decltype(&isc_start_transaction) start_transaction = nullptr;
    decltype(&isc_commit_transaction) commit_transaction = nullptr;
    decltype(&isc_commit_retaining) commit_retaining = nullptr;
    decltype(&isc_rollback_transaction) rollback_transaction = nullptr;
    decltype(&isc_rollback_retaining) rollback_retaining = nullptr;
    decltype(&isc_dsql_allocate_statement) dsql_allocate_statement = nullptr;
    decltype(&isc_dsql_prepare) dsql_prepare = nullptr;
    decltype(&isc_dsql_describe) dsql_describe = nullptr;
    decltype(&isc_dsql_describe_bind) dsql_describe_bind = nullptr;
    decltype(&isc_dsql_execute) dsql_execute = nullptr;
    decltype(&isc_dsql_execute2) dsql_execute2 = nullptr;
    decltype(&isc_dsql_exec_immed2) dsql_exec_immed2 = nullptr;
    decltype(&isc_dsql_fetch) dsql_fetch = nullptr;
    decltype(&isc_dsql_free_statement) dsql_free_statement = nullptr;
    decltype(&isc_dsql_sql_info) dsql_sql_info = nullptr;
    decltype(&isc_sqlcode) sqlcode = nullptr;
    decltype(&fb_interpret) interpret = nullptr;
    decltype(&fb_cancel_operation) cancel_operation = nullptr;
};

namespace {

std::shared_ptr<const Functions> g_functions;
std::once_flag g_loadOnce;

const Functions& fn()
{
    return *g_functions;
}

EIBInterBaseError makeError(const ISC_STATUS* status)
{
    const int sqlCode = fn().sqlcode(status);
    std::vector<long> codes;
    for (const ISC_STATUS* p = status; *p != isc_arg_end;) {
        const ISC_STATUS arg = *p++;
        if (arg == isc_arg_gds)
            codes.push_back(long(*p));
        if (arg == isc_arg_cstring)
            ++p;  // length, then pointer
        ++p;
    }
    QStringList lines;
    const ISC_STATUS* cursor = status;
    char line[1024];
    while (fn().interpret(line, sizeof line, &cursor) > 0)
        lines << QString::fromUtf8(line);
    QString text = lines.join(QStringLiteral("\r\n"));
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return EIBInterBaseError(text, sqlCode, std::move(codes));
}

[[noreturn]] void raise(const ISC_STATUS* status)
{
    EIBInterBaseError e = makeError(status);
    if (e.sqlCode() == -551)
        throw EIBInterBaseRoleError(e.message(), e.sqlCode(), e.gdsCodes());
    throw e;
}

inline void check(const ISC_STATUS* status)
{
    if (status[0] == 1 && status[1] != 0)
        raise(status);
}

// The client library takes SIGINT and SIGTERM for itself at the first attach of the process (not
// when it is loaded; also when that attach fails): its handler wakes a thread of its own that
// shuts the whole library down, which leaves the process running with a dead library, or crashes
// it when a remote cursor is open. How the process ends on a signal is the application's choice,
// so an attach puts back the dispositions it found. The library installs them once, so later
// attaches leave them alone.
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

struct Dpb {
    const char* name;
    int code;
    enum Kind { String, Number, Flag } kind;
};

// The standard database parameter names a parameter line may use.
constexpr Dpb dpbNames[] = {
    {"user_name", isc_dpb_user_name, Dpb::String},
    {"password", isc_dpb_password, Dpb::String},
    {"password_enc", isc_dpb_password_enc, Dpb::String},
    {"sys_user_name", isc_dpb_sys_user_name, Dpb::String},
    {"lc_ctype", isc_dpb_lc_ctype, Dpb::String},
    {"lc_messages", isc_dpb_lc_messages, Dpb::String},
    {"sql_role_name", isc_dpb_sql_role_name, Dpb::String},
    {"sql_dialect", isc_dpb_sql_dialect, Dpb::Number},
    {"num_buffers", isc_dpb_num_buffers, Dpb::Number},
    {"page_size", isc_dpb_page_size, Dpb::Number},
    {"force_write", isc_dpb_force_write, Dpb::Number},
    {"no_reserve", isc_dpb_no_reserve, Dpb::Number},
    {"connect_timeout", isc_dpb_connect_timeout, Dpb::Number},
    {"dummy_packet_interval", isc_dpb_dummy_packet_interval, Dpb::Number},
    {"sweep_interval", isc_dpb_sweep_interval, Dpb::Number},
    {"set_page_buffers", isc_dpb_set_page_buffers, Dpb::Number},
    {"no_garbage_collect", isc_dpb_no_garbage_collect, Dpb::Flag},
    {"garbage_collect", isc_dpb_garbage_collect, Dpb::Flag},
    {"no_db_triggers", isc_dpb_no_db_triggers, Dpb::Number},
    {"working_directory", isc_dpb_working_directory, Dpb::String},
    {"process_name", isc_dpb_process_name, Dpb::String},
    {"process_id", isc_dpb_process_id, Dpb::Number},
    {"set_db_sql_dialect", isc_dpb_set_db_sql_dialect, Dpb::Number},
    {"set_db_readonly", isc_dpb_set_db_readonly, Dpb::Number},
    {"set_db_charset", isc_dpb_set_db_charset, Dpb::String},
    {"activate_shadow", isc_dpb_activate_shadow, Dpb::Flag},
    {"delete_shadow", isc_dpb_delete_shadow, Dpb::Flag},
    {"damaged", isc_dpb_damaged, Dpb::Flag},
    {"online", isc_dpb_online, Dpb::Flag},
    {"shutdown", isc_dpb_shutdown, Dpb::Number},
    {"shutdown_delay", isc_dpb_shutdown_delay, Dpb::Number},
    {"dbkey_scope", isc_dpb_dbkey_scope, Dpb::Number},
    {"overwrite", isc_dpb_overwrite, Dpb::Number},
    {"sec_attach", isc_dpb_sec_attach, Dpb::Number},
};

struct SqldaDeleter {
    void operator()(XSQLDA* p) const noexcept { std::free(p); }
};
using SqldaPtr = std::unique_ptr<XSQLDA, SqldaDeleter>;

SqldaPtr makeSqlda(int n)
{
    n = std::max(n, 1);
    auto* p = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n)));
    if (!p)
        throw std::bad_alloc();
    p->version = SQLDA_VERSION1;
    p->sqln = short(n);
    return SqldaPtr(p);
}

SqlType typeOf(const XSQLVAR& v)
{
    switch (v.sqltype & ~1) {
    case SQL_TEXT: return SqlType::Text;
    case SQL_VARYING: return SqlType::Varying;
    case SQL_SHORT: return SqlType::Short;
    case SQL_LONG: return SqlType::Long;
    case SQL_INT64: return SqlType::Int64;
    case SQL_FLOAT: return SqlType::Float;
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return SqlType::Double;
    case SQL_TYPE_DATE: return SqlType::Date;
    case SQL_TYPE_TIME: return SqlType::Time;
    case SQL_TIMESTAMP: return SqlType::Timestamp;
    case SQL_BLOB: return SqlType::Blob;
    case SQL_BOOLEAN: return SqlType::Boolean;
    default: return SqlType::Other;
    }
}

Column describe(const XSQLVAR& v)
{
    Column c;
    c.type = typeOf(v);
    c.subType = v.sqlsubtype;
    c.scale = v.sqlscale;
    c.length = v.sqllen;
    c.nullable = (v.sqltype & 1) != 0;
    c.name = QString::fromUtf8(v.sqlname, v.sqlname_length);
    c.alias = QString::fromUtf8(v.aliasname, v.aliasname_length);
    return c;
}

// Room in an output buffer for one value of the variable's type.
int bufferSize(const XSQLVAR& v)
{
    return (v.sqltype & ~1) == SQL_VARYING ? v.sqllen + 2 : v.sqllen;
}

// A 4-byte parameter value: its length, then the value little-endian, as DPB and TPB take it.
void appendInt32(QByteArray& buffer, qint32 n)
{
    buffer.append(char(4));
    for (int i = 0; i < 4; ++i)
        buffer.append(char((n >> (8 * i)) & 0xff));
}

// An unsigned little-endian integer of the server's information buffers (at most 4 bytes read).
std::uint32_t littleEndian(const char* p, int length)
{
    std::uint32_t v = 0;
    for (int i = 0; i < length && i < 4; ++i)
        v |= std::uint32_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

qint64 pow10(int n)
{
    qint64 r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

}  // namespace

// ---- The road to the server ----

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

// Whether a database name goes to a server (host:path, host/port:path, a protocol prefix) rather
// than to a file opened in-process.
bool isRemoteName(const QByteArray& name)
{
    if (name.contains("://"))
        return true;
    return !name.startsWith('/') && name.indexOf(':') > 0;
}

// Calls through a waiting GUI are made only on the application's thread while its waiter is
// installed; anywhere else the calling thread simply blocks.
bool waitThroughGui()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return serverWait() && app && QThread::currentThread() == app->thread();
}

}  // namespace

struct Link {
    bool remote = false;
    isc_db_handle handle = 0;  // for a cancel; 0 until the attach has answered
    bool outstanding = false;  // a call of the GUI thread awaits its answer
    std::unique_ptr<CallThread> thread;

    ~Link()
    {
        if (thread && !thread->finished())
            (void)thread.release()->abandon();
    }

    bool viaThread() const { return remote && waitThroughGui(); }

    // Makes `call` from the link's thread and waits for it; the call writes its result into
    // `status`. After the user gave the connection up, throws it as a lost connection. `keep`
    // holds what the call uses when the call may be left behind still running (the attach, which
    // has no handle to cancel): it lives as long as the call.
    void run(void (*call)(void*), void* context, ISC_STATUS* status, std::shared_ptr<void> keep = {})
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
        if (waitWithUser(started))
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
    void giveUp()
    {
        if (handle) {
            ISC_STATUS_ARRAY s;
            fn().cancel_operation(s, &handle, fb_cancel_abort);
        } else {
            thread.release()->abandon();
            g_callsLeftBehind.store(true);
        }
    }

    // Waits for the answer without an event loop until `deadline`, then gives up. True when it
    // answered. The call's end is collected (unless it was left behind).
    bool waitBlocking(std::chrono::steady_clock::time_point deadline)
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
    bool waitWithUser(std::chrono::steady_clock::time_point started)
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
            const bool waitOn = ui->askWaitOn(waited);
            watch->asking = false;
            if (watch->answered)
                break;
            if (ui->ending()) {
                // Ended while the question was up: the answer no longer counts; bounded as above.
                askAt = std::min(askAt, started + askAfter);
                continue;
            }
            if (waitOn) {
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
};

namespace {

// Makes the library call `call` (which writes its result into `status`) for `link`: through the
// link's thread while the GUI waits, else directly.
template <class F>
void onServer(Link* link, ISC_STATUS* status, F&& call)
{
    if (!link || !link->viaThread()) {
        call();
        return;
    }
    link->run([](void* f) { (*static_cast<std::remove_reference_t<F>*>(f))(); }, &call, status);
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

}  // namespace

// The connection's own set no longer matters: the server sends every other set converted to it
// (described as such), and NONE as its stored bytes on any connection.
TextEncoding textEncoding(int charsetId, bool /*utf8Connection*/)
{
    switch (charsetId & 0xff) {
    case 1: return TextEncoding::Hex;        // OCTETS
    case 3: case 4: return TextEncoding::Utf8;  // UNICODE_FSS, UTF8
    case 0: return TextEncoding::AnsiCodePage;  // NONE: never transliterated, whatever the connection
    default: return TextEncoding::Latin1;
    }
}

std::shared_ptr<const Functions> loadFunctions(const QString& windowsName)
{
    void* lib = loadLibraryByWindowsName(windowsName);
    if (!lib)
        throw EIBClientError(QStringLiteral("InterBase library %1 not found in the path. Please install "
                                            "InterBase to use this functionality").arg(windowsName));
    auto f = std::make_shared<Functions>();
    auto resolve = [&](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(resolveSymbol(lib, name));
        if (!slot)
            throw EIBClientError(QStringLiteral("The InterBase library %1 has no entry point %2")
                                     .arg(windowsName, QString::fromLatin1(name)));
    };
    resolve(f->attach_database, "isc_attach_database");
    resolve(f->detach_database, "isc_detach_database");
    resolve(f->database_info, "isc_database_info");
    resolve(f->start_transaction, "isc_start_transaction");
    resolve(f->commit_transaction, "isc_commit_transaction");
    resolve(f->commit_retaining, "isc_commit_retaining");
    resolve(f->rollback_transaction, "isc_rollback_transaction");
    resolve(f->rollback_retaining, "isc_rollback_retaining");
    resolve(f->dsql_allocate_statement, "isc_dsql_allocate_statement");
    resolve(f->dsql_prepare, "isc_dsql_prepare");
    resolve(f->dsql_describe, "isc_dsql_describe");
    resolve(f->dsql_describe_bind, "isc_dsql_describe_bind");
    resolve(f->dsql_execute, "isc_dsql_execute");
    resolve(f->dsql_execute2, "isc_dsql_execute2");
    resolve(f->dsql_exec_immed2, "isc_dsql_exec_immed2");
    resolve(f->dsql_fetch, "isc_dsql_fetch");
    resolve(f->dsql_free_statement, "isc_dsql_free_statement");
    resolve(f->dsql_sql_info, "isc_dsql_sql_info");
    resolve(f->sqlcode, "isc_sqlcode");
    resolve(f->interpret, "fb_interpret");
    resolve(f->cancel_operation, "fb_cancel_operation");
    return f;
}

bool callsLeftBehind()
{
    return g_callsLeftBehind.load();
}

void ensureLoaded()
{
    // A failed load leaves the flag unset, so a later creation tries again.
    std::call_once(g_loadOnce, [] { g_functions = loadFunctions(QStringLiteral("gds32.dll")); });
}

QByteArray buildDpb(const QList<QByteArray>& params)
{
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    for (const QByteArray& line : params) {
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype eq = line.indexOf('=');
        const QString name = QString::fromUtf8(eq < 0 ? line : line.left(eq)).trimmed();
        const QByteArray value = eq < 0 ? QByteArray() : line.mid(eq + 1);
        QString key = name.toLower();
        if (key.startsWith(QLatin1String("isc_dpb_")))
            key = key.mid(8);
        const Dpb* found = nullptr;
        for (const Dpb& d : dpbNames)
            if (key == QLatin1String(d.name))
                found = &d;
        if (!found)
            throw EIBClientError(QStringLiteral("DPB Constant (%1) is unknown").arg(name));
        dpb.append(char(found->code));
        switch (found->kind) {
        case Dpb::String:
            // One length byte: a longer value cannot be carried, and a cut one would be wrong.
            if (value.size() > 255)
                throw EIBClientError(QStringLiteral("The connection parameter %1 is %2 bytes long; a connection "
                                                    "parameter holds at most 255 bytes")
                                         .arg(name)
                                         .arg(value.size()));
            dpb.append(char(value.size()));
            dpb.append(value);
            break;
        case Dpb::Number:
            appendInt32(dpb, value.trimmed().toInt());
            break;
        case Dpb::Flag:
            dpb.append(char(0));
            break;
        }
    }
    return dpb;
}

QByteArray standardTpb(int lockTimeoutSeconds)
{
    QByteArray tpb;
    tpb.append(char(isc_tpb_version3));
    tpb.append(char(isc_tpb_concurrency));
    tpb.append(char(isc_tpb_write));
    tpb.append(char(isc_tpb_wait));
    if (lockTimeoutSeconds > 0) {
        tpb.append(char(isc_tpb_lock_timeout));
        appendInt32(tpb, lockTimeoutSeconds);
    }
    return tpb;
}

QByteArray readOnlyTpb()
{
    QByteArray tpb;
    tpb.append(char(isc_tpb_version3));
    tpb.append(char(isc_tpb_read_committed));
    tpb.append(char(isc_tpb_rec_version));
    tpb.append(char(isc_tpb_read));
    tpb.append(char(isc_tpb_nowait));
    return tpb;
}

// ---- Attachment ----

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

// ---- Transaction ----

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

void Transaction::commit()
{
    ISC_STATUS_ARRAY s;
    onServer(link_.get(), s, [&] { fn().commit_transaction(s, &handle_); });
    check(s);
    handle_ = 0;
}

void Transaction::commitRetaining()
{
    ISC_STATUS_ARRAY s;
    onServer(link_.get(), s, [&] { fn().commit_retaining(s, &handle_); });
    check(s);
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

// ---- Statement ----

struct Statement::Impl {
    isc_stmt_handle handle = 0;
    std::shared_ptr<Link> link;
    bool select = false;
    bool cursorOpen = false;
    SqldaPtr out;
    SqldaPtr in;
    std::vector<Column> columns;
    std::vector<Column> params;
    std::vector<char> outBuffer;
    std::vector<short> outNull;
    // One buffer per parameter, kept across executes: binding a value copies it in place and
    // allocates only when a value is longer than any before it.
    std::vector<std::vector<char>> inData;
    std::vector<short> inNull;
    QStringEncoder utf8{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    bool utf8Connection = true;

    bool isText(int i) const
    {
        const SqlType t = params[size_t(i)].type;
        return t == SqlType::Text || t == SqlType::Varying;
    }
    // The character set a text parameter is sent in: the one it was described in, which is the
    // one the same column's value arrives in; NONE (the connection's) for other parameters.
    short textCharset(int i) const { return isText(i) ? short(params[size_t(i)].subType) : short(0); }

    char* paramBuffer(int i, std::size_t size)
    {
        std::vector<char>& buf = inData[size_t(i)];
        buf.resize(std::max<std::size_t>(size, 1));
        return buf.data();
    }

    void layoutOutput()
    {
        // One block for every column, each value aligned to 8 bytes, so a fetch writes one
        // contiguous area that the row packer reads in order.
        std::size_t size = 0;
        std::vector<std::size_t> offsets(size_t(out->sqld));
        for (int i = 0; i < out->sqld; ++i) {
            offsets[size_t(i)] = size;
            size += (std::size_t(bufferSize(out->sqlvar[i])) + 7) & ~std::size_t(7);
        }
        outBuffer.assign(std::max<std::size_t>(size, 8), 0);
        outNull.assign(size_t(std::max<int>(out->sqld, 1)), 0);
        for (int i = 0; i < out->sqld; ++i) {
            out->sqlvar[i].sqldata = outBuffer.data() + offsets[size_t(i)];
            out->sqlvar[i].sqlind = &outNull[size_t(i)];
        }
    }
};

Statement::Statement()
    : d(std::make_unique<Impl>())
{
}

Statement::Statement(Statement&& other) noexcept
    : d(std::exchange(other.d, std::make_unique<Impl>()))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        free();
        std::swap(d, other.d);
    }
    return *this;
}

Statement::~Statement()
{
    free();
}

void Statement::prepare(Attachment& db, Transaction& tr, const QString& sql, int dialect)
{
    free();
    d->utf8Connection = db.utf8Text();
    d->link = db.link();
    Link* link = d->link.get();
    ISC_STATUS_ARRAY s;
    onServer(link, s, [&] { fn().dsql_allocate_statement(s, reinterpret_cast<isc_db_handle*>(db.handle()), &d->handle); });
    check(s);
    try {
        const QByteArray text = d->utf8Connection ? sql.toUtf8() : sql.toLatin1();
        d->out = makeSqlda(16);
        onServer(link, s, [&] {
            fn().dsql_prepare(s, reinterpret_cast<isc_tr_handle*>(tr.handle()), &d->handle, 0, text.constData(),
                              static_cast<unsigned short>(dialect), d->out.get());
        });
        check(s);
        if (d->out->sqld > d->out->sqln) {
            d->out = makeSqlda(d->out->sqld);
            onServer(link, s, [&] { fn().dsql_describe(s, &d->handle, SQLDA_VERSION1, d->out.get()); });
            check(s);
        }
        d->in = makeSqlda(8);
        onServer(link, s, [&] { fn().dsql_describe_bind(s, &d->handle, SQLDA_VERSION1, d->in.get()); });
        check(s);
        if (d->in->sqld > d->in->sqln) {
            d->in = makeSqlda(d->in->sqld);
            onServer(link, s, [&] { fn().dsql_describe_bind(s, &d->handle, SQLDA_VERSION1, d->in.get()); });
            check(s);
        }
        const char item = isc_info_sql_stmt_type;
        char info[16] = {};
        onServer(link, s, [&] { fn().dsql_sql_info(s, &d->handle, 1, &item, sizeof info, info); });
        check(s);
        const int type = int(littleEndian(info + 3, int(littleEndian(info + 1, 2))));
        d->select = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
    } catch (...) {
        free();
        throw;
    }
    d->columns.clear();
    for (int i = 0; i < d->out->sqld; ++i)
        d->columns.push_back(describe(d->out->sqlvar[i]));
    d->layoutOutput();
    d->params.clear();
    for (int i = 0; i < d->in->sqld; ++i)
        d->params.push_back(describe(d->in->sqlvar[i]));
    d->inData.assign(size_t(d->in->sqld), {});
    d->inNull.assign(size_t(std::max<int>(d->in->sqld, 1)), -1);
    for (int i = 0; i < d->in->sqld; ++i) {
        d->in->sqlvar[i].sqlind = &d->inNull[size_t(i)];
        d->in->sqlvar[i].sqltype |= 1;
    }
}

void Statement::executeOnce(Attachment& db, Transaction& tr, const QString& sql, int dialect,
                            const std::vector<Column>& outputs)
{
    free();
    d->utf8Connection = db.utf8Text();
    d->select = false;
    d->out = makeSqlda(int(outputs.size()));
    d->out->sqld = short(outputs.size());
    for (int i = 0; i < int(outputs.size()); ++i) {
        XSQLVAR& v = d->out->sqlvar[i];
        const Column& c = outputs[size_t(i)];
        v.sqltype = short((c.type == SqlType::Varying ? SQL_VARYING : SQL_LONG) | 1);
        v.sqlsubtype = short(c.type == SqlType::Varying ? c.subType : 0);
        v.sqlscale = 0;
        v.sqllen = short(c.type == SqlType::Varying ? c.length : 4);
    }
    d->columns = outputs;
    d->layoutOutput();
    const QByteArray text = d->utf8Connection ? sql.toUtf8() : sql.toLatin1();
    ISC_STATUS_ARRAY s;
    onServer(db.link().get(), s, [&] {
        fn().dsql_exec_immed2(s, reinterpret_cast<isc_db_handle*>(db.handle()), reinterpret_cast<isc_tr_handle*>(tr.handle()),
                              0, text.constData(), static_cast<unsigned short>(dialect), nullptr, d->out.get());
    });
    check(s);
}

const std::vector<Column>& Statement::columns() const
{
    return d->columns;
}

void Statement::coerceToDouble(int i)
{
    XSQLVAR& v = d->out->sqlvar[i];
    v.sqltype = short(SQL_DOUBLE | (v.sqltype & 1));
    v.sqlscale = 0;
    v.sqllen = sizeof(double);
    d->columns[size_t(i)] = describe(v);
    d->layoutOutput();
}

void Statement::describeOutputLike(int i, const Statement& model, int j)
{
    XSQLVAR& v = d->out->sqlvar[i];
    const XSQLVAR& m = model.d->out->sqlvar[j];
    if ((v.sqltype & ~1) == (m.sqltype & ~1) && v.sqlscale == m.sqlscale && v.sqllen == m.sqllen
        && v.sqlsubtype == m.sqlsubtype)
        return;
    v.sqltype = short((m.sqltype & ~1) | (v.sqltype & 1));
    v.sqlscale = m.sqlscale;
    v.sqllen = m.sqllen;
    v.sqlsubtype = m.sqlsubtype;
    d->columns[size_t(i)] = describe(v);
    d->layoutOutput();
}

void Statement::setParamBytes(int i, const QByteArray& bytes)
{
    const qsizetype n = std::min<qsizetype>(bytes.size(), 32767);
    char* p = d->paramBuffer(i, std::size_t(n));
    std::memcpy(p, bytes.constData(), std::size_t(n));
    setParamOctetsInPlace(i, p, int(n));
}

void Statement::setParamNull(int i)
{
    d->inNull[size_t(i)] = -1;
}

void Statement::setParamOctetsInPlace(int i, const char* data, int length)
{
    XSQLVAR& v = d->in->sqlvar[i];
    v.sqltype = SQL_TEXT | 1;
    v.sqlsubtype = 1;  // octets
    v.sqlscale = 0;
    v.sqllen = short(length);
    v.sqldata = const_cast<char*>(data);  // read only by the execute
    d->inNull[size_t(i)] = 0;
}

void Statement::setParamInPlace(int i, Storage storage, int scale, const char* data)
{
    XSQLVAR& v = d->in->sqlvar[i];
    // The cache's storage forms are the client library's own: integers and floats natively,
    // a date as days since 1858-11-17, a time in units of 100 microseconds, a timestamp as the
    // two, variable text as a 2-byte length and the bytes.
    short type = 0, length = 0;
    switch (storage) {
    case Storage::Int16: type = SQL_SHORT; length = 2; break;
    case Storage::Int32: type = SQL_LONG; length = 4; break;
    case Storage::Int64: type = SQL_INT64; length = 8; break;
    case Storage::Float32: type = SQL_FLOAT; length = 4; break;
    case Storage::Float64: type = SQL_DOUBLE; length = 8; break;
    case Storage::Date: type = SQL_TYPE_DATE; length = 4; break;
    case Storage::Time: type = SQL_TYPE_TIME; length = 4; break;
    case Storage::Timestamp: type = SQL_TIMESTAMP; length = 8; break;
    case Storage::VarText: {
        unsigned short n;
        std::memcpy(&n, data, 2);
        type = SQL_VARYING;
        length = short(std::clamp<int>(n, 1, 32765));  // the room declared; the prefix tells the length
        break;
    }
    case Storage::BlobId: type = SQL_BLOB; length = 8; break;
    case Storage::Boolean: type = SQL_BOOLEAN; length = 1; break;
    case Storage::FixedText:
        throw EIBClientError(QStringLiteral("Fixed-length text is bound by value"));
    }
    v.sqltype = short(type | 1);
    v.sqlscale = storage == Storage::Int16 || storage == Storage::Int32 || storage == Storage::Int64 ? short(-scale) : 0;
    v.sqlsubtype = storage == Storage::BlobId ? short(d->params[size_t(i)].subType)
                 : storage == Storage::VarText ? d->textCharset(i)
                                               : short(0);
    v.sqllen = length;
    v.sqldata = const_cast<char*>(data);  // read only by the execute
    d->inNull[size_t(i)] = 0;
}

void Statement::setParamFixedTextInPlace(int i, const char* data, int length)
{
    XSQLVAR& v = d->in->sqlvar[i];
    v.sqltype = SQL_TEXT | 1;
    v.sqlsubtype = d->textCharset(i);
    v.sqlscale = 0;
    v.sqllen = short(std::clamp(length, 0, 32767));
    v.sqldata = const_cast<char*>(data);  // read only by the execute
    d->inNull[size_t(i)] = 0;
}

void Statement::setParam(int i, const QVariant& value)
{
    XSQLVAR& v = d->in->sqlvar[i];
    const Column& p = d->params[size_t(i)];
    if (!value.isValid() || value.isNull()) {
        d->inNull[size_t(i)] = -1;
        return;
    }
    auto useText = [&](QStringView text) {
        const short charset = d->textCharset(i);
        const TextEncoding encoding = textEncoding(charset, d->utf8Connection);
        char* out = nullptr;
        qsizetype n = 0;
        if (encoding == TextEncoding::Utf8) {
            // UTF-8 straight into the parameter's buffer.
            out = d->paramBuffer(i, std::size_t(d->utf8.requiredSpace(text.size())));
            n = d->utf8.appendToBuffer(out, text) - out;
        } else {
            QByteArray bytes;
            if (encoding == TextEncoding::AnsiCodePage) {
                if (!CodePage::ansi().encode(text, &bytes))
                    throw EIBClientError(QStringLiteral("The text '%1' has a character that code page %2 cannot hold")
                                             .arg(text.toString(), QString::fromLatin1(CodePage::ansi().name())));
            } else {
                bytes = encoding == TextEncoding::Latin1 ? text.toLatin1() : QByteArray::fromHex(text.toLatin1());
            }
            out = d->paramBuffer(i, std::size_t(bytes.size()));
            std::memcpy(out, bytes.constData(), std::size_t(bytes.size()));
            n = bytes.size();
        }
        v.sqltype = SQL_TEXT | 1;
        v.sqlsubtype = charset;
        v.sqlscale = 0;
        v.sqllen = short(std::min<qsizetype>(n, 32767));
        v.sqldata = out;
    };
    auto useNative = [&](short type, short scale, const void* data, int len) {
        char* out = d->paramBuffer(i, std::size_t(len));
        std::memcpy(out, data, std::size_t(len));
        v.sqltype = short(type | 1);
        v.sqlscale = scale;
        v.sqllen = short(len);
        v.sqldata = out;
    };
    const QMetaType type = value.metaType();
    auto useTime = [&](const TimeValue& tv) {
        const ISC_TIME t = tv.units;
        useNative(SQL_TYPE_TIME, 0, &t, 4);
    };
    auto useTimestamp = [&](const TimestampValue& tv) {
        ISC_TIMESTAMP ts;
        ts.timestamp_date = tv.days;
        ts.timestamp_time = tv.units;
        useNative(SQL_TIMESTAMP, 0, &ts, sizeof ts);
    };
    if (type == QMetaType::fromType<TimeValue>()) {
        useTime(*static_cast<const TimeValue*>(value.constData()));
    } else if (type == QMetaType::fromType<TimestampValue>()) {
        useTimestamp(*static_cast<const TimestampValue*>(value.constData()));
    } else if (type == QMetaType::fromType<Decimal>()) {
        // Exact decimals go as a scaled 64-bit integer; the server rescales to the column.
        const Decimal* dec = static_cast<const Decimal*>(value.constData());
        const qint64 n = dec->value;
        useNative(SQL_INT64, short(-dec->scale), &n, 8);
    } else {
        switch (type.id()) {
        case QMetaType::QString:
            useText(*static_cast<const QString*>(value.constData()));
            break;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::UInt:
        case QMetaType::LongLong: {
            const qint64 n = value.toLongLong();
            useNative(SQL_INT64, 0, &n, 8);
            break;
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            const double x = value.toDouble();
            useNative(SQL_DOUBLE, 0, &x, 8);
            break;
        }
        case QMetaType::Bool: {
            const char b = value.toBool() ? 1 : 0;
            useNative(SQL_BOOLEAN, 0, &b, 1);
            break;
        }
        case QMetaType::QDate: {
            const ISC_DATE days = dateToStorage(*static_cast<const QDate*>(value.constData()));
            useNative(SQL_TYPE_DATE, 0, &days, 4);
            break;
        }
        case QMetaType::QTime:
            useTime(TimeValue::fromQTime(*static_cast<const QTime*>(value.constData())));
            break;
        case QMetaType::QDateTime:
            useTimestamp(TimestampValue::fromQDateTime(*static_cast<const QDateTime*>(value.constData())));
            break;
        case QMetaType::QByteArray: {
            const QByteArray& bytes = *static_cast<const QByteArray*>(value.constData());
            if (p.type == SqlType::Blob) {
                char id[8] = {};
                std::memcpy(id, bytes.constData(), std::size_t(std::min<qsizetype>(bytes.size(), 8)));
                useNative(SQL_BLOB, 0, id, 8);
                v.sqlsubtype = short(p.subType);
            } else {
                setParamBytes(i, bytes);
                return;
            }
            break;
        }
        default:
            useText(value.toString());
            break;
        }
    }
    d->inNull[size_t(i)] = 0;
}

void Statement::execute(Transaction& tr)
{
    ISC_STATUS_ARRAY s;
    closeCursor();
    XSQLDA* in = d->in->sqld > 0 ? d->in.get() : nullptr;
    onServer(d->link.get(), s, [&] {
        if (!d->select && d->out->sqld > 0) {
            // A statement with a returning clause: its one row comes back with the execute, in
            // the same round trip, straight into the output buffers.
            fn().dsql_execute2(s, reinterpret_cast<isc_tr_handle*>(tr.handle()), &d->handle, SQLDA_VERSION1, in,
                               d->out.get());
        } else {
            fn().dsql_execute(s, reinterpret_cast<isc_tr_handle*>(tr.handle()), &d->handle, SQLDA_VERSION1, in);
        }
    });
    check(s);
    d->cursorOpen = d->select;
    if (!d->select)
        tr.noteChange();
}

bool Statement::fetch()
{
    ISC_STATUS_ARRAY s;
    ISC_STATUS rc = 0;
    onServer(d->link.get(), s, [&] { rc = fn().dsql_fetch(s, &d->handle, SQLDA_VERSION1, d->out.get()); });
    if (rc == 100)
        return false;
    check(s);
    return true;
}

void Statement::closeCursor() noexcept
{
    if (!d->cursorOpen || !d->handle)
        return;
    ISC_STATUS_ARRAY s;
    onServerQuietly(d->link.get(), s, [&] { fn().dsql_free_statement(s, &d->handle, DSQL_close); });
    d->cursorOpen = false;
}

int Statement::affectedRows()
{
    // Only the record counts are asked for. The answer is isc_info_sql_records, its length, then
    // one (kind, length, count) item per kind of statement and isc_info_end.
    ISC_STATUS_ARRAY s;
    const char item = isc_info_sql_records;
    char buf[48];
    onServer(d->link.get(), s, [&] { fn().dsql_sql_info(s, &d->handle, 1, &item, sizeof buf, buf); });
    check(s);
    if (buf[0] != isc_info_sql_records)
        return 0;
    const char* end = buf + std::min<std::size_t>(sizeof buf, 3 + littleEndian(buf + 1, 2));
    int affected = 0;
    for (const char* p = buf + 3; p + 3 <= end && *p != isc_info_end;) {
        const char kind = p[0];
        const int length = int(littleEndian(p + 1, 2));
        p += 3;
        if (p + length > end)
            break;
        if (kind == isc_info_req_insert_count || kind == isc_info_req_update_count || kind == isc_info_req_delete_count)
            affected += int(littleEndian(p, length));
        p += length;
    }
    return affected;
}

void Statement::forget() noexcept
{
    d->handle = 0;
    d->cursorOpen = false;
    d->link.reset();
}

void Statement::free() noexcept
{
    if (d->handle && g_functions) {
        ISC_STATUS_ARRAY s;
        onServerQuietly(d->link.get(), s, [&] { fn().dsql_free_statement(s, &d->handle, DSQL_drop); });
    }
    d->handle = 0;
    d->cursorOpen = false;
    d->link.reset();
}

const char* Statement::columnData(int i) const
{
    return d->out->sqlvar[i].sqldata;
}

bool Statement::columnNull(int i) const
{
    return d->outNull[size_t(i)] != 0;
}

QVariant Statement::columnValue(int i) const
{
    if (columnNull(i))
        return {};
    const XSQLVAR& v = d->out->sqlvar[i];
    const char* p = v.sqldata;
    auto scaled = [&](qint64 n) -> QVariant {
        if (v.sqlscale < 0)
            return QVariant::fromValue(Decimal{n, -v.sqlscale});
        return n * pow10(v.sqlscale);
    };
    auto text = [&](const char* data, int length) -> QVariant {
        switch (textEncoding(v.sqlsubtype, d->utf8Connection)) {
        case TextEncoding::Hex: return QByteArray(data, length);
        case TextEncoding::Utf8: return QString::fromUtf8(data, length);
        case TextEncoding::Latin1: return QString::fromLatin1(data, length);
        case TextEncoding::AnsiCodePage: return CodePage::ansi().decode(data, length);
        }
        return {};
    };
    switch (v.sqltype & ~1) {
    case SQL_TEXT: return text(p, v.sqllen);
    case SQL_VARYING: {
        unsigned short len;
        std::memcpy(&len, p, 2);
        return text(p + 2, len);
    }
    case SQL_SHORT: { qint16 n; std::memcpy(&n, p, 2); return scaled(n); }
    case SQL_LONG: { qint32 n; std::memcpy(&n, p, 4); return scaled(n); }
    case SQL_INT64: { qint64 n; std::memcpy(&n, p, 8); return scaled(n); }
    case SQL_FLOAT: { float x; std::memcpy(&x, p, 4); return x; }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: { double x; std::memcpy(&x, p, 8); return x; }
    case SQL_TYPE_DATE: { ISC_DATE n; std::memcpy(&n, p, 4); return dateFromStorage(n); }
    case SQL_TYPE_TIME: { ISC_TIME n; std::memcpy(&n, p, 4); return QVariant::fromValue(TimeValue{n}); }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, p, sizeof ts);
        return QVariant::fromValue(TimestampValue{ts.timestamp_date, ts.timestamp_time});
    }
    case SQL_BLOB: return QByteArray(p, 8);
    case SQL_BOOLEAN: return *p != 0;
    default: return {};
    }
}

}  // namespace ibclient
