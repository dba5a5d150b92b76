// Statements and their descriptors (XSQLDA): prepare, describe, bind, execute, fetch.
#include "ibclient/CallThread.h"
#include "ibclient/ClientApi.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <cstdlib>
#include <cstring>

namespace ibclient {

namespace {

struct SqldaDeleter {
    void operator()(XSQLDA* p) const noexcept { std::free(p); }
};
using SqldaPtr = std::unique_ptr<XSQLDA, SqldaDeleter>;

// Allocates a zeroed descriptor. sqln is its capacity, while sqld, the count in use, stays 0 until
// a describe call or executeOnce() sets it. Room for at least one variable is made, so n = 0 still
// gives a usable descriptor.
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

// The lowest bit of sqltype only says that the variable may be null, so it is masked off: 496 and
// 497 are both SQL_LONG. A type without a case becomes Other, which setParamInPlace() refuses.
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

// The names are read by their length fields, not up to a null byte. The scale keeps the client
// library's sign: two decimals are -2.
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
    // A VARYING value starts with a 2-byte length that sqllen does not count, so a VARCHAR of 10
    // bytes needs 12.
    return (v.sqltype & ~1) == SQL_VARYING ? v.sqllen + 2 : v.sqllen;
}

// The statement's text as the connection's character set takes it.
QByteArray sqlBytes(const Attachment& db, const QString& sql)
{
    return db.utf8Text() ? sql.toUtf8() : sql.toLatin1();
}

}  // namespace

// The descriptors do not own their data: sqldata and sqlind point into outBuffer, outNull, inData
// and inNull, or into the caller's memory for the in-place setters. Whoever resizes or reassigns
// one of these vectors has to set the pointers again, as layoutOutput() and setNative() do.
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
    // Rows fetched ahead by the call thread (fetch()): each the output block, then the null flags.
    static constexpr int batchMax = 4096;
    static constexpr std::chrono::milliseconds batchTime{50};
    std::vector<char> ahead;
    int aheadRows = 0, aheadNext = 0;
    int batch = 1;                    // rows the next hand-over asks for
    bool aheadEnd = false;            // the cursor's end came after the rows ahead
    std::exception_ptr aheadError;    // the failure that came after them

    std::size_t rowBytes() const { return outBuffer.size() + outNull.size() * sizeof(short); }
    void keepAhead(int row)
    {
        char* p = ahead.data() + std::size_t(row) * rowBytes();
        std::memcpy(p, outBuffer.data(), outBuffer.size());
        std::memcpy(p + outBuffer.size(), outNull.data(), outNull.size() * sizeof(short));
    }
    // Copies the next row back into the output buffers, where columnData() and columnNull() look.
    // The pointers in the descriptor stay; only the bytes they point at change.
    void takeAhead()
    {
        const char* p = ahead.data() + std::size_t(aheadNext++) * rowBytes();
        std::memcpy(outBuffer.data(), p, outBuffer.size());
        std::memcpy(outNull.data(), p + outBuffer.size(), outNull.size() * sizeof(short));
    }
    // A new cursor (or none): nothing ahead.
    void dropAhead()
    {
        aheadRows = aheadNext = 0;
        batch = 1;
        aheadEnd = false;
        aheadError = nullptr;
    }

    bool isText(int i) const
    {
        const SqlType t = params[size_t(i)].type;
        return t == SqlType::Text || t == SqlType::Varying;
    }
    // The character set a text parameter is sent in: the one it was described in, which is the
    // one the same column's value arrives in; NONE (the connection's) for other parameters.
    short textCharset(int i) const { return isText(i) ? short(params[size_t(i)].subType) : short(0); }

    // At least one byte is kept so that an empty value still has an address. The buffer may move
    // when it grows, so sqldata has to be set from the returned pointer each time.
    char* paramBuffer(int i, std::size_t size)
    {
        std::vector<char>& buf = inData[size_t(i)];
        buf.resize(std::max<std::size_t>(size, 1));
        return buf.data();
    }

    // A value by copy in the client library's native form `type` (an SQL_* code).
    void setNative(int i, short type, short scale, const void* data, int length)
    {
        char* out = paramBuffer(i, std::size_t(length));
        std::memcpy(out, data, std::size_t(length));
        XSQLVAR& v = in->sqlvar[i];
        v.sqltype = short(type | 1);
        v.sqlscale = scale;
        v.sqllen = short(length);
        v.sqldata = out;
        inNull[size_t(i)] = 0;
    }

    void layoutOutput()
    {
        // One block for every column, each value aligned to 8 bytes, so a fetch writes one
        // contiguous area that the row packer reads in order.
        std::size_t size = 0;
        std::vector<std::size_t> offsets(size_t(out->sqld));
        for (int i = 0; i < out->sqld; ++i) {
            offsets[size_t(i)] = size;
            // Rounds each size up to a multiple of 8: values of 2, 12 and 8 bytes get the offsets
            // 0, 8 and 24 in a block of 32.
            size += (std::size_t(bufferSize(out->sqlvar[i])) + 7) & ~std::size_t(7);
        }
        outBuffer.assign(std::max<std::size_t>(size, 8), 0);
        outNull.assign(size_t(std::max<int>(out->sqld, 1)), 0);
        // The addresses are taken only now because assign() may have moved the memory.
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

// The moved-from statement gets a fresh Impl, so its d is not null and it can be prepared again.
// The descriptors' pointers stay valid because the Impl itself does not move.
Statement::Statement(Statement&& other) noexcept
    : d(std::exchange(other.d, std::make_unique<Impl>()))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        // Gives up the handle held here first, so the swap leaves other with an Impl that has no
        // statement on the server.
        free();
        std::swap(d, other.d);
    }
    return *this;
}

