// TDataSet's rows: what views read of them (the pending row, values, keys), and the fetch that
// brings more of them, with its progress, its stop and its room kept for what follows.
#include "db/DataSet.h"

#include "rtl/ServerWait.h"

#include <QElapsedTimer>

#include <algorithm>
#include <exception>

bool TDataSet::isEmpty() const
{
    return displayRowCount() == 0;
}

int TDataSet::recordCount() const
{
    return active() ? rows_.count() : 0;
}

int TDataSet::recNo() const
{
    return current_ + 1;
}

int TDataSet::displayRowCount() const
{
    return rows_.count() + (state_ == DataSetState::Insert ? 1 : 0);
}

bool TDataSet::isPendingRow(int displayRow) const
{
    return (state_ == DataSetState::Insert && displayRow == insertAt_)
        || (state_ == DataSetState::Edit && displayRow == current_);
}

int TDataSet::cacheRow(int displayRow) const
{
    if (state_ == DataSetState::Insert) {
        if (displayRow == insertAt_)
            return -1;
        if (displayRow > insertAt_)
            return displayRow - 1;
    }
    return displayRow;
}

QVariant TDataSet::rowValue(int displayRow, int field) const
{
    if (field < 0 || field >= fieldCount() || displayRow < 0 || displayRow >= displayRowCount())
        return {};
    const int column = fields_[size_t(field)]->column();
    if (isPendingRow(displayRow))
        return pendingValue(column);
    return format_.value(rows_.row(cacheRow(displayRow)), column);
}

bool TDataSet::rowValueIsNull(int displayRow, int field) const
{
    if (field < 0 || field >= fieldCount() || displayRow < 0 || displayRow >= displayRowCount())
        return true;
    const int column = fields_[size_t(field)]->column();
    if (isPendingRow(displayRow))
        return pendingIsNull(column);
    return format_.isNull(rows_.row(cacheRow(displayRow)), column);
}

RowValues TDataSet::rowValuesAt(int displayRow) const
{
    if (isPendingRow(displayRow)) {
        RowValues row = pending_;
        for (size_t c = 0; c < row.values.size(); ++c)
            if (pendingColumnUnset(int(c)))
                row.values[c] = pendingValue(int(c));
        return row;
    }
    const char* row = rows_.row(cacheRow(displayRow));
    return RowValues{format_.decode(row), format_.key(row)};
}

QByteArray TDataSet::rowKeyAt(int displayRow) const
{
    if (isPendingRow(displayRow))
        return pending_.key;
    return format_.key(rows_.row(cacheRow(displayRow)));
}

bool TDataSet::pendingColumnUnset(int column) const
{
    return state_ == DataSetState::Edit && size_t(column) < changed_.size() && !changed_[size_t(column)];
}

QVariant TDataSet::pendingValue(int column) const
{
    if (pendingColumnUnset(column))
        return format_.value(rows_.row(current_), column);
    return pending_.values[size_t(column)];
}

bool TDataSet::pendingIsNull(int column) const
{
    if (pendingColumnUnset(column))
        return format_.isNull(rows_.row(current_), column);
    return !pending_.values[size_t(column)].isValid();
}

void TDataSet::replacePackedRow(int displayRow, const QByteArray& packed)
{
    if (displayRow < 0 || displayRow >= displayRowCount() || isPendingRow(displayRow))
        return;
    const int at = cacheRow(displayRow);
    rows_.replace(at, packed, format_.rowSize(rows_.row(at)));
    notifyRecordChanged(nullptr);
}

bool TDataSet::fetchUpTo(int count, bool tell, const std::function<bool(int)>& stopAfter, bool showProgress)
{
    if (!canFetchMore() || rows_.count() >= count)
        return false;
    const int first = rows_.count();
    // A fetched row lands after the cache's last row, i.e. after a pending new row shown in front.
    const int shift = state_ == DataSetState::Insert ? 1 : 0;
    // Many rows (the last row, a far jump) take many calls, each quick: once they have taken
    // about a second together, the wait shows the rows so far and lets the user stop, keeping them.
    // (Shown only from the application's thread; a worker thread's data set just fetches.)
    ServerWait* wait = showProgress ? serverWaitOnThisThread() : nullptr;
    struct Progress {
        ServerWait* wait;
        bool shown = false;
        ~Progress()
        {
            if (shown)
                wait->endProgress();
        }
    } progress{wait};
    QElapsedTimer clock;
    clock.start();
    qint64 nextReport = 1000;  // ms
    // The headroom the cache keeps while it grows is given back when the fetch ends, however it
    // ends: the view's new rows, a message and a commit then have it.
    const int maxRow = format_.maxRowSize();
    bool outOfMemory = false;
    try {
        const CallInProgress inCall(callsInProgress_);
        for (;;) {
            if (rows_.count() >= count)
                break;
            // Room for the row before it is fetched: a row the cursor has handed over is
            // never lost for want of room to keep it.
            try {
                rows_.reserveRoom(maxRow);
                writer_.reserve(maxRow);
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
                break;
            }
            if (!fetchOne())
                break;
            if (stopAfter && stopAfter(rows_.count() - 1))
                break;
            if (!wait || clock.elapsed() < nextReport)
                continue;
            nextReport = clock.elapsed() + 100;
            if (!progress.shown) {
                progress.shown = true;
                wait->beginProgress();
            }
            if (!wait->progress(rows_.count()))
                break;  // stopped by the user: the rows so far stay, the cursor open
        }
    } catch (...) {
        // The rows that did arrive are shown, unless the failure closed the data set.
        rows_.releaseHeadroom();
        if (tell && active() && rows_.count() > first)
            notifyRowsFetched(first + shift, rows_.count() - first);
        throw;
    }
    rows_.releaseHeadroom();
    stoppedForMemory_ = outOfMemory;
    const bool fetched = rows_.count() > first;
    if (fetched && tell)
        notifyRowsFetched(first + shift, rows_.count() - first);
    if (outOfMemory)
        throw EDatabaseError(QStringLiteral("Out of memory: no more rows could be fetched after row %1. The rows fetched "
                                            "so far and the changes posted stay.")
                                 .arg(rows_.count()));
    return fetched;
}

bool TDataSet::fetchOne()
{
    for (;;) {
        writer_.reset();
        if (!internalFetch(writer_)) {
            cursorExhausted_ = true;
            return false;
        }
        // The open cursor may come to a row this opening inserted, which is shown already.
        if (!insertedKeys_.empty() && insertedKeys_.count(format_.key(writer_.row().constData())))
            continue;
        rows_.append(writer_.row());
        return true;
    }
}

bool TDataSet::ensureRows(int count)
{
    const int cacheCount = count - (state_ == DataSetState::Insert ? 1 : 0);
    return fetchUpTo(cacheCount);
}
