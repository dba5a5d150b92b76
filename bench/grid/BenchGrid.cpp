// Ctrl+End in the data grid on a generated million-row table: how long the key takes, whether the
// busy cursor is shown while the rows are fetched, where the grid ends up, and what the process's
// memory does; beside the same move made by TIBTable::last() alone, without any control.
//
// Each measurement runs in a process of its own (this program started again with --run), so that
// the peak memory of one says nothing about the other or about generating the table.
//
// Usage: bench_grid [--db FILE] [--rows N] [--remote]
// --db keeps the generated database in FILE and reuses it when it is there already (generating a
// million rows takes about half a minute); --rows sets the size of a new table (1,000,000).
// --remote makes the table (100,000 rows unless --rows says otherwise) on the loopback server
// (127.0.0.1, port PROJECT1_TEST_SERVER_PORT else 3050, SYSDBA password as the server tests find
// it) and reaches it through the network: the grid then runs under the application's server wait
// (ServerWaitUi), so its calls go out from the connection's call thread as in the real window,
// while last() alone calls directly.
#include "dbctrls/DBGrid.h"
#include "forms/ServerWaitUi.h"
#include "db/DataSet.h"
#include "db/DataSource.h"
#include "ib/IBDatabase.h"
#include "ib/IBTable.h"
#include "ib/IBTransaction.h"
#include "ChildRuns.h"
#include "support/FirebirdFixture.h"
#include "support/SilentWait.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace bench;
const QString tableName = QStringLiteral("RATES");

// A name on the loopback server, as --remote makes it (fbtest::serverName).
bool throughServer(const QString& path)
{
    return path.startsWith(fbtest::serverName(QString()));
}

// CPU time of this process so far (every thread, user and system), in seconds.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Resident memory now, in bytes.
double currentRss()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = statm.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * double(sysconf(_SC_PAGESIZE)) : 0;
}

