// Speed and memory of the table data set against a plain loop over the client API, measured in
// the same run on a generated table in embedded mode. Prints each figure and the ratio.
//
// The plain loop is the baseline: it talks to libfbclient directly (prepare the same select with
// RDB$DB_KEY, fetch into an XSQLDA, copy each row into a compact buffer; for posts, the row
// fetched once into XSQLDA buffers, one value changed, a prepared update by RDB$DB_KEY executed
// with every column bound from those buffers, with and without reading the affected-row count).
#include "ib/IBDatabase.h"
#include "ib/IBTable.h"
#include "ib/IBTransaction.h"

#include "RawClient.h"

#include <ibase.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <vector>

namespace {

using namespace bench;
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

struct RawConn {
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    explicit RawConn(const QByteArray& path)
    {
        ISC_STATUS_ARRAY s;
        // The same connection character set as TIBDatabase's default.
        const char dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A',
                            isc_dpb_lc_ctype, 4, 'U', 'T', 'F', '8'};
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
    out.bindOutput();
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
            if (out.nulls[size_t(i)]) {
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

// An integer of an information buffer (little-endian, as isc_vax_integer reads it).
int littleEndian(const char* p, int length)
{
    unsigned v = 0;
    for (int i = 0; i < length && i < 4; ++i)
        v |= unsigned(static_cast<unsigned char>(p[i])) << (8 * i);
    return int(v);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The raw post: the row is fetched once into XSQLDA buffers (as a program keeps its current row),
// one value is changed, and the prepared update by RDB$DB_KEY is executed with every column bound
// from those buffers. With `affected`, the affected-row count is read after each execute as
// TIBTable does (isc_info_sql_records).
struct RawPoster {
    RawConn c;
    isc_stmt_handle upd = 0;
    Sqlda row{8};

    RawPoster(const QByteArray& path, int id) : c(path)
    {
        ISC_STATUS_ARRAY s;
        isc_stmt_handle sel = 0;
        raw.allocate(s, &c.db, &sel);
        char keySql[128];
        std::snprintf(keySql, sizeof keySql,
                      "select ID, NAME, CURRENCY, RATE, UPDATED, RDB$DB_KEY from BIG where ID = %d", id);
        raw.prepare(s, &c.tr, &sel, 0, keySql, 3, row.p);
        check(s, "prepare row");
        row.bindOutput();
        raw.execute(s, &c.tr, &sel, 1, nullptr);
        check(s, "execute row");
        raw.fetch(s, &sel, 1, row.p);
        check(s, "fetch row");
        raw.freeStatement(s, &sel, DSQL_drop);

        raw.allocate(s, &c.db, &upd);
        const char* updSql = "update \"BIG\" set \"ID\" = ?, \"NAME\" = ?, \"CURRENCY\" = ?, \"RATE\" = ?, \"UPDATED\" = ? "
                             "where RDB$DB_KEY = ?";
        raw.prepare(s, &c.tr, &upd, 0, updSql, 3, nullptr);
        check(s, "prepare update");
    }
    void run(int posts, bool affected, int serial)
    {
        ISC_STATUS_ARRAY s;
        char* name = row.buffers[1].data();  // VARCHAR(30): 2-byte length, then the text
        for (int i = 0; i < posts; ++i) {
            const unsigned short len = (unsigned short)std::snprintf(name + 2, 31, "Raw %d", serial + i);
            std::memcpy(name, &len, 2);
            raw.execute(s, &c.tr, &upd, 1, row.p);
            check(s, "update");
            if (affected) {
                const char item = isc_info_sql_records;
                char buf[64];
                raw.sqlInfo(s, &upd, 1, &item, sizeof buf, buf);
                check(s, "sql_info");
                long n = 0;
                for (const char* p = buf + 3; p < buf + sizeof buf && *p != isc_info_end;) {
                    const char tag = *p++;
                    const int l = littleEndian(p, 2);
                    p += 2;
                    if (tag == isc_info_req_update_count)
                        n += littleEndian(p, l);
                    p += l;
                }
                if (n != 1) {
                    std::fprintf(stderr, "raw update changed %ld rows\n", n);
                    std::exit(1);
                }
            }
        }
    }
    ~RawPoster()
    {
        ISC_STATUS_ARRAY s;
        raw.freeStatement(s, &upd, DSQL_drop);
    }
};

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
    std::printf("%-48s TIBTable %10.3f %s   raw %10.3f %s   ratio %.3f\n", what, ours * scale, unit, base * scale,
                unit, ours / base);
}

}  // namespace

// Usage: bench [--db FILE] [--only open,fetch,post] [--posts N]
// --db keeps the generated database in FILE and reuses it when it is there already (the tables
// take about half a minute to generate); --only runs the named sections alone and --posts sets
// the posts of each side (10,000, in 10 rounds), both for profiling. With BENCH_ROUNDS set in the
// environment every round of the posts is printed (to see a load on the machine come and go).
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    loadRaw();
    QTemporaryDir dir;
    QString path = dir.path() + "/bench.fdb";
    QStringList sections{"open", "fetch", "post"};
    int posts = 10000;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--db")
            path = QFileInfo(args[i + 1]).absoluteFilePath();
        else if (args[i] == "--only")
            sections = args[i + 1].split(',');
        else if (args[i] == "--posts")
            posts = std::max(1, args[i + 1].toInt());
    }
    const QByteArray pathBytes = path.toUtf8();
    if (!QFileInfo::exists(path)) {
        ISC_STATUS_ARRAY s;
        isc_db_handle db = 0;
        isc_tr_handle tr = 0;
        const QByteArray create = "create database '" + pathBytes + "' user 'SYSDBA' page_size 8192";
        raw.immediate(s, &db, &tr, 0, create.constData(), 3, nullptr);
        check(s, "create database");
        raw.detach(s, &db);
        std::printf("generating tables (1,000 and 1,000,000 rows) in %s ...\n", pathBytes.constData());
        RawConn c(pathBytes);
        fill(c, "SMALL", 1000);
        fill(c, "BIG", 1000000);
    }
    const bool runOpen = sections.contains("open"), runFetch = sections.contains("fetch"),
               runPost = sections.contains("post");