Statement::~Statement()
{
    free();
}

// Drops any earlier statement, allocates a handle, prepares the text, describes outputs and
// parameters, asks for the statement type and then builds the buffers. Parameters start out as
// null, so one that is not set before the execute is sent as null.
void Statement::prepare(Attachment& db, Transaction& tr, const QString& sql, int dialect)
{
    free();
    d->link = db.link();
    Link* link = d->link.get();
    ISC_STATUS_ARRAY s;
    onServer(link, s, [&] { fn().dsql_allocate_statement(s, reinterpret_cast<isc_db_handle*>(db.handle()), &d->handle); });
    check(s);
    try {
        const QByteArray text = sqlBytes(db, sql);
        d->out = makeSqlda(16);
        onServer(link, s, [&] {
            // Length 0 tells the client library that the text is null-terminated, which
            // constData() guarantees.
            fn().dsql_prepare(s, reinterpret_cast<isc_tr_handle*>(tr.handle()), &d->handle, 0, text.constData(),
                              static_cast<unsigned short>(dialect), d->out.get());
        });
        check(s);
        // sqld above sqln means that the descriptor was too small: with 20 columns and room for
        // 16, a new one for 20 is made and described again. The parameters below go the same way,
        // starting from 8.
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
        // The answer is the item code, a 2-byte length and the value, both little-endian: 4, 0, 1,
        // 0, 0, 0 after the code reads as length 4 and type 1.
        const int type = int(littleEndian(info + 3, int(littleEndian(info + 1, 2))));
        d->select = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
    } catch (...) {
        // The handle already exists here, so a failure in a later step has to drop it before the
        // error goes on.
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
        // sqlind is set once per prepare; the setters change only the flag it points at. The null
        // bit is added even where the server described the parameter as not nullable, because the
        // flag is looked at only when that bit is set.
        d->in->sqlvar[i].sqlind = &d->inNull[size_t(i)];
        d->in->sqlvar[i].sqltype |= 1;
    }
}