bool waitCursorShown()
{
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

// Watches the data set beside the grid: whether the busy cursor is up when the move starts
// (updateData comes before any row is fetched) and when the fetched rows are announced (right
// after the last one arrived), and how many rows the announcements carried.
class Probe : public TDataLink {
public:
    bool armed = false;
    bool waitAtStart = false;
    bool waitAtFetched = false;
    int fetchNotes = 0;
    long long fetchedRows = 0;
    Clock::time_point started{}, fetched{};

    void updateData() override
    {
        if (!armed)
            return;
        started = Clock::now();
        waitAtStart = waitCursorShown();
    }
    void rowsFetched(int, int count) override
    {
        if (!armed)
            return;
        fetched = Clock::now();
        ++fetchNotes;
        fetchedRows += count;
        waitAtFetched = waitCursorShown();
    }
};

struct Module {
    TIBDatabase db{nullptr};
    TIBTransaction tr{nullptr};
    TIBTable table{nullptr};
    TDataSource source{nullptr};
    explicit Module(const QString& path)
    {
        db.setDatabaseName(path);
        db.setParams({QStringLiteral("user_name=SYSDBA"),
                      QStringLiteral("password=") + (throughServer(path) ? fbtest::serverPassword() : QString())});
        tr.setDefaultDatabase(&db);
        table.setDatabase(&db);
        table.setTransaction(&tr);
        table.setTableName(tableName);
        source.setDataSet(&table);
    }
};

void drainEvents()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Both runs give the engine's own start-up work the same moment to finish before the clock runs.
void settle()
{
    QTest::qWait(500);
}

// TIBTable::last() alone: open with a first screen, then fetch every row.
int runTable(const QString& path)
{
    figure("peak_start", peakRss());
    Module m(path);
    m.table.open();
    m.table.ensureRows(20);
    settle();
    figure("peak_open", peakRss());
    const double cpu0 = cpuSeconds();
    const auto t0 = Clock::now();
    m.table.last();
    figure("last_s", secondsSince(t0));
    figure("last_cpu_s", cpuSeconds() - cpu0);
    figure("rec_no", m.table.recNo());
    figure("cache_bytes", double(m.table.cacheBytes()));
    figure("rss_after", currentRss());
    figure("peak_after", peakRss());
    return 0;
}

// The grid: shown, focused, Ctrl+End pressed.
int runGrid(const QString& path)
{
    figure("peak_start", peakRss());
    // Over a network the window's calls go out from the connection's call thread, under the
    // application's wait (busy cursor, painting, progress), as in the real program.
    std::unique_ptr<ServerWaitUi> wait;
    std::optional<InstalledWait> installed;
    if (throughServer(path)) {
        wait = std::make_unique<ServerWaitUi>(QStringLiteral("bench_grid"));
        installed.emplace(wait.get());
    }
    Module m(path);
    Probe probe;
    probe.setDataSource(&m.source);
    TDBGrid grid(nullptr);
    grid.setDataSource(&m.source);
    grid.resize(480, 268);
    m.table.open();
    grid.show();
    if (!QTest::qWaitForWindowExposed(&grid)) {
        std::fprintf(stderr, "the grid's window was not shown\n");
        return 1;
    }
    grid.activateWindow();
    grid.setFocus();
    drainEvents();
    settle();
    figure("focused", grid.hasFocus() ? 1 : 0);
    figure("rows_before", m.table.recordCount());
    figure("peak_open", peakRss());

    probe.armed = true;
    const double cpu0 = cpuSeconds();
    const auto t0 = Clock::now();
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    const auto keyDone = Clock::now();
    const double keySeconds = secondsSince(t0);
    figure("ctrl_end_cpu_s", cpuSeconds() - cpu0);
    drainEvents();
    grid.repaint();
    const double settledSeconds = secondsSince(t0);
    probe.armed = false;

    figure("ctrl_end_s", keySeconds);
    figure("ctrl_end_settled_s", settledSeconds);
    // Split: the key up to the fetch, the fetch, and the view taking in the rows and moving.
    figure("before_fetch_s", std::chrono::duration<double>(probe.started - t0).count());
    figure("fetch_s", std::chrono::duration<double>(probe.fetched - probe.started).count());
    figure("view_s", std::chrono::duration<double>(keyDone - probe.fetched).count());
    figure("wait_at_start", probe.waitAtStart ? 1 : 0);
    figure("wait_at_fetched", probe.waitAtFetched ? 1 : 0);
    figure("wait_after", QApplication::overrideCursor() ? 1 : 0);
    figure("fetch_notes", probe.fetchNotes);
    figure("fetched_rows", double(probe.fetchedRows));
    figure("rec_no", m.table.recNo());
    figure("eof", m.table.eof() ? 1 : 0);
    figure("record_count", m.table.recordCount());

    // The last row must be the current cell and fully in sight, showing the last ID.
    const int last = m.table.recordCount() - 1;
    int idColumn = -1;
    for (int c = 0; c < grid.model()->columnCount(); ++c)
        if (TField* f = grid.columnField(c); f && f->fieldName() == QLatin1String("ID"))
            idColumn = c;
    const QModelIndex lastId = grid.model()->index(last, std::max(0, idColumn));
    const bool inSight = grid.viewport()->rect().contains(grid.visualRect(lastId));
    figure("model_rows", grid.model()->rowCount());
    figure("current_view_row", grid.currentIndex().row());
    figure("last_row_in_sight", inSight ? 1 : 0);
    figure("last_id_shown", lastId.data().toString().toDouble());
    figure("row_at_bottom", grid.rowAt(grid.viewport()->height() - 1));

    // Moving about the full cache afterwards: the view must stay quick.
    auto timeKey = [&grid](Qt::Key key, Qt::KeyboardModifiers mods) {
        const auto t = Clock::now();
        QTest::keyClick(&grid, key, mods);
        drainEvents();
        grid.repaint();
        return secondsSince(t);
    };
    figure("ctrl_home_s", timeKey(Qt::Key_Home, Qt::ControlModifier));
    figure("ctrl_end_again_s", timeKey(Qt::Key_End, Qt::ControlModifier));
    figure("page_up_s", timeKey(Qt::Key_PageUp, Qt::NoModifier));
    figure("up_s", timeKey(Qt::Key_Up, Qt::NoModifier));
    // A new row and its cancel change the row count (the model resets); typing starts an edit.
    figure("insert_s", timeKey(Qt::Key_Insert, Qt::NoModifier));
    figure("insert_rows", m.table.state() == DataSetState::Insert ? grid.model()->rowCount() : 0);
    figure("cancel_insert_s", timeKey(Qt::Key_Escape, Qt::NoModifier));
    QTest::keyClick(&grid, Qt::Key_Right);  // onto NAME, which takes letters
    figure("type_s", timeKey(Qt::Key_X, Qt::NoModifier));
    figure("editing", m.table.state() == DataSetState::Edit ? 1 : 0);
    figure("esc_text_s", timeKey(Qt::Key_Escape, Qt::NoModifier));
    figure("esc_edit_s", timeKey(Qt::Key_Escape, Qt::NoModifier));
    figure("browsing", m.table.state() == DataSetState::Browse ? 1 : 0);
    {
        const auto t = Clock::now();
        grid.resize(480, 400);
        drainEvents();
        grid.repaint();
        figure("resize_s", secondsSince(t));
    }

    figure("cache_bytes", double(m.table.cacheBytes()));
    figure("rss_after", currentRss());
    figure("peak_after", peakRss());
    grid.setDataSource(nullptr);
    return 0;
}

void fillTable(fbtest::TempDatabase& temp, int rows)
{
    temp.execute(QStringLiteral("create table %1 (ID integer not null primary key, NAME varchar(30), "
                                "CURRENCY varchar(10), RATE numeric(12,4), UPDATED timestamp)")
                     .arg(tableName));
    temp.execute(QStringLiteral("execute block as declare i int = 1; begin while (i <= %1) do begin "
                                "insert into %2 values (:i, 'Name number ' || :i, 'CUR' || mod(:i, 100), :i / 7.0, "
                                "dateadd(:i second to timestamp '2020-01-01 00:00:00')); i = i + 1; end end")
                     .arg(rows)
                     .arg(tableName));
}

void generate(const QString& path, int rows)
{
    std::printf("generating %d rows ...\n", rows);
    std::fflush(stdout);
    const auto t0 = Clock::now();
    fbtest::TempDatabase temp;
    fillTable(temp, rows);
    QFile::remove(path);
    if (!QFile::copy(temp.path(), path)) {
        std::fprintf(stderr, "cannot copy the generated database to %s\n", qPrintable(path));
        std::exit(1);
    }
    std::printf("generated in %.1f s\n", secondsSince(t0));
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && QByteArray(argv[1]) == "--run") {
        QApplication app(argc, argv);
        const QString path = QString::fromLocal8Bit(argv[3]);
        return QByteArray(argv[2]) == "grid" ? runGrid(path) : runTable(path);
    }

    QCoreApplication app(argc, argv);
    QString keep;
    int rows = 0;
    bool remote = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--remote"))
            remote = true;
        else if (args[i] == QLatin1String("--db") && i + 1 < args.size())
            keep = QFileInfo(args[++i]).absoluteFilePath();
        else if (args[i] == QLatin1String("--rows") && i + 1 < args.size())
            rows = std::max(1, args[++i].toInt());
    }
    if (rows == 0)
        rows = remote ? 100000 : 1000000;
    QTemporaryDir dir;
    std::unique_ptr<fbtest::TempDatabase> server;
    QString path;
    if (remote) {
        if (!fbtest::serverAvailable()) {
            std::fprintf(stderr, "the loopback server (127.0.0.1:%d) does not answer\n", fbtest::serverPort());
            return 1;
        }
        std::printf("generating %d rows on the loopback server ...\n", rows);
        std::fflush(stdout);
        const auto t0 = Clock::now();
        server = std::make_unique<fbtest::TempDatabase>(fbtest::Location::Server);
        fillTable(*server, rows);
        std::printf("generated in %.1f s\n", secondsSince(t0));
        path = server->name();
    } else {
        path = keep.isEmpty() ? dir.path() + QStringLiteral("/grid.fdb") : keep;
        if (!QFileInfo::exists(path))
            generate(path, rows);
    }

    // Alternating runs, so that a passing load on the machine hits both alike.
    const int rounds = 3;
    QList<QMap<QString, double>> tableRuns, gridRuns;
    for (int i = 0; i < rounds; ++i) {
        tableRuns << measure(QStringLiteral("table"), path);
        gridRuns << measure(QStringLiteral("grid"), path);
    }
    const auto& t = tableRuns.last();
    const auto& g = gridRuns.last();
    const double n = g.value("record_count");
    const double mib = 1024.0 * 1024.0;

    std::printf("\nrows %.0f, %s, best of %d runs each (each run a fresh process)\n", n,
                remote ? "loopback server (the grid under the application's server wait)" : "embedded", rounds);
    std::printf("%-46s %10.3f s (CPU %.3f s)\n", "TIBTable::last() alone", bestOf(tableRuns, "last_s"),
                bestOf(tableRuns, "last_cpu_s"));
    std::printf("%-46s %10.3f s   ratio to last() %.3f\n", "grid Ctrl+End (key press returns)",
                bestOf(gridRuns, "ctrl_end_s"), bestOf(gridRuns, "ctrl_end_s") / bestOf(tableRuns, "last_s"));
    std::printf("%-46s %10.3f s\n", "grid Ctrl+End, CPU", bestOf(gridRuns, "ctrl_end_cpu_s"));
    std::printf("%-46s %10.3f s\n", "grid Ctrl+End, events drained and painted", bestOf(gridRuns, "ctrl_end_settled_s"));
    std::printf("%-46s %10.3f / %.3f / %.3f s\n", "  of it: before the fetch / fetch / view",
                bestOf(gridRuns, "before_fetch_s"), bestOf(gridRuns, "fetch_s"), bestOf(gridRuns, "view_s"));
    std::printf("%-46s %10s\n", "busy cursor when the move starts / rows in",
                g.value("wait_at_start") && g.value("wait_at_fetched") ? "yes / yes" : "NO");
    std::printf("%-46s %10s\n", "busy cursor gone afterwards", g.value("wait_after") ? "NO" : "yes");
    std::printf("%-46s %10.0f in %.0f announcement(s)\n", "rows announced to the grid", g.value("fetched_rows"),
                g.value("fetch_notes"));
    std::printf("%-46s %10.0f (current view row %.0f, EOF %s)\n", "RecNo after", g.value("rec_no"),
                g.value("current_view_row"), g.value("eof") ? "yes" : "no");
    std::printf("%-46s %10.0f (fully in sight: %s, bottom row %.0f)\n", "ID in the last row", g.value("last_id_shown"),
                g.value("last_row_in_sight") ? "yes" : "no", g.value("row_at_bottom"));
    std::printf("%-46s %10.3f / %.3f / %.3f / %.3f / %.3f s\n", "then Ctrl+Home / Ctrl+End / PgUp / Up / resize",
                bestOf(gridRuns, "ctrl_home_s"), bestOf(gridRuns, "ctrl_end_again_s"), bestOf(gridRuns, "page_up_s"),
                bestOf(gridRuns, "up_s"), bestOf(gridRuns, "resize_s"));
    std::printf("%-46s %10.3f / %.3f s (%.0f rows while inserting)\n", "then Insert / Esc", bestOf(gridRuns, "insert_s"),
                bestOf(gridRuns, "cancel_insert_s"), g.value("insert_rows"));
    std::printf("%-46s %10.3f / %.3f / %.3f s (edit started: %s, ended: %s)\n", "then a letter / Esc / Esc",
                bestOf(gridRuns, "type_s"), bestOf(gridRuns, "esc_text_s"), bestOf(gridRuns, "esc_edit_s"),
                g.value("editing") ? "yes" : "no", g.value("browsing") ? "yes" : "no");
    std::printf("%-46s %10.1f MiB (%.1f bytes per row)\n", "cacheBytes()", g.value("cache_bytes") / mib,
                g.value("cache_bytes") / n);
    std::printf("%-46s %10.1f -> %.1f MiB (+%.1f bytes per row)\n", "peak RSS, table alone: opened -> after last()",
                t.value("peak_open") / mib, t.value("peak_after") / mib, (t.value("peak_after") - t.value("peak_open")) / n);
    std::printf("%-46s %10.1f -> %.1f MiB (+%.1f bytes per row)\n", "peak RSS, grid: opened -> after Ctrl+End",
                g.value("peak_open") / mib, g.value("peak_after") / mib, (g.value("peak_after") - g.value("peak_open")) / n);
    std::printf("%-46s %10.1f bytes per row\n", "the grid's own memory (its rise - the table's rise)",
                (g.value("peak_after") - g.value("peak_open") - (t.value("peak_after") - t.value("peak_open"))) / n);
    const bool ok = g.value("rec_no") == n && g.value("current_view_row") == n - 1 && g.value("last_row_in_sight")
        && g.value("wait_at_start") && g.value("wait_at_fetched") && !g.value("wait_after");
    std::printf("%s\n", ok ? "Ctrl+End: OK" : "Ctrl+End: FAILED");
    if (remote) {
        // Over the network the grid must cost little beside the data layer alone.
        const double ratio = bestOf(gridRuns, "ctrl_end_s") / bestOf(tableRuns, "last_s");
        std::printf("remote Ctrl+End / last() alone: %.3f (target <= 1.2): %s\n", ratio, ratio <= 1.2 ? "OK" : "OVER");
    }
    return ok ? 0 : 1;
}
