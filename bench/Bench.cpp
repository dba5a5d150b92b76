// Speed and memory of the table data set against a plain loop over the client API, measured in
// the same run on a generated table in embedded mode. Prints each figure and the ratio.
//
// The plain loop is the baseline: it talks to libfbclient directly (prepare the same select with
// RDB$DB_KEY, fetch into an XSQLDA, copy each row into a compact buffer; a prepared update by
// RDB$DB_KEY for posts).
#include "ib/IBDatabase.h"
#include "ib/IBTable.h"
#include "ib/IBTransaction.h"

#include <ibase.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(const std::function<void()>& f)
{
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double bestOf(int n, const std::function<void()>& f)
{
    double best = 1e9;
    for (int i = 0; i < n; ++i)
        best = std::min(best, secondsOf(f));
    return best;
}

struct Raw {
    decltype(&isc_attach_database) attach;
    decltype(&isc_detach_database) detach;
    decltype(&isc_start_transaction) start;
    decltype(&isc_commit_transaction) commit;
    decltype(&isc_dsql_execute_immediate) immediate;
    decltype(&isc_dsql_allocate_statement) allocate;
    decltype(&isc_dsql_prepare) prepare;
    decltype(&isc_dsql_describe_bind) describeBind;
    decltype(&isc_dsql_execute) execute;
    decltype(&isc_dsql_fetch) fetch;
    decltype(&isc_dsql_free_statement) freeStatement;
    decltype(&isc_print_status) printStatus;
};

Raw raw;

void check(const ISC_STATUS* s, const char* what)
{
    if (s[0] == 1 && s[1]) {
        std::fprintf(stderr, "%s failed:\n", what);
        raw.printStatus(s);
        std::exit(1);
    }
}

void loadRaw()
{
    void* lib = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!lib) {
        std::fprintf(stderr, "libfbclient.so.2 not found\n");
        std::exit(1);
    }
    auto get = [lib](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(lib, name));
    };
    get(raw.attach, "isc_attach_database");
    get(raw.detach, "isc_detach_database");
    get(raw.start, "isc_start_transaction");
    get(raw.commit, "isc_commit_transaction");
    get(raw.immediate, "isc_dsql_execute_immediate");
    get(raw.allocate, "isc_dsql_allocate_statement");
    get(raw.prepare, "isc_dsql_prepare");
    get(raw.describeBind, "isc_dsql_describe_bind");
    get(raw.execute, "isc_dsql_execute");
    get(raw.fetch, "isc_dsql_fetch");
    get(raw.freeStatement, "isc_dsql_free_statement");
    get(raw.printStatus, "isc_print_status");
}

struct RawConn {
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    explicit RawConn(const QByteArray& path)
    {
        ISC_STATUS_ARRAY s;
        const char dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A'};
        raw.attach(s, 0, path.constData(), &db, sizeof dpb, dpb);
        check(s, "attach");
        startTr();
    }
    void startTr()
    {
        ISC_STATUS_ARRAY s;
        raw.start(s, &tr, 1, &db, 0, nullptr);
        check(s, "start");
    }
    void commit()
    {
        ISC_STATUS_ARRAY s;
        raw.commit(s, &tr);
        check(s, "commit");
    }
    void exec(const char* sql)
    {
        ISC_STATUS_ARRAY s;
        raw.immediate(s, &db, &tr, 0, sql, 3, nullptr);
        check(s, sql);
        commit();
        startTr();
    }
    ~RawConn()
    {
        ISC_STATUS_ARRAY s;
        if (tr)
            raw.commit(s, &tr);
        raw.detach(s, &db);
    }
};

struct Sqlda {
    std::vector<char> mem;
    XSQLDA* p;
    explicit Sqlda(int n) : mem(XSQLDA_LENGTH(n)), p(reinterpret_cast<XSQLDA*>(mem.data()))
    {
        p->version = SQLDA_VERSION1;
        p->sqln = short(n);
    }
};

