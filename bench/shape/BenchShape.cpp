// Sort, find and filter on a generated table, each beside the plain action it is measured against
// in the same run:
//   - a sorted open beside the table's plain open, both up to the first 20 rows (target: at most
//     1.5x). The select orders by the column, then the key: the index that gives that order
//     without sorting the table is on (column, key), one ascending and one descending; an index
//     on the column alone does not (Firebird 3 then sorts every row);
//   - a find of a value only the last row holds beside Ctrl+End to that row (target: at most 1.3x);
//   - a filtered open matching 10 rows beside Ctrl+End, with the rows it fetched (target: one
//     round of fetching, not the table).
// Embedded by default; --remote [--delay MS] runs on the loopback server through a relay that
// holds each packet MS (10) each way.
#include "ib/IBDatabase.h"
#include "ib/IBTable.h"
#include "ib/IBTransaction.h"
#include "support/FirebirdFixture.h"
#include "support/TcpRelay.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(const std::function<void()>& f)
{
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Module {
    TIBDatabase db{nullptr};
    TIBTransaction tr{nullptr};
    TIBTable table{nullptr};
    Module(const QString& name, const QString& password)
    {
        db.setDatabaseName(name);
        db.setParams({QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") + password});
        db.setLoginPrompt(false);
        tr.setDefaultDatabase(&db);
        table.setDatabase(&db);
        table.setTransaction(&tr);
        table.setTableName(QStringLiteral("BIG"));
        db.setConnected(true);
        table.open();
    }
    ~Module()
    {
        table.close();
        db.setConnected(false);
    }
};

// The best of `n` runs of `measured`, each after `before` (not timed).
double best(int n, const std::function<void()>& before, const std::function<void()>& measured)
{
    double t = 1e9;
    for (int i = 0; i < n; ++i) {
        before();
        t = std::min(t, secondsOf(measured));
    }
    return t;
}

void row(const char* what, double seconds, double baseline, const char* target)
{
    std::printf("%-44s %9.3f ms   ratio %5.2f   (%s)\n", what, seconds * 1000, seconds / baseline, target);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool remote = false;
    int rows = 0, delay = 10;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--remote"))
            remote = true;
        else if (args[i] == QLatin1String("--rows") && i + 1 < args.size())
            rows = std::max(100, args[++i].toInt());
        else if (args[i] == QLatin1String("--delay") && i + 1 < args.size())
            delay = args[++i].toInt();
    }
    if (rows == 0)
        rows = remote ? 100000 : 1000000;
    if (remote && !fbtest::serverAvailable()) {
        std::fprintf(stderr, "the loopback server (127.0.0.1:%d) does not answer\n", fbtest::serverPort());
        return 2;
    }
    // Ten rows of group -1 (one in every tenth of the table); the last row alone holds "needle".
    const QString setup = QStringLiteral(
        "create table big (id integer not null primary key, name varchar(30), grp integer);\n"
        "execute block as declare i int = 0; begin while (i < %1) do begin "
        "insert into big values (:i, 'row ' || :i, iif(mod(:i, %2) = 7, -1, mod(:i, 1000))); i = i + 1; end end;\n"
        "update big set name = 'needle' where id = %1 - 1;\n"
        "create index big_name on big (name, id);\n"
        "create descending index big_name_down on big (name, id);\n"
        "create index big_grp on big (grp);\n").arg(rows).arg(std::max(1, rows / 10));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("generating %d rows %s...\n", rows, remote ? "on the loopback server" : "embedded");
    fbtest::TempDatabase db(remote ? fbtest::Location::Server : fbtest::Location::Embedded, setup);
    std::unique_ptr<fbtest::TcpRelay> relay;
    QString name = db.name();
    if (remote) {
        relay = std::make_unique<fbtest::TcpRelay>();
        relay->setDelay(std::chrono::milliseconds(delay));
        name = db.nameThroughPort(relay->port());
        std::printf("through a relay holding each packet %d ms each way\n", delay);
    }
    Module m(name, db.password());
    TIBTable& t = m.table;
    const int screen = 20;
    const int runs = remote ? 5 : 3;
    RowShape sorted;
    sorted.sortColumn = 1;  // NAME, indexed
    RowShape filtered;
    filtered.filter = {{2, FilterOp::Equals, false, -1}};  // GRP, indexed

    // The plain open: the select run anew from the first row (a refresh finds the current row
    // again, fetching up to it: it starts on the first).
    auto plain = [&] {
        t.first();
        t.setRowShape(RowShape{}, screen);
        t.refresh();
        t.ensureRows(screen);
    };
    auto unshaped = [&] {
        t.first();
        t.setRowShape(RowShape{}, screen);
    };
    const double open = best(runs, [] {}, plain);
    const double sortedOpen = best(runs, unshaped, [&] {
        t.setRowShape(sorted, screen);
        t.ensureRows(screen);
    });
    RowShape down = sorted;
    down.descending = true;
    const double sortedDown = best(runs, unshaped, [&] {
        t.setRowShape(down, screen);
        t.ensureRows(screen);
    });
    std::printf("\n");
    row("open + first 20 rows", open, open, "baseline");
    row("sorted by an indexed column + first 20 rows", sortedOpen, open, "target <= 1.5");
    row("the same, descending", sortedDown, open, "target <= 1.5");

    if (!remote || rows <= 100000) {
        const double last = best(runs, plain, [&] { t.last(); });
        auto findIn = [&](int column) {
            return best(runs, plain, [&] {
                if (t.find(FindRequest{QStringLiteral("needle"), column, false}) != FindResult::Found)
                    std::fprintf(stderr, "needle not found\n");
            });
        };
        const double findInColumn = findIn(1);
        const double findEverywhere = findIn(-1);
        row("Ctrl+End (last row)", last, last, "baseline");
        row("find of a value only the last row holds", findInColumn, last, "target <= 1.3");
        row("the same, in every column", findEverywhere, last, "target <= 1.3");
        int fetched = 0;
        bool sequenced = false;
        const double filteredOpen = best(runs, unshaped, [&] {
            t.setRowShape(filtered, screen);
            t.ensureRows(screen);
            fetched = t.recordCount();
            sequenced = t.isSequenced();
        });
        row("filtered open, 10 rows match", filteredOpen, last, "against Ctrl+End");
        std::printf("  rows fetched by the filtered open: %d of %d (every match: %s)\n", fetched, rows,
                    sequenced ? "yes" : "no");
    }
    if (relay)
        std::printf("\nrequests through the relay (whole run): %d\n", relay->requests());
    return 0;
}
