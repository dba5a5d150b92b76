// Test-side client of Firebird: its own small dlopen binding, independent of the system's, so
// that a test checks what reached the database through a second road.
#include "support/FirebirdFixture.h"
#include "platform/Settings.h"

#include <ibase.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace fbtest {
namespace {

// Each pointer takes its type from the declaration in ibase.h, so calls through the table are
// checked like direct ones. decltype does not evaluate its operand, so these lines need no link to
// the client library. Everything is null until api() has filled it.
struct RawApi {
    decltype(&isc_attach_database) attach = nullptr;
    decltype(&isc_detach_database) detach = nullptr;
    decltype(&isc_drop_database) drop = nullptr;
    decltype(&isc_start_transaction) start = nullptr;
    decltype(&isc_commit_transaction) commit = nullptr;
    decltype(&isc_rollback_transaction) rollback = nullptr;
    decltype(&isc_dsql_execute_immediate) executeImmediate = nullptr;
    decltype(&isc_dsql_allocate_statement) allocate = nullptr;
    decltype(&isc_dsql_prepare) prepare = nullptr;
    decltype(&isc_dsql_describe) describe = nullptr;
    decltype(&isc_dsql_describe_bind) describeBind = nullptr;
    decltype(&isc_dsql_execute2) execute2 = nullptr;
    decltype(&isc_dsql_fetch) fetch = nullptr;
    decltype(&isc_dsql_free_statement) freeStatement = nullptr;
    decltype(&isc_dsql_sql_info) sqlInfo = nullptr;
    decltype(&isc_sqlcode) sqlcode = nullptr;
    decltype(&fb_interpret) interpret = nullptr;
    decltype(&isc_vax_integer) vaxInteger = nullptr;
};

// Fills the table on the first call and hands out the same one afterwards. If the lambda throws,
// call_once leaves the flag unset, so the next call tries again from the start. The library is not
// closed here, which keeps the pointers valid for the rest of the process.
const RawApi& api()
{
    static RawApi a;
    static std::once_flag once;
    std::call_once(once, [] {
        // RTLD_NOW resolves the library's own symbols here, so a broken installation shows up at
        // this line and not at some later call.
        void* lib = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_GLOBAL);
        if (!lib)
            throw std::runtime_error("test fixture: libfbclient.so.2 not loadable");
        auto get = [lib](auto& slot, const char* name) {
            // The cast target is derived from the slot itself, so a new entry needs only a member
            // in RawApi and one line below.
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(lib, name));
            if (!slot)
                throw std::runtime_error(std::string("test fixture: missing ") + name);
        };
        get(a.attach, "isc_attach_database");
        get(a.detach, "isc_detach_database");
        get(a.drop, "isc_drop_database");
        get(a.start, "isc_start_transaction");
        get(a.commit, "isc_commit_transaction");
        get(a.rollback, "isc_rollback_transaction");
        get(a.executeImmediate, "isc_dsql_execute_immediate");
        get(a.allocate, "isc_dsql_allocate_statement");
        get(a.prepare, "isc_dsql_prepare");
        get(a.describe, "isc_dsql_describe");
        get(a.describeBind, "isc_dsql_describe_bind");
        get(a.execute2, "isc_dsql_execute2");
        get(a.fetch, "isc_dsql_fetch");
        get(a.freeStatement, "isc_dsql_free_statement");
        get(a.sqlInfo, "isc_dsql_sql_info");
        get(a.sqlcode, "isc_sqlcode");
        get(a.interpret, "fb_interpret");
        get(a.vaxInteger, "isc_vax_integer");
    });
    return a;
}

// Turns a status vector into an FbError. status[1] holds the first error code, and the text is
// built from every message chained behind it.
[[noreturn]] void raise(const ISC_STATUS* status)
{
    const int sqlCode = api().sqlcode(status);
    const long gds = status[1];
    QStringList lines;
    // fb_interpret moves this pointer on by one message per call and returns 0 when none is left,
    // so it works on a copy and `status` still marks the start.
    const ISC_STATUS* p = status;
    char buf[1024];
    while (api().interpret(buf, sizeof buf, &p) > 0)
        lines << QString::fromUtf8(buf);
    throw FbError(lines.join('\n'), sqlCode, gds);
}