// Runs the text in one call without a prepared handle, so no describe call fills the output
// descriptor and the caller states the columns. A Varying column keeps its length and subtype; a
// column of another type is received as a 4-byte integer. The row is then read with columnData()
// and columnNull().
void Statement::executeOnce(Attachment& db, Transaction& tr, const QString& sql, int dialect,
                            const std::vector<Column>& outputs)
{
    free();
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
    const QByteArray text = sqlBytes(db, sql);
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

const std::vector<Column>& Statement::params() const
{
    return d->params;
}

// Changes the type in the output descriptor so that the client library converts each value: an
// INT64 12345 with scale -2 arrives as 123.45. Call it before fetching, because layoutOutput()
// clears the buffers and may change the row size by which the rows ahead were stored.
void Statement::coerceToDouble(int i)
{
    XSQLVAR& v = d->out->sqlvar[i];
    v.sqltype = short(SQL_DOUBLE | (v.sqltype & 1));
    v.sqlscale = 0;
    v.sqllen = sizeof(double);
    d->columns[size_t(i)] = describe(v);
    d->layoutOutput();
}

// Makes column i arrive in the type, scale, length and subtype of the model's column j, but with
// its own null bit. When nothing differs the layout is left alone. It has to come before fetching,
// as with coerceToDouble().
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
    // sqllen is a short, so 32767 is the largest length it can hold.
    const qsizetype n = std::min<qsizetype>(bytes.size(), 32767);
    char* p = d->paramBuffer(i, std::size_t(n));
    std::memcpy(p, bytes.constData(), std::size_t(n));
    setParamOctetsInPlace(i, p, int(n));
}

void Statement::setParamNull(int i)
{
    d->inNull[size_t(i)] = -1;
}

// Nothing is copied: data has to stay valid and unchanged until the execute has run.
// setParamBytes() meets this by passing the parameter's own buffer.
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

// Binds a value where it lies, under the same lifetime rule as setParamOctetsInPlace(). The scale
// is a count of decimals, negated for the descriptor (2 becomes -2) and used for integers only.
// Varying data has to begin with its 2-byte length, which the length argument does not count.
void Statement::setParamInPlace(int i, SqlType type, int scale, const char* data, int length)
{
    XSQLVAR& v = d->in->sqlvar[i];
    short sqlType = 0;
    switch (type) {
    case SqlType::Text: sqlType = SQL_TEXT; break;
    case SqlType::Varying: sqlType = SQL_VARYING; break;
    case SqlType::Short: sqlType = SQL_SHORT; break;
    case SqlType::Long: sqlType = SQL_LONG; break;
    case SqlType::Int64: sqlType = SQL_INT64; break;
    case SqlType::Float: sqlType = SQL_FLOAT; break;
    case SqlType::Double: sqlType = SQL_DOUBLE; break;
    case SqlType::Date: sqlType = SQL_TYPE_DATE; break;
    case SqlType::Time: sqlType = SQL_TYPE_TIME; break;
    case SqlType::Timestamp: sqlType = SQL_TIMESTAMP; break;
    case SqlType::Blob: sqlType = SQL_BLOB; break;
    case SqlType::Boolean: sqlType = SQL_BOOLEAN; break;
    case SqlType::Other: throw EIBClientError(QStringLiteral("A parameter of an unknown type cannot be bound"));
    }
    const bool integer = type == SqlType::Short || type == SqlType::Long || type == SqlType::Int64;
    v.sqltype = short(sqlType | 1);
    v.sqlscale = integer ? short(-scale) : short(0);
    v.sqlsubtype = type == SqlType::Blob ? short(d->params[size_t(i)].subType)
                 : type == SqlType::Text || type == SqlType::Varying ? d->textCharset(i)
                                                                     : short(0);
    v.sqllen = short(std::clamp(length, 0, 32767));
    v.sqldata = const_cast<char*>(data);  // read only by the execute
    d->inNull[size_t(i)] = 0;
}

void Statement::setParamText(int i, const char* data, qsizetype length)
{
    d->setNative(i, SQL_TEXT, 0, data, int(std::min<qsizetype>(length, 32767)));
    // setNative() leaves sqlsubtype alone, so without this line an earlier octets value on the
    // same parameter would leave its 1 here.
    d->in->sqlvar[i].sqlsubtype = d->textCharset(i);
}

