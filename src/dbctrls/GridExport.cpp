// The export of the grid's table to a CSV file: every row, those still on the server fetched as
// the writing reaches them, written to a temporary file beside the chosen one that takes its name
// only once complete, so a failed or stopped export leaves no part of a file under that name.

#include "dbctrls/GridActions.h"

#include "db/CsvExport.h"
#include "db/DataSet.h"
#include "dbctrls/DBGrid.h"
#include "rtl/LongOperation.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>

void GridActions::exportCsv()
{
    TDataSet* ds = openDataSet();
    if (!ds)
        return;
    QString name = ds->property("TableName").toString().trimmed();
    if (name.isEmpty())
        name = QStringLiteral("export");
    const QString path = QFileDialog::getSaveFileName(grid_->window(), tr("Export to CSV"),
                                                      QDir::current().filePath(name + QStringLiteral(".csv")),
                                                      tr("CSV files (*.csv);;All files (*)"));
    if (!path.isEmpty())
        exportCsvTo(path);
}

void GridActions::exportCsvTo(const QString& path)
{
    TDataSet* ds = openDataSet();
    if (!ds)
        return;
    settleEditor();
    // The rows as the table holds them: a pending row is posted first, as a move would post it.
    ds->checkBrowseMode();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EDatabaseError(tr("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    CsvExportResult result;
    {
        const HeldControls held(ds);
        LongOperation wait(tr("%1 rows exported so far."));
        result = writeCsv(*ds, columns(), file, [&wait](qint64 done) { return wait.step(done); });
    }
    if (result.stopped) {
        file.cancelWriting();
        throw EDatabaseError(tr("The export was stopped after %1 rows; no file was written.").arg(result.rows));
    }
    if (!file.commit())
        throw EDatabaseError(tr("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
}