// A vector that begins 1, 0 means success, possibly with warnings behind it; 1 followed by a
// nonzero code is an error. Every call whose failure matters passes its vector through here before
// the next call reuses it.
void check(const ISC_STATUS* status)
{
    if (status[0] == 1 && status[1] != 0)
        raise(status);
}

// The block comes from calloc, so it has to go back through free and not delete.
struct SqldaDeleter {
    void operator()(XSQLDA* p) const { std::free(p); }
};
using Sqlda = std::unique_ptr<XSQLDA, SqldaDeleter>;

// An XSQLDA ends in an array of column slots, so its size depends on n. sqln is the capacity set
// here; sqld is the count the library reports, which may be larger. At least one slot is made, so
// n = 0 still gives a valid block.
Sqlda makeSqlda(int n)
{
    n = std::max(n, 1);
    auto* p = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n)));
    p->version = SQLDA_VERSION1;
    p->sqln = short(n);
    return Sqlda(p);
}

// Builds the attach parameters: a version byte, then for each value a tag, a one-byte length and
// the UTF-8 bytes. User SYSDBA becomes its tag, 6 and six letters. The length byte limits a value
// to 255 bytes. Empty values are left out, so an embedded attach sends no password item at all.
QByteArray dpb(const QString& user, const QString& password, const QString& role)
{
    QByteArray b;
    b.append(char(isc_dpb_version1));
    auto add = [&b](char tag, const QString& v) {
        if (v.isEmpty())
            return;
        const QByteArray u = v.toUtf8();
        b.append(tag);
        b.append(char(u.size()));
        b.append(u);
    };
    add(isc_dpb_user_name, user);
    add(isc_dpb_password, password);
    add(isc_dpb_sql_role_name, role);
    return b;
}