// The value is the unscaled integer: 12345 with scale 2 is sent as 123.45.
void Statement::setParamInt64(int i, qint64 value, int scale)
{
    d->setNative(i, SQL_INT64, short(-scale), &value, 8);
}

void Statement::setParamDouble(int i, double value)
{
    d->setNative(i, SQL_DOUBLE, 0, &value, 8);
}

void Statement::setParamBoolean(int i, bool value)
{
    const char b = value ? 1 : 0;
    d->setNative(i, SQL_BOOLEAN, 0, &b, 1);
}

void Statement::setParamDate(int i, qint32 days)
{
    const ISC_DATE n = days;
    d->setNative(i, SQL_TYPE_DATE, 0, &n, 4);
}

void Statement::setParamTime(int i, quint32 units)
{
    const ISC_TIME t = units;
    d->setNative(i, SQL_TYPE_TIME, 0, &t, 4);
}

void Statement::setParamTimestamp(int i, qint32 days, quint32 units)
{
    ISC_TIMESTAMP ts;
    ts.timestamp_date = days;
    ts.timestamp_time = units;
    d->setNative(i, SQL_TIMESTAMP, 0, &ts, sizeof ts);
}

void Statement::setParamBlobId(int i, const QByteArray& id)
{
    char bytes[8] = {};
    std::memcpy(bytes, id.constData(), std::size_t(std::min<qsizetype>(id.size(), 8)));
    d->setNative(i, SQL_BLOB, 0, bytes, 8);
    d->in->sqlvar[i].sqlsubtype = short(d->params[size_t(i)].subType);
}

// An open cursor is closed before the statement runs again, and its rows ahead go with it. A
// select only opens its cursor here and yields rows through fetch(); for another statement the
// transaction is told of the change once the call has succeeded.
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
    }, d->select ? WaitingCall::Other : WaitingCall::Change);
    check(s);
    d->cursorOpen = d->select;
    if (!d->select)
        tr.noteChange();
}

// Executes and receives at most one row in the same call, without marking a cursor open, so no
// fetch() follows. The result is true when at least one column is not null; a row made up only of
// nulls counts as no row.
bool Statement::executeForRow(Transaction& tr)
{
    ISC_STATUS_ARRAY s;
    ISC_STATUS rc = 0;
    closeCursor();
    // Every column is null until the answer fills it, so that no answer reads as no row.
    std::fill(d->outNull.begin(), d->outNull.end(), short(-1));
    XSQLDA* in = d->in->sqld > 0 ? d->in.get() : nullptr;
    onServer(d->link.get(), s, [&] {
        rc = fn().dsql_execute2(s, reinterpret_cast<isc_tr_handle*>(tr.handle()), &d->handle, SQLDA_VERSION1, in,
                                d->out.get());
    });
    // A select that matched nothing is answered "attempt to fetch past the last record".
    if (rc == 100 || (s[0] == isc_arg_gds && s[1] == isc_stream_eof))
        return false;
    check(s);
    return std::any_of(d->outNull.begin(), d->outNull.end(), [](short n) { return n == 0; });
}