// The plain loop: prepare, execute, fetch `limit` rows into a compact buffer (null bitmap,
// values, VARCHAR as 2-byte length + bytes, the 8-byte key). Returns rows; `bytes` gets the
// compact size.
long rawFetch(RawConn& c, const char* sql, long limit, std::size_t* bytes)
{
    ISC_STATUS_ARRAY s;
    isc_stmt_handle st = 0;
    raw.allocate(s, &c.db, &st);
    check(s, "allocate");
    Sqlda out(8);
    raw.prepare(s, &c.tr, &st, 0, sql, 3, out.p);
    check(s, "prepare");
    std::vector<std::vector<char>> buffers(size_t(out.p->sqld));
    std::vector<short> nulls(size_t(out.p->sqld));
    for (int i = 0; i < out.p->sqld; ++i) {
        XSQLVAR& v = out.p->sqlvar[i];
        buffers[size_t(i)].resize(size_t(v.sqllen) + 2);
        v.sqldata = buffers[size_t(i)].data();
        v.sqlind = &nulls[size_t(i)];
    }
    raw.execute(s, &c.tr, &st, 1, nullptr);
    check(s, "execute");
    std::vector<char> compact;
    compact.reserve(std::size_t(std::min(limit, 1000000L)) * 64);
    long rows = 0;
    while (rows < limit && raw.fetch(s, &st, 1, out.p) == 0) {
        char bitmap = 0;
        const std::size_t at = compact.size();
        compact.push_back(0);
        for (int i = 0; i < out.p->sqld; ++i) {
            const XSQLVAR& v = out.p->sqlvar[i];
            if (nulls[size_t(i)]) {
                bitmap |= char(1 << i);
                continue;
            }
            if ((v.sqltype & ~1) == SQL_VARYING) {
                unsigned short len;
                std::memcpy(&len, v.sqldata, 2);
                compact.insert(compact.end(), v.sqldata, v.sqldata + 2 + len);
            } else {
                compact.insert(compact.end(), v.sqldata, v.sqldata + v.sqllen);
            }
        }
        compact[at] = bitmap;
        ++rows;
    }
    raw.freeStatement(s, &st, DSQL_drop);
    if (bytes)
        *bytes = compact.size();
    return rows;
}

void fill(RawConn& c, const char* table, int rows)
{
    char sql[512];
    std::snprintf(sql, sizeof sql,
                  "create table %s (ID integer not null primary key, NAME varchar(30), CURRENCY varchar(10), "
                  "RATE numeric(12,4), UPDATED timestamp)", table);
    c.exec(sql);
    std::snprintf(sql, sizeof sql,
                  "execute block as declare i int = 0; begin while (i < %d) do begin "
                  "insert into %s values (:i, 'Name number ' || :i, 'CUR' || mod(:i, 100), :i / 7.0, "
                  "dateadd(:i second to timestamp '2020-01-01 00:00:00')); i = i + 1; end end", rows, table);
    c.exec(sql);
}

struct Module {
    TIBDatabase db{nullptr};
    TIBTable table{nullptr};
    TIBTransaction tr{nullptr};
    Module(const QString& path, const QString& name)
    {
        db.setDatabaseName(path);
        db.setParams({"user_name=SYSDBA", "password="});
        tr.setDefaultDatabase(&db);
        table.setDatabase(&db);
        table.setTransaction(&tr);
        table.setTableName(name);
        db.open();
    }
};