// Looks for a line of the form ISC_PASSWORD=value, with or without double quotes; the multiline
// option lets ^ and $ match at each line. An unreadable file and a file without such a line both
// give an empty result.
QString readPasswordFile()
{
    QFile f(QStringLiteral("/etc/firebird/3.0/SYSDBA.password"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    const QRegularExpression re(QStringLiteral("^ISC_PASSWORD=\"?([^\"\\n]*)\"?\\s*$"),
                                QRegularExpression::MultilineOption);
    const auto m = re.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

FbError::FbError(const QString& t, int s, long g)
    : std::runtime_error(t.toStdString()), text(t), sqlCode(s), gdsCode(g)
{
}

// The setting wins over the file; an empty setting counts as not set.
QString serverPassword()
{
    const QString env = settings::testServerPassword.text();
    return env.isEmpty() ? readPasswordFile() : env;
}

// A number beyond the TCP range, such as 70000, falls back to 3050 just as a missing one does.
int serverPort()
{
    const int port = settings::testServerPort.number().value_or(3050);
    return port < 65536 ? port : 3050;
}

// The path is filled in last, so a percent sign followed by a digit in it is not taken for a
// placeholder.
QString loopbackName(int port, const QString& path)
{
    return QStringLiteral("127.0.0.1/%1:%2").arg(port).arg(path);
}

QString serverName(const QString& path)
{
    return loopbackName(serverPort(), path);
}

// Needs both an accepted TCP connection and a known password. The answer is worked out once per
// process, so a server started or stopped later does not change it.
bool serverAvailable()
{
    static const bool available = [] {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(serverPort()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        return up && !serverPassword().isEmpty();
    }();
    return available;
}

// ---- FbConnection ----

struct FbConnection::Impl {
    // A handle of 0 means no attachment or no transaction. The client library writes these when it
    // attaches or starts, and clears them when the matching end call succeeds.
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;

    // Uses a status vector of its own and ignores the outcome, because it runs from a guard's
    // destructor, possibly while an FbError is on its way. DSQL_drop releases the statement
    // itself, not just its cursor.
    void freeStatement(isc_stmt_handle& st)
    {
        ISC_STATUS_ARRAY s;
        if (st)
            api().freeStatement(s, &st, DSQL_drop);
    }

    // Runs one statement; collects rows when it has a result set.
    int run(const QString& sql, const QVariantList& params, Rows* rows)
    {
        ISC_STATUS_ARRAY s;
        // The transaction started here stays open after the statement, so later calls join it
        // until commit or rollback.
        if (!tr)
            startTx(-1);
        isc_stmt_handle st = 0;
        api().allocate(s, &db, &st);
        check(s);
        // Drops the statement on every way out of run(), including the throws from check(). It
        // refers to `st` and does not copy it, so it sees the handle as the library left it.
        struct Guard {
            Impl* self;
            isc_stmt_handle& st;
            ~Guard() { self->freeStatement(st); }
        } guard{this, st};
        const QByteArray text = sql.toUtf8();
        // Forty columns are a first guess that spares most statements a second call. With 55
        // columns, prepare reports sqld = 55 against sqln = 40, and the block is made anew and
        // described again.
        Sqlda out = makeSqlda(40);
        // A length of 0 tells the library that the text ends at its null byte; the 3 after the
        // text is the SQL dialect.
        api().prepare(s, &tr, &st, 0, text.constData(), 3, out.get());
        check(s);
        if (out->sqld > out->sqln) {
            out = makeSqlda(out->sqld);
            api().describe(s, &st, 1, out.get());
            check(s);
        }
        // Statement type.
        char item = isc_info_sql_stmt_type;
        // The reply is the item byte, a two-byte length and then the value, low byte first. A
        // length of 4 0 followed by 1 0 0 0 reads as type 1, so the value starts at offset 3.
        char info[16];
        api().sqlInfo(s, &st, 1, &item, sizeof info, info);
        check(s);
        const int type = api().vaxInteger(info + 3, short(api().vaxInteger(info + 1, 2)));

        // Parameters, all as text (the server converts).
        Sqlda in = makeSqlda(std::max<int>(1, int(params.size())));
        api().describeBind(s, &st, 1, in.get());
        check(s);
        // sqld is the number of parameters the statement really has, even when `in` has fewer
        // slots. Checking it first keeps the loop below within the slots that were described.
        if (in->sqld != params.size())
            throw std::runtime_error("test fixture: parameter count mismatch for " + sql.toStdString());
        // The descriptors below point into these two vectors, so both get their full size first
        // and must live unchanged until execute2 has run.
        std::vector<QByteArray> paramBytes(params.size());
        std::vector<short> paramNull(params.size());
        for (int i = 0; i < int(params.size()); ++i) {
            XSQLVAR& v = in->sqlvar[i];
            const QVariant& p = params[i];
            // The indicator is what makes a value NULL: -1 for an invalid QVariant, 0 otherwise.
            // An empty but valid string therefore arrives as an empty string.
            paramNull[i] = p.isValid() ? 0 : -1;
            paramBytes[i] = p.typeId() == QMetaType::QByteArray ? p.toByteArray() : p.toString().toUtf8();
            // The low bit of sqltype says that the indicator is to be looked at. SQL_TEXT takes
            // its length from sqllen, so no terminator is needed and null bytes may occur in the
            // data.
            v.sqltype = SQL_TEXT | 1;
            // Subtype 1 is the character set OCTETS: a QByteArray goes over as raw bytes, without
            // conversion between character sets.
            v.sqlsubtype = p.typeId() == QMetaType::QByteArray ? 1 : 0;
            v.sqllen = short(paramBytes[i].size());
            v.sqldata = paramBytes[i].data();
            v.sqlind = &paramNull[i];
        }

        // Output, coerced to text.
        std::vector<std::vector<char>> buffers(out->sqld);
        std::vector<short> nulls(out->sqld);
        std::vector<bool> octets(out->sqld), blob(out->sqld);
        for (int i = 0; i < out->sqld; ++i) {
            XSQLVAR& v = out->sqlvar[i];
            // The low bit only marks a nullable column and is masked off to compare the type. The
            // flags for blobs and octets have to be taken now, because sqltype is overwritten
            // below.
            const int t = v.sqltype & ~1;
            blob[i] = t == SQL_BLOB || t == SQL_ARRAY;
            octets[i] = (t == SQL_TEXT || t == SQL_VARYING) && v.sqlsubtype == 1;
            if (!blob[i]) {
                // Text needs more room than the binary form: a 4-byte INTEGER would get 16 and is
                // raised to 64, and a column 100 bytes wide gets 400.
                v.sqllen = short(std::max<int>(v.sqllen * 4, 64));
                v.sqltype = SQL_VARYING | 1;
            }
            // The two extra bytes hold the length that SQL_VARYING puts in front of the text.
            buffers[i].resize(size_t(v.sqllen) + 2);
            v.sqldata = buffers[i].data();
            v.sqlind = &nulls[i];
        }

        const bool isSelect = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
        // Statements such as INSERT ... RETURNING deliver their single row straight from execute2,
        // which needs the output block for it. A select only opens its cursor there and gets its
        // rows from fetch.
        const bool singleton = !isSelect && out->sqld > 0;
        api().execute2(s, &tr, &st, 1, in.get(), singleton ? out.get() : nullptr);
        check(s);
        // Reads the shared buffers, so it has to run before the next fetch overwrites them. The
        // null flag is tested first, as the buffer means nothing for a NULL.
        auto takeRow = [&] {
            QStringList row;
            for (int i = 0; i < out->sqld; ++i) {
                if (nulls[i]) {
                    row << QString();
                } else if (blob[i]) {
                    row << QStringLiteral("<blob>");
                } else {
                    const char* b = buffers[i].data();
                    unsigned short len;
                    // The length is copied out because a char buffer promises no alignment for a
                    // short. Octets are shown as hex, so the bytes 81 00 become "8100".
                    std::memcpy(&len, b, 2);
                    const QByteArray bytes(b + 2, len);
                    row << (octets[i] ? QString::fromLatin1(bytes.toHex()) : QString::fromUtf8(bytes));
                }
            }
            return row;
        };
        if (isSelect) {
            for (;;) {
                const ISC_STATUS rc = api().fetch(s, &st, 1, out.get());
                // 100 marks the end of the cursor and is no error, so it is tested before check().
                // The loop reads to the end even when the caller wants no rows.
                if (rc == 100)
                    break;
                check(s);
                if (rows)
                    rows->push_back(takeRow());
            }
        } else if (singleton && rows) {
            rows->push_back(takeRow());
        }
        if (isSelect)
            return 0;
        // Affected rows.
        char recItem = isc_info_sql_records;
        char recs[64];
        api().sqlInfo(s, &st, 1, &recItem, sizeof recs, recs);
        check(s);
        int affected = 0;
        if (recs[0] == isc_info_sql_records) {
            // Behind the item byte and its two-byte length follow groups of tag, length and count
            // up to isc_info_end. Only inserts, updates and deletes are added up: groups of select
            // 2 and update 2 give 2.
            const char* p = recs + 3;
            while (*p != isc_info_end) {
                const char tag = *p++;
                const short len = short(api().vaxInteger(p, 2));
                p += 2;
                const int count = api().vaxInteger(p, len);
                p += len;
                if (tag == isc_info_req_insert_count || tag == isc_info_req_update_count
                    || tag == isc_info_req_delete_count)
                    affected += count;
            }
        }
        return affected;
    }

    // Builds the transaction parameters: a writable snapshot that waits on locks or fails at once.
    // Only a positive timeout adds its own item: 10 becomes the tag, the length 4 and a four-byte
    // 10. A negative value leaves it out, so the wait has no limit.
    void startTx(int lockTimeout)
    {
        QByteArray tpb;
        tpb.append(char(isc_tpb_version3));
        tpb.append(char(isc_tpb_concurrency));
        tpb.append(char(isc_tpb_write));
        tpb.append(char(lockTimeout == 0 ? isc_tpb_nowait : isc_tpb_wait));
        if (lockTimeout > 0) {
            tpb.append(char(isc_tpb_lock_timeout));
            tpb.append(char(4));
            const qint32 t = lockTimeout;
            tpb.append(reinterpret_cast<const char*>(&t), 4);
        }
        ISC_STATUS_ARRAY s;
        api().start(s, &tr, 1, &db, short(tpb.size()), tpb.constData());
        check(s);
    }
};

FbConnection::FbConnection(const QString& database, const QString& user, const QString& password,
                           const QString& role)
    : d(std::make_unique<Impl>())
{
    ISC_STATUS_ARRAY s;
    const QByteArray name = database.toUtf8();
    const QByteArray params = dpb(user, password, role);
    api().attach(s, 0, name.constData(), &d->db, short(params.size()), params.constData());
    // A throw from here means the destructor does not run; `d` is still freed, and a failed attach
    // leaves nothing to detach.
    check(s);
}

FbConnection::~FbConnection()
{
    detach();
}

// The rollback comes first because the library refuses to detach while a transaction is open. Both
// handles are zeroed whatever the calls returned, so a second detach(), such as the destructor's,
// does nothing.
void FbConnection::detach()
{
    ISC_STATUS_ARRAY s;
    if (d->tr)
        api().rollback(s, &d->tr);
    d->tr = 0;
    if (d->db)
        api().detach(s, &d->db);
    d->db = 0;
}

// A transaction that an earlier statement opened on demand counts as well, so call this before the
// first statement or after commit or rollback.
void FbConnection::startTransaction(int lockTimeout)
{
    if (d->tr)
        throw std::runtime_error("test fixture: transaction already started");
    d->startTx(lockTimeout);
}

bool FbConnection::inTransaction() const
{
    return d->tr != 0;
}

int FbConnection::execute(const QString& sql, const QVariantList& params)
{
    return d->run(sql, params, nullptr);
}

// Queries without a commit or rollback in between share one snapshot and do not see what other
// connections commit meanwhile.
Rows FbConnection::query(const QString& sql, const QVariantList& params)
{
    Rows rows;
    d->run(sql, params, &rows);
    return rows;
}

// A NULL in the first column gives the same null QString as no row at all. The whole result is
// fetched even though one value is used.
QString FbConnection::scalar(const QString& sql, const QVariantList& params)
{
    const Rows rows = query(sql, params);
    return rows.empty() || rows[0].isEmpty() ? QString() : rows[0][0];
}

// Does nothing without a transaction. If the commit fails, the error is thrown and the handle is
// kept, so the caller can still roll back.
void FbConnection::commit()
{
    if (!d->tr)
        return;
    ISC_STATUS_ARRAY s;
    api().commit(s, &d->tr);
    check(s);
}

void FbConnection::rollback()
{
    if (!d->tr)
        return;
    ISC_STATUS_ARRAY s;
    api().rollback(s, &d->tr);
    check(s);
}

void FbConnection::executeImmediate(const QString& sql)
{
    // Work still pending on this connection is committed here, not discarded; the statement then
    // gets a transaction of its own.
    commit();
    d->startTx(-1);
    ISC_STATUS_ARRAY s;
    const QByteArray text = sql.toUtf8();
    api().executeImmediate(s, &d->db, &d->tr, 0, text.constData(), 3, nullptr);
    if (s[0] == 1 && s[1]) {
        // The rollback writes to a second vector, so that `s` still holds the original error for
        // raise().
        ISC_STATUS_ARRAY r;
        api().rollback(r, &d->tr);
        raise(s);
    }
    commit();
}

qint64 FbConnection::attachmentId()
{
    return scalar(QStringLiteral("select current_connection from rdb$database")).toLongLong();
}

// ---- TempDatabase ----

TempDatabase::TempDatabase(Location location, const QString& setupSql, int dialect)
    : location_(location), dir_(QDir::tempPath() + QStringLiteral("/project1-test-XXXXXX"))
{
    if (!dir_.isValid())
        throw std::runtime_error("test fixture: cannot make a temporary directory");
    // The server must reach the file: the tests' own runs as this user, a system one as user firebird.
    QFile::setPermissions(dir_.path(), QFileDevice::Permissions(0x7777));
    // name() is built from path_, so this has to be set before the CREATE DATABASE text is put
    // together.
    path_ = dir_.path() + QStringLiteral("/test.fdb");
    ISC_STATUS_ARRAY s;
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    QString sql = QStringLiteral("create database '%1' user 'SYSDBA'").arg(name());
    if (location_ == Location::Server)
        sql += QStringLiteral(" password '%1'").arg(serverPassword());
    sql += QStringLiteral(" page_size 8192 default character set NONE");
    const QByteArray text = sql.toUtf8();
    // CREATE DATABASE starts from null handles and returns an attachment in `db`. It is given up
    // at once, since the setup script and all later calls open connections of their own.
    api().executeImmediate(s, &db, &tr, 0, text.constData(), static_cast<unsigned short>(dialect), nullptr);
    check(s);
    api().detach(s, &db);
    check(s);
    if (!setupSql.isEmpty())
        run(setupSql);
}

TempDatabase::~TempDatabase()
{
    ISC_STATUS_ARRAY s;
    isc_db_handle db = 0;
    const QByteArray n = name().toUtf8();
    const QByteArray params = dpb(QStringLiteral("SYSDBA"), password(), {});
    if (api().attach(s, 0, n.constData(), &db, short(params.size()), params.constData()) == 0) {
        // Dropping needs an attachment, hence the attach above. If the drop fails, for instance
        // because another connection is still open, the handle survives and is detached. Nothing
        // is thrown from this destructor.
        if (api().drop(s, &db) != 0 && db)
            api().detach(s, &db);
    }
    QFile::remove(path_);  // whatever the drop managed; QTemporaryDir removes the rest
}

QString TempDatabase::name() const
{
    return location_ == Location::Server ? serverName(path_) : path_;
}

QString TempDatabase::nameThroughPort(int port) const
{
    return loopbackName(port, path_);
}

QString TempDatabase::password() const
{
    return location_ == Location::Server ? serverPassword() : QString();
}

void TempDatabase::run(const QString& script)
{
    auto c = connect();
    // Only a semicolon at the end of a line or of the script separates statements; one in the
    // middle of a line stays part of its statement.
    static const QRegularExpression separator(QStringLiteral(";[ \\t]*(\\n|$)"));
    for (const QString& part : script.split(separator, Qt::SkipEmptyParts)) {
        const QString sql = part.trimmed();
        if (sql.isEmpty())
            continue;
        c->execute(sql);
        // Each statement is committed on its own, so that a table can use a domain created just
        // before it. When one fails, those before it stay in the database.
        c->commit();
    }
}

int TempDatabase::execute(const QString& sql, const QVariantList& params)
{
    auto c = connect();
    const int n = c->execute(sql, params);
    c->commit();
    return n;
}

// The connection ends on return without a commit, so changes made by a statement run through here
// or through scalar() are rolled back. Use execute() for changes that should last.
Rows TempDatabase::query(const QString& sql, const QVariantList& params)
{
    auto c = connect();
    return c->query(sql, params);
}

QString TempDatabase::scalar(const QString& sql, const QVariantList& params)
{
    auto c = connect();
    return c->scalar(sql, params);
}

std::unique_ptr<FbConnection> TempDatabase::connect(const QString& user, const QString& password) const
{
    const bool sysdba = user.compare(QStringLiteral("SYSDBA"), Qt::CaseInsensitive) == 0;
    // The known password is filled in only for SYSDBA, in any letter case, and only when none was
    // given. Other users connect with exactly what the caller passed.
    return std::make_unique<FbConnection>(name(), user, sysdba && password.isEmpty() ? this->password() : password);
}

// Each statement ends in a semicolon and a line break because TempDatabase::run() splits there.
// The number of inserts has to match countryRowCount.
QString countryTableSql()
{
    return QStringLiteral(
        "create domain countryname as varchar(15);\n"
        "create table country (country countryname not null primary key, currency varchar(10) not null);\n"
        "insert into country values ('USA', 'Dollar');\n"
        "insert into country values ('England', 'Pound');\n"
        "insert into country values ('Canada', 'CdnDlr');\n"
        "insert into country values ('Switzerland', 'SFranc');\n"
        "insert into country values ('Japan', 'Yen');\n"
        "insert into country values ('Italy', 'Euro');\n"
        "insert into country values ('France', 'Euro');\n"
        "insert into country values ('Germany', 'Euro');\n"
        "insert into country values ('Australia', 'ADollar');\n"
        "insert into country values ('Hong Kong', 'HKDollar');\n"
        "insert into country values ('Netherlands', 'Euro');\n"
        "insert into country values ('Belgium', 'Euro');\n"
        "insert into country values ('Austria', 'Euro');\n"
        "insert into country values ('Fiji', 'FDollar');\n");
}

// ---- ServerUser ----

ServerUser::ServerUser(const TempDatabase& db)
    : database_(db.name())
{
    const auto r = QRandomGenerator::global()->generate();
    // Eight hex digits, padded with zeros: 0xBEEF gives P1T_0000BEEF. Firebird folds unquoted
    // names to upper case, so toUpper() makes name() equal to what the server stores.
    name_ = QStringLiteral("P1T_%1").arg(r, 8, 16, QLatin1Char('0')).toUpper();
    password_ = QStringLiteral("pw%1").arg(r % 100000);
    FbConnection c(database_, QStringLiteral("SYSDBA"), serverPassword());
    c.executeImmediate(QStringLiteral("create user %1 password '%2'").arg(name_, password_));
}

// Connects to the same database again to drop the user, so the TempDatabase must outlive this
// object: declare it first. Errors are swallowed because a destructor must not throw.
ServerUser::~ServerUser()
{
    try {
        FbConnection c(database_, QStringLiteral("SYSDBA"), serverPassword());
        c.executeImmediate(QStringLiteral("drop user %1").arg(name_));
    } catch (...) {
    }
}

}  // namespace fbtest
