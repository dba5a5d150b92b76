#include "dbctrls/DBGridModel.h"

#include "db/DataSet.h"
#include "db/DataSource.h"
#include "forms/ErrorGuard.h"

#include <QScopedValueRollback>

DBGridModel::DBGridModel(const TDataLink& link, const FetchPolicy& policy, const QFont& titleFont, QObject* parent)
    : QAbstractTableModel(parent), link_(link), policy_(policy), titleFont_(titleFont)
{
}

TDataSet* DBGridModel::openDataSet() const
{
    return link_.activeDataSet();
}

TField* DBGridModel::field(int column) const
{
    TDataSet* ds = openDataSet();
    if (!ds || column < 0 || column >= int(columns_.size()))
        return nullptr;
    const int index = columns_[size_t(column)];
    return index < ds->fieldCount() ? ds->field(index) : nullptr;
}

int DBGridModel::computeRows() const
{
    TDataSet* ds = openDataSet();
    return ds ? std::max(1, ds->displayRowCount()) : 1;
}

int DBGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int DBGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : cols_;
}

QVariant DBGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_ || index.column() >= cols_)
        return {};
    // The view asks for many roles per cell and paint; only these read the field.
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::EditRole: {
        TField* f = field(index.column());
        if (!f)
            return QString();
        TDataSet* ds = f->dataSet();
        if (index.row() >= ds->displayRowCount())
            return QString();
        // The pending row's values come from the data set's pending row too.
        return f->format(ds->rowValue(index.row(), f->index()), role == Qt::EditRole);
    }
    case Qt::TextAlignmentRole: {
        TField* f = field(index.column());
        return QVariant::fromValue(f ? (f->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter
                                     : Qt::AlignLeft | Qt::AlignVCenter);
    }
    default:
        return {};
    }
}

QVariant DBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= cols_)
            return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: {
            TField* f = field(section);
            return f ? f->displayLabel() : QString();
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::FontRole:
            return titleFont_;
        default:
            return {};
        }
    }
    if (section < 0 || section >= rows_)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString();  // the row mark is drawn, not written
    case Qt::AccessibleTextRole:
    case Qt::AccessibleDescriptionRole:
        switch (rowMark(section)) {
        case RowMark::Browse:
            return QStringLiteral("Current");
        case RowMark::Edit:
            return QStringLiteral("Editing");
        case RowMark::Insert:
            return QStringLiteral("Inserting");
        case RowMark::None:
            break;
        }
        return QString();
    default:
        return {};
    }
}

RowMark DBGridModel::rowMark(int row) const
{
    TDataSet* ds = openDataSet();
    if (!ds || row != std::max(0, ds->currentRow()))
        return RowMark::None;
    switch (ds->state()) {
    case DataSetState::Edit:
        return RowMark::Edit;
    case DataSetState::Insert:
        return RowMark::Insert;
    default:
        return RowMark::Browse;
    }
}

Qt::ItemFlags DBGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// The view asks whenever its last row is in sight; the table is asked only for rows the view would
// show completely and does not have yet (the rows of the view's own screenful, not the next one).
bool DBGridModel::canFetchMore(const QModelIndex& parent) const
{
    TDataSet* ds = openDataSet();
    return !parent.isValid() && ds && ds->canFetchMore() && !ds->fetchStoppedForMemory() && rows_ < policy_.rowsToHold();
}

void DBGridModel::fetchMore(const QModelIndex& parent)
{
    if (!parent.isValid())
        fetchWanted();
}

void DBGridModel::fetchWanted()
{
    if (announcing_) {
        // Asked inside the model's own change signals (a resize of the view): fetch once they are over.
        QMetaObject::invokeMethod(this, &DBGridModel::fetchWanted, Qt::QueuedConnection);
        return;
    }
    TDataSet* ds = openDataSet();
    // After memory ran out, the grid fetches again only when the user asks (a move past the last
    // row, Ctrl+End), not with each scroll or resize, each of which would bring the message again.
    if (!ds || !ds->canFetchMore() || ds->fetchStoppedForMemory())
        return;
    runGuarded([ds, count = policy_.rowsToHold()] { ds->ensureRows(count); });
}