    // Open + first screen (20 rows), through TIBTable, at 1,000 and 1,000,000 rows, alternating
    // between the two tables so that a passing load on the machine hits both alike.
    const int openRounds = 15;
    double open1k = 1e9, open1m = 1e9;
    if (runOpen) {
        Module small(path, "SMALL");
        Module big(path, "BIG");
        auto openFirstScreen = [](TIBTable& t) { t.open(); t.ensureRows(20); t.close(); };
        for (int i = 0; i < openRounds; ++i) {
            open1k = std::min(open1k, secondsOf([&] { openFirstScreen(small.table); }));
            open1m = std::min(open1m, secondsOf([&] { openFirstScreen(big.table); }));
        }
    }
    // The selects TIBTable sends.
    const char* smallSql = "select \"SMALL\".*, RDB$DB_KEY as IBX_INTERNAL_DBKEY from \"SMALL\"\n order by \"ID\"";
    const char* bigSql = "select \"BIG\".*, RDB$DB_KEY as IBX_INTERNAL_DBKEY from \"BIG\"\n order by \"ID\"";
    double rawOpen1k = 0, rawOpen1m = 0, rawAll = 0;
    std::size_t rawBytes = 0;
    {
        RawConn c(pathBytes);
        if (runOpen) {
            rawOpen1k = bestOf(openRounds, [&] { rawFetch(c, smallSql, 20, nullptr); });
            rawOpen1m = bestOf(openRounds, [&] { rawFetch(c, bigSql, 20, nullptr); });
        }
    }
    // Fetch all, alternating between the raw loop and TIBTable (each on its own connection) so
    // that a passing load on the machine hits both alike; the best of each.
    double all = 1e9;
    std::size_t cacheBytes = 0;
    int count = 0;
    if (runFetch) {
        RawConn c(pathBytes);
        Module big(path, "BIG");
        rawAll = 1e9;
        for (int i = 0; i < 3; ++i) {
            rawAll = std::min(rawAll, secondsOf([&] { rawFetch(c, bigSql, 1L << 40, &rawBytes); }));
            all = std::min(all, secondsOf([&] {
                big.table.close();
                big.table.open();
                big.table.last();
            }));
        }
        cacheBytes = big.table.cacheBytes();
        count = big.table.recordCount();
    }