// Puts the next row into the output buffers, or returns false at the end. The order of the checks
// matters: the rows ahead first, then the error that came after them, then the end.
bool Statement::fetch()
{
    if (d->aheadNext < d->aheadRows) {
        d->takeAhead();
        return true;
    }
    if (d->aheadError) {
        // The error is thrown once; later calls report the end instead of fetching on from the
        // failed cursor.
        d->aheadEnd = true;
        std::rethrow_exception(std::exchange(d->aheadError, nullptr));
    }
    if (d->aheadEnd)
        return false;
    Link* link = d->link.get();
    ISC_STATUS_ARRAY s;
    ISC_STATUS rc = 0;
    if (!link || !link->viaThread()) {
        rc = fn().dsql_fetch(s, &d->handle, SQLDA_VERSION1, d->out.get());
        if (rc == 100)
            return false;
        check(s);
        return true;
    }
    // Through the call thread a row is not worth a hand-over: the thread fetches a batch (rows the
    // client library mostly has at hand already) into the rows ahead, handed out one per fetch().
    // The batch doubles from one row, so a first screen asks for little more than it shows, and
    // ends after a short while, so the window is never held longer than one network wait.
    const std::size_t rowBytes = d->rowBytes();
    const int want = d->batch;
    if (d->ahead.size() < rowBytes * std::size_t(want))
        d->ahead.resize(rowBytes * std::size_t(want));
    int got = 0;
    onServer(link, s, [&] {
        const auto until = std::chrono::steady_clock::now() + Impl::batchTime;
        while (got < want) {
            rc = fn().dsql_fetch(s, &d->handle, SQLDA_VERSION1, d->out.get());
            if (rc != 0)
                break;
            d->keepAhead(got++);
            // Tested after a row has been kept, so a hand-over that meets no end or error brings
            // at least one row, however slow the server is.
            if (std::chrono::steady_clock::now() >= until)
                break;
        }
    });
    d->aheadRows = got;
    d->aheadNext = 0;
    // Successive batches ask for 1, 2, 4 and so on up to 4096 rows, even when the last one was
    // stopped by the time limit.
    d->batch = std::min(want * 2, Impl::batchMax);
    if (rc == 100) {
        d->aheadEnd = true;
    } else if (rc != 0) {
        try {
            check(s);
        } catch (...) {
            // The rows that came before the failure are handed out first.
            d->aheadError = std::current_exception();
        }
    }
    // The second pass finds what the batch left behind, be it a row, an error or the end, and
    // returns or throws from the checks at the top.
    return fetch();
}

// DSQL_close ends the cursor but keeps the prepared statement, which can then be executed again.
// Rows ahead are dropped even when no cursor is open.
void Statement::closeCursor() noexcept
{
    d->dropAhead();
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
    // The limit is the stated length plus the 3 header bytes, capped at the buffer's size.
    const char* end = buf + std::min<std::size_t>(sizeof buf, 3 + littleEndian(buf + 1, 2));
    int affected = 0;
    for (const char* p = buf + 3; p + 3 <= end && *p != isc_info_end;) {
        const char kind = p[0];
        const int length = int(littleEndian(p + 1, 2));
        p += 3;
        if (p + length > end)
            break;
        // Counts of other kinds, such as selected records, are passed over. An update count of 3
        // and a delete count of 2 give 5.
        if (kind == isc_info_req_insert_count || kind == isc_info_req_update_count || kind == isc_info_req_delete_count)
            affected += int(littleEndian(p, length));
        p += length;
    }
    return affected;
}

// Gives up the handle without a call to the server, unlike free(). With the handle at 0, a later
// free() or the destructor makes no such call either.
void Statement::forget() noexcept
{
    d->dropAhead();
    d->handle = 0;
    d->cursorOpen = false;
    d->link.reset();
}

// DSQL_drop releases the prepared statement as well as its cursor. The handle becomes 0 whether or
// not the call succeeded, so a second free() sends nothing.
void Statement::free() noexcept
{
    d->dropAhead();
    if (d->handle && functionsLoaded()) {
        ISC_STATUS_ARRAY s;
        onServerQuietly(d->link.get(), s, [&] { fn().dsql_free_statement(s, &d->handle, DSQL_drop); });
    }
    d->handle = 0;
    d->cursorOpen = false;
    d->link.reset();
}

// Points into the output block, so the next fetch(), execute or layout change may overwrite or
// move the value. A Varying value begins with its 2-byte length.
const char* Statement::columnData(int i) const
{
    return d->out->sqlvar[i].sqldata;
}

bool Statement::columnNull(int i) const
{
    return d->outNull[size_t(i)] != 0;
}

}  // namespace ibclient