void DBGridModel::resetAll()
{
    const QScopedValueRollback<bool> announcing(announcing_, true);
    beginResetModel();
    change_ = Change::None;
    columns_.clear();
    if (TDataSet* ds = openDataSet()) {
        for (int i = 0; i < ds->fieldCount(); ++i)
            if (ds->field(i)->visible())
                columns_.push_back(i);
    }
    cols_ = std::max(1, int(columns_.size()));
    rows_ = computeRows();
    endResetModel();
    ++resets_;
}

void DBGridModel::resetRows()
{
    const QScopedValueRollback<bool> announcing(announcing_, true);
    beginResetModel();
    change_ = Change::None;
    rows_ = computeRows();
    endResetModel();
    ++resets_;
}

// The data set still shows its rows as before the change. While it shows none, the single empty
// row stands for the first new row: only the rows after it are new to the view.
void DBGridModel::rowsAboutToBeInserted(int first, int count)
{
    TDataSet* ds = openDataSet();
    change_ = Change::Insert;
    changeCount_ = 0;
    if (!ds)
        return;
    if (ds->displayRowCount() == 0) {
        first = 1;
        --count;
    }
    if (count <= 0)
        return;
    announcing_ = true;
    beginInsertRows({}, first, first + count - 1);
    changeCount_ = count;
}

// Rows going while others stay: removed from the view. The last rows going leave the single
// empty row in the place of the first of them.
void DBGridModel::rowsAboutToBeRemoved(int first, int count)
{
    TDataSet* ds = openDataSet();
    change_ = Change::Remove;
    changeCount_ = 0;
    if (!ds)
        return;
    if (ds->displayRowCount() - count <= 0) {
        first = 1;
        --count;
    }
    if (count <= 0 || first + count > rows_)
        return;
    announcing_ = true;
    beginRemoveRows({}, first, first + count - 1);
    changeCount_ = count;
}

void DBGridModel::rowAboutToBeMoved(int from, int to)
{
    change_ = Change::Move;
    changeCount_ = 0;
    if (!openDataSet() || from == to || from < 0 || to < 0 || from >= rows_ || to >= rows_)
        return;
    // Qt names the place before which the row goes, counted before the move.
    announcing_ = true;
    if (beginMoveRows({}, from, from, {}, to > from ? to + 1 : to))
        changeCount_ = 1;
}

void DBGridModel::finishChange()
{
    if (changeCount_ > 0) {
        switch (change_) {
        case Change::Insert:
            rows_ += changeCount_;
            endInsertRows();
            break;
        case Change::Remove:
            rows_ -= changeCount_;
            endRemoveRows();
            break;
        case Change::Move:
            endMoveRows();
            break;
        case Change::None:
            break;
        }
    }
    endChange();
}

void DBGridModel::endChange()
{
    announcing_ = false;
    change_ = Change::None;
    changeCount_ = 0;
    // Every change of the rows reaches the model in its pairs; a count that still differs is a
    // change the model missed (a link bound in the middle of one), and only a reset mends that.
    if (rows_ != computeRows()) {
        resetRows();
        return;
    }
    TDataSet* ds = openDataSet();
    if (ds && ds->displayRowCount() <= 1)
        rowChanged(0);
}

void DBGridModel::rowsFetched(int first, int count)
{
    TDataSet* ds = openDataSet();
    if (ds && count > 0 && first == rows_ && ds->displayRowCount() == rows_ + count) {
        const QScopedValueRollback<bool> announcing(announcing_, true);
        beginInsertRows({}, first, first + count - 1);
        rows_ += count;
        endInsertRows();
        return;
    }
    endChange();
}

void DBGridModel::rowChanged(int row)
{
    if (row >= 0 && row < rows_)
        emit dataChanged(index(row, 0), index(row, cols_ - 1));
}

void DBGridModel::markMoved(int from, int to)
{
    // Only the two rows whose mark can have changed: the header walks every row of the range.
    for (int row : {from, to})
        if (row >= 0 && row < rows_)
            emit headerDataChanged(Qt::Vertical, row, row);
}
