#include "dbctrls/DBGridModel.h"

#include "db/DataSet.h"
#include "dbctrls/DBGrid.h"

#include <QFont>
#include <QScopedValueRollback>

DBGridModel::DBGridModel(TDBGrid* grid) : QAbstractTableModel(grid), grid_(grid) {}

TDataSet* DBGridModel::openDataSet() const
{
    return grid_->activeDataSet();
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
            return grid_->titleFont();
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
    return !parent.isValid() && ds && ds->canFetchMore() && rows_ < grid_->rowsToHold();
}

void DBGridModel::fetchMore(const QModelIndex& parent)
{
    if (!parent.isValid())
        grid_->fetchVisibleRows();
}

void DBGridModel::resetAll()
{
    const QScopedValueRollback<bool> announcing(announcing_, true);
    beginResetModel();
    columns_.clear();
    if (TDataSet* ds = openDataSet()) {
        for (int i = 0; i < ds->fieldCount(); ++i)
            if (ds->field(i)->visible())
                columns_.push_back(i);
    }
    cols_ = std::max(1, int(columns_.size()));
    rows_ = computeRows();
    endResetModel();
}

bool DBGridModel::syncRows()
{
    const QScopedValueRollback<bool> announcing(announcing_, true);
    const int rows = computeRows();
    // The data set announces a new, cancelled or deleted row after the fact, and this model reads
    // its rows live: an insert or removal signal now would show the view rows that had already
    // moved. A reset is always consistent.
    if (rows != rows_) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
        return true;
    }
    // Values may have moved between rows (a posted new row goes to the end): read them all again.
    if (rows_ > 0)
        emit dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1));
    return false;
}

bool DBGridModel::rowsFetched(int first, int count)
{
    const QScopedValueRollback<bool> announcing(announcing_, true);
    TDataSet* ds = openDataSet();
    if (ds && count > 0 && first == rows_ && ds->displayRowCount() == rows_ + count) {
        beginInsertRows({}, first, first + count - 1);
        rows_ += count;
        endInsertRows();
        return false;
    }
    return syncRows();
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