void line(const char* what, double ours, double base, const char* unit, double scale)
{
    std::printf("%-44s TIBTable %10.3f %s   raw %10.3f %s   ratio %.3f\n", what, ours * scale, unit, base * scale,
                unit, ours / base);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    loadRaw();
    QTemporaryDir dir;
    const QString path = dir.path() + "/bench.fdb";
    const QByteArray pathBytes = path.toUtf8();
    {
        ISC_STATUS_ARRAY s;
        isc_db_handle db = 0;
        isc_tr_handle tr = 0;
        const QByteArray create = "create database '" + pathBytes + "' user 'SYSDBA' page_size 8192";
        raw.immediate(s, &db, &tr, 0, create.constData(), 3, nullptr);
        check(s, "create database");
        raw.detach(s, &db);
    }
    std::printf("generating tables (1,000 and 1,000,000 rows) in %s ...\n", pathBytes.constData());
    {
        RawConn c(pathBytes);
        fill(c, "SMALL", 1000);
        fill(c, "BIG", 1000000);
    }

    // Open + first screen (20 rows), through TIBTable, at 1,000 and 1,000,000 rows.
    double open1k = 0, open1m = 0;
    {
        Module small(path, "SMALL");
        open1k = bestOf(5, [&] { small.table.open(); small.table.ensureRows(20); small.table.close(); });
        Module big(path, "BIG");
        open1m = bestOf(5, [&] { big.table.open(); big.table.ensureRows(20); big.table.close(); });
    }
    double rawOpen1k = 0, rawOpen1m = 0, rawAll = 0;
    std::size_t rawBytes = 0;
    {
        RawConn c(pathBytes);
        const char* smallSql = "select \"SMALL\".*, RDB$DB_KEY as IBX_INTERNAL_DBKEY from \"SMALL\"\n order by \"ID\"";
        const char* bigSql = "select \"BIG\".*, RDB$DB_KEY as IBX_INTERNAL_DBKEY from \"BIG\"\n order by \"ID\"";
        rawOpen1k = bestOf(5, [&] { rawFetch(c, smallSql, 20, nullptr); });
        rawOpen1m = bestOf(5, [&] { rawFetch(c, bigSql, 20, nullptr); });
        rawAll = bestOf(3, [&] { rawFetch(c, bigSql, 1L << 40, &rawBytes); });
    }
    double all = 0;
    std::size_t cacheBytes = 0;
    int count = 0;
    {
        Module big(path, "BIG");
        all = bestOf(3, [&] {
            big.table.close();
            big.table.open();
            big.table.last();
        });
        cacheBytes = big.table.cacheBytes();
        count = big.table.recordCount();
    }

    std::printf("\n-- open + first 20 rows (best of 5)\n");
    line("open + 20 rows, 1,000-row table", open1k, rawOpen1k, "ms", 1e3);
    line("open + 20 rows, 1,000,000-row table", open1m, rawOpen1m, "ms", 1e3);
    std::printf("%-44s %.3f (target <= 1.2)\n", "TIBTable 1,000,000 vs 1,000 rows", open1m / open1k);
    std::printf("\n-- fetch all (Last), 1,000,000 rows (best of 3)\n");
    line("fetch all", all, rawAll, "s", 1);
    std::printf("%-44s %.3f (target <= 1.15)\n", "ratio", all / rawAll);
    std::printf("\n-- memory per cached row (%d rows)\n", count);
    const double ours = double(cacheBytes) / count, base = double(rawBytes) / 1000000.0;
    std::printf("%-44s TIBTable %7.1f B   raw compact %7.1f B   ratio %.3f (target <= 1.3)\n", "bytes per row", ours,
                base, ours / base);

    // 10,000 posts of an edited row vs a raw prepared update by RDB$DB_KEY.
    const int posts = 10000;
    double postOurs = 0, postRaw = 0;
    {
        Module big(path, "BIG");
        big.table.open();
        postOurs = secondsOf([&] {
            for (int i = 0; i < posts; ++i) {
                big.table.edit();
                big.table.fieldByName("NAME")->setValue(QStringLiteral("Edited %1").arg(i));
                big.table.post();
            }
        });
        big.table.close();
        big.db.close();
    }
    {
        RawConn c(pathBytes);
        ISC_STATUS_ARRAY s;
        // The key of the first row.
        isc_stmt_handle sel = 0;
        raw.allocate(s, &c.db, &sel);
        Sqlda out(1);
        const char* keySql = "select RDB$DB_KEY from BIG where ID = 0";
        raw.prepare(s, &c.tr, &sel, 0, keySql, 3, out.p);
        check(s, "prepare key");
        char key[8];
        short keyNull = 0;
        out.p->sqlvar[0].sqldata = key;
        out.p->sqlvar[0].sqlind = &keyNull;
        raw.execute(s, &c.tr, &sel, 1, nullptr);
        raw.fetch(s, &sel, 1, out.p);
        raw.freeStatement(s, &sel, DSQL_drop);

        isc_stmt_handle upd = 0;
        raw.allocate(s, &c.db, &upd);
        const char* updSql = "update \"BIG\" set \"ID\" = ?, \"NAME\" = ?, \"CURRENCY\" = ?, \"RATE\" = ?, \"UPDATED\" = ? "
                             "where RDB$DB_KEY = ?";
        raw.prepare(s, &c.tr, &upd, 0, updSql, 3, nullptr);
        check(s, "prepare update");
        Sqlda in(6);
        raw.describeBind(s, &upd, 1, in.p);
        qint32 id = 0;
        char name[40];
        const char currency[] = "CUR0";
        qint64 rate = 0;
        ISC_TIMESTAMP ts{58849, 0};
        short zero = 0;
        XSQLVAR* v = in.p->sqlvar;
        v[0].sqltype = SQL_LONG | 1; v[0].sqldata = reinterpret_cast<char*>(&id); v[0].sqlind = &zero;
        v[1].sqltype = SQL_TEXT | 1; v[1].sqldata = name; v[1].sqlind = &zero;
        v[2].sqltype = SQL_TEXT | 1; v[2].sqldata = const_cast<char*>(currency); v[2].sqllen = 4; v[2].sqlind = &zero;
        v[3].sqltype = SQL_INT64 | 1; v[3].sqlscale = -4; v[3].sqllen = 8; v[3].sqldata = reinterpret_cast<char*>(&rate); v[3].sqlind = &zero;
        v[4].sqltype = SQL_TIMESTAMP | 1; v[4].sqldata = reinterpret_cast<char*>(&ts); v[4].sqlind = &zero;
        v[5].sqltype = SQL_TEXT | 1; v[5].sqllen = 8; v[5].sqldata = key; v[5].sqlind = &zero;
        postRaw = secondsOf([&] {
            for (int i = 0; i < posts; ++i) {
                v[1].sqllen = short(std::snprintf(name, sizeof name, "Raw %d", i));
                raw.execute(s, &c.tr, &upd, 1, in.p);
                check(s, "update");
            }
        });
        raw.freeStatement(s, &upd, DSQL_drop);
    }
    std::printf("\n-- %d posts of an edited row\n", posts);
    line("per post", postOurs / posts, postRaw / posts, "us", 1e6);
    std::printf("%-44s %.3f (target <= 1.3)\n", "ratio", postOurs / postRaw);
    return 0;
}
