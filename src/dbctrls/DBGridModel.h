#pragma once
// The item model behind TDBGrid: it adapts the data set's rows (the display rows, including a
// pending new row) and visible fields to a table model. It keeps the counts it last announced, so
// the view always hears of a change through the model's signals before it sees it. The closed (or
// empty) data set shows as one empty row; the closed one as one empty column.

#include "dbctrls/Glyphs.h"

#include <QAbstractTableModel>
#include <vector>

class TDBGrid;
class TDataSet;
class TField;

class DBGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DBGridModel(TDBGrid* grid);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Whether the model is inside the signals of a change (nothing may change it then).
    bool announcing() const { return announcing_; }
    // The field shown in a column; null while closed or for the empty column.
    TField* field(int column) const;
    // The data set while it is open; null otherwise.
    TDataSet* openDataSet() const;
    // The mark of a view row: the data set's state on the current row (the single empty row while
    // closed or empty), none elsewhere or while closed. Drawn by the grid, named to accessibility.
    RowMark rowMark(int row) const;

    // Columns and rows anew (opened, closed, rebound, field list changed).
    void resetAll();
    // The rows changed in a way the notification did not place: the pending row appeared or went,
    // a row was deleted, or values changed. Returns true when it had to reset the model.
    bool syncRows();
    // Rows appended by a fetch, at display rows first .. first + count - 1.
    bool rowsFetched(int first, int count);
    // The values of one row changed.
    void rowChanged(int row);
    // The row mark may have moved from one row to another (or changed on one row).
    void markMoved(int from, int to);

private:
    int computeRows() const;

    TDBGrid* grid_;
    std::vector<int> columns_;  // field index of each column
    int rows_ = 1;
    int cols_ = 1;
    bool announcing_ = false;  // inside a change's signals
};
