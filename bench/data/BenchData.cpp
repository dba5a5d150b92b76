// Data in and out of the grid, embedded, each measurement in a process of its own (this program
// started again with --run) so that peak memory says nothing of the other runs:
//   - the export of a million-row table to CSV from the grid, beside Ctrl+End in the same grid
//     (both fetch every row into the row cache; the export also writes the file, as rows come);
//   - a paste of 1,000 rows into the grid at the end of an empty table, beside posting the same
//     rows one by one through the data set (append, set the fields, post).
//
// Usage: bench_data [--db FILE] [--rows N]
// --db keeps the generated database in FILE and reuses it (a million rows take about half a
// minute to generate); --rows sets the size of a new table (1,000,000).
#include "db/DataSet.h"
#include "db/DataSource.h"
#include "dbctrls/DBGrid.h"
#include "dbctrls/GridActions.h"
#include "ib/IBDatabase.h"
#include "ib/IBTable.h"
#include "ib/IBTransaction.h"
#include "ChildRuns.h"
#include "support/FirebirdFixture.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace {

using namespace bench;
constexpr int pasteRows = 1000;

struct Module {
    TIBDatabase db{nullptr};
    TIBTransaction tr{nullptr};
    TIBTable table{nullptr};
    TDataSource source{nullptr};
    Module(const QString& path, const QString& tableName)
    {
        db.setDatabaseName(path);
        db.setParams({QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=")});
        tr.setDefaultDatabase(&db);
        table.setDatabase(&db);
        table.setTransaction(&tr);
        table.setTableName(tableName);
        source.setDataSet(&table);
    }
};

struct ShownGrid {
    TDBGrid grid{nullptr};
    explicit ShownGrid(Module& m)
    {
        grid.setDataSource(&m.source);
        grid.resize(480, 268);
        m.table.open();
        grid.show();
        (void)QTest::qWaitForWindowExposed(&grid);
        grid.setFocus();
        QTest::qWait(300);
    }
    GridActions* actions() { return grid.findChild<GridActions*>(); }
};

const char* const rowsTable =
    "create table ROWS_T (ID integer not null primary key, NAME varchar(30), CURRENCY varchar(10), "
    "RATE numeric(12,4), UPDATED timestamp)";

// Ctrl+End, or the export, over the big table.
int runFetch(const QString& path, bool exporting)
{
    Module m(path, QStringLiteral("ROWS_T"));
    ShownGrid shown(m);
    figure("peak_open", peakRss());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ROWS_T.csv"));
    const auto t0 = Clock::now();
    if (exporting)
        shown.actions()->exportCsvTo(file);
    else
        QTest::keyClick(&shown.grid, Qt::Key_End, Qt::ControlModifier);
    figure("seconds", secondsSince(t0));
    figure("rows", m.table.recordCount());
    figure("file_bytes", double(QFileInfo(file).size()));
    figure("cache_bytes", double(m.table.cacheBytes()));
    figure("peak_after", peakRss());
    return 0;
}

QString rowText(int i)
{
    return QStringLiteral("%1\tName number %1\tCUR%2\t%3.1234\t2020-01-01 00:00:%4\n")
        .arg(i)
        .arg(i % 100)
        .arg(i / 7)
        .arg(i % 60, 2, 10, QLatin1Char('0'));
}

// 1,000 rows into an empty table: pasted into the grid, or posted through the data set.
int runInsert(bool pasting)
{
    fbtest::TempDatabase temp;
    temp.execute(QString::fromLatin1(rowsTable));
    Module m(temp.name(), QStringLiteral("ROWS_T"));
    std::unique_ptr<ShownGrid> shown;
    if (pasting)
        shown = std::make_unique<ShownGrid>(m);
    else
        m.table.open();
    QString block;
    for (int i = 1; i <= pasteRows; ++i)
        block += rowText(i);
    const auto t0 = Clock::now();
    if (pasting) {
        shown->actions()->pasteText(block);
    } else {
        for (int i = 1; i <= pasteRows; ++i) {
            const QStringList values = rowText(i).chopped(1).split(QLatin1Char('\t'));
            m.table.append();
            for (int c = 0; c < values.size(); ++c)
                m.table.field(c)->setText(values[c]);
            m.table.post();
        }
    }
    figure("seconds", secondsSince(t0));
    m.table.close();
    m.db.setConnected(false);
    figure("rows", temp.scalar(QStringLiteral("select count(*) from ROWS_T")).toDouble());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && QByteArray(argv[1]) == "--run") {
        QApplication app(argc, argv);
        const QByteArray mode = argv[2];
        const QString path = QString::fromLocal8Bit(argv[3]);
        if (mode == "export" || mode == "ctrlend")
            return runFetch(path, mode == "export");
        return runInsert(mode == "paste");
    }
    QCoreApplication app(argc, argv);
    QString keep;
    int rows = 1000000;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--db") && i + 1 < args.size())
            keep = QFileInfo(args[++i]).absoluteFilePath();
        else if (args[i] == QLatin1String("--rows") && i + 1 < args.size())
            rows = std::max(1, args[++i].toInt());
    }
    QTemporaryDir dir;
    const QString path = keep.isEmpty() ? dir.filePath(QStringLiteral("data.fdb")) : keep;
    if (!QFileInfo::exists(path)) {
        std::printf("generating %d rows ...\n", rows);
        std::fflush(stdout);
        fbtest::TempDatabase temp;
        temp.execute(QString::fromLatin1(rowsTable));
        temp.execute(QStringLiteral("execute block as declare i int = 1; begin while (i <= %1) do begin "
                                    "insert into ROWS_T values (:i, 'Name number ' || :i, 'CUR' || mod(:i, 100), :i / 7.0, "
                                    "dateadd(:i second to timestamp '2020-01-01 00:00:00')); i = i + 1; end end")
                         .arg(rows));
        QFile::remove(path);
        if (!QFile::copy(temp.path(), path)) {
            std::fprintf(stderr, "cannot copy the generated database to %s\n", qPrintable(path));
            return 1;
        }
    }
    const int rounds = 3;
    QList<QMap<QString, double>> ctrlEnd, exported, posted, pasted;
    for (int i = 0; i < rounds; ++i) {
        ctrlEnd << measure(QStringLiteral("ctrlend"), path);
        exported << measure(QStringLiteral("export"), path);
        posted << measure(QStringLiteral("post"), path);
        pasted << measure(QStringLiteral("paste"), path);
    }
    const double mib = 1024.0 * 1024.0;
    const auto& c = ctrlEnd.last();
    const auto& e = exported.last();
    const double exportRatio = bestOf(exported, "seconds") / bestOf(ctrlEnd, "seconds");
    const double pasteRatio = bestOf(pasted, "seconds") / bestOf(posted, "seconds");
    std::printf("\nembedded, best of %d runs each (each run a fresh process)\n", rounds);
    std::printf("%-44s %9.3f s  (%.0f rows)\n", "grid Ctrl+End", bestOf(ctrlEnd, "seconds"), c.value("rows"));
    std::printf("%-44s %9.3f s  (%.0f rows, %.1f MiB file)\n", "grid export to CSV", bestOf(exported, "seconds"),
                e.value("rows"), e.value("file_bytes") / mib);
    std::printf("%-44s %9.3f (target <= 1.5): %s\n", "export / Ctrl+End", exportRatio, exportRatio <= 1.5 ? "OK" : "OVER");
    std::printf("%-44s %9.1f / %.1f MiB\n", "peak RSS rise: Ctrl+End / export", (c.value("peak_after") - c.value("peak_open")) / mib,
                (e.value("peak_after") - e.value("peak_open")) / mib);
    std::printf("%-44s %9.1f MiB\n", "row cache after the export", e.value("cache_bytes") / mib);
    std::printf("%-44s %9.3f s\n", "1,000 rows posted through the data set", bestOf(posted, "seconds"));
    std::printf("%-44s %9.3f s  (%.0f rows in)\n", "1,000 rows pasted into the grid", bestOf(pasted, "seconds"),
                pasted.last().value("rows"));
    std::printf("%-44s %9.3f (target <= 1.2): %s\n", "paste / posts", pasteRatio, pasteRatio <= 1.2 ? "OK" : "OVER");
    return 0;
}