    if (runOpen) {
        std::printf("\n-- open + first 20 rows (best of %d)\n", openRounds);
        line("open + 20 rows, 1,000-row table", open1k, rawOpen1k, "ms", 1e3);
        line("open + 20 rows, 1,000,000-row table", open1m, rawOpen1m, "ms", 1e3);
        std::printf("%-48s %.3f (target <= 1.2)\n", "TIBTable 1,000,000 vs 1,000 rows", open1m / open1k);
    }
    if (runFetch) {
        std::printf("\n-- fetch all (Last), 1,000,000 rows (best of 3)\n");
        line("fetch all", all, rawAll, "s", 1);
        std::printf("%-48s %.3f (target <= 1.15)\n", "ratio", all / rawAll);
        std::printf("\n-- memory per cached row (%d rows)\n", count);
        const double ours = double(cacheBytes) / count, base = double(rawBytes) / 1000000.0;
        std::printf("%-48s TIBTable %7.1f B   raw compact %7.1f B   ratio %.3f (target <= 1.3)\n", "bytes per row", ours,
                    base, ours / base);
    }

    // Posts of an edited row vs a raw prepared update by RDB$DB_KEY. The posts run in short
    // rounds that alternate between the sides, so that a passing load on the machine hits both
    // alike; each side's figure is its best round (and the median is printed too). Each side has
    // its own connection and row (TIBTable the first row, the raw loop the second).
    if (runPost) {
        const int rounds = 10, perRound = std::max(1, posts / rounds);
        Module ours(path, "BIG");
        ours.table.open();
        RawPoster rawPoster(pathBytes, 1);
        std::vector<double> tOurs, tRaw, tRawInfo;
        int serial = 0;
        // The field is found once, as the raw loop finds its buffer once (and as a bound control
        // holds its field).
        TField* name = ours.table.fieldByName("NAME");
        for (int r = 0; r < rounds; ++r) {
            tOurs.push_back(secondsOf([&] {
                for (int i = 0; i < perRound; ++i) {
                    ours.table.edit();
                    name->setValue(QStringLiteral("Edited %1").arg(++serial));
                    ours.table.post();
                }
            }) / perRound);
            tRaw.push_back(secondsOf([&] { rawPoster.run(perRound, false, serial); }) / perRound);
            tRawInfo.push_back(secondsOf([&] { rawPoster.run(perRound, true, serial); }) / perRound);
        }
        if (qEnvironmentVariableIsSet("BENCH_ROUNDS"))
            for (int r = 0; r < rounds; ++r)
                std::printf("round %d: %.3f %.3f %.3f\n", r, tOurs[r] * 1e6, tRaw[r] * 1e6, tRawInfo[r] * 1e6);
        ours.table.close();
        ours.db.close();
        auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
        std::printf("\n-- posts of an edited row (%d rounds of %d posts each; best round, median round)\n", rounds,
                    perRound);
        line("per post, best", best(tOurs), best(tRaw), "us", 1e6);
        std::printf("%-48s %.3f (target <= 1.3)\n", "ratio", best(tOurs) / best(tRaw));
        line("per post, median", median(tOurs), median(tRaw), "us", 1e6);
        line("per post, best, raw also reads affected rows", best(tOurs), best(tRawInfo), "us", 1e6);
        line("per post, median, raw also reads affected rows", median(tOurs), median(tRawInfo), "us", 1e6);
    }
    return 0;
}
