#pragma once
// The item model behind TDBGrid: it adapts the data set's rows (the display rows, including a
// pending new row) and visible fields to a table model. It keeps the counts it last announced and
// follows Qt's contract: it hears of a row about to appear, go or move before the data set changes
// (see TDataLink) and announces it with begin*Rows/end*Rows; values change by dataChanged; a reset
// only when the rows change as a whole (open, close, refresh). The closed (or empty) data set shows
// as one empty row; the closed one as one empty column.

#include "dbctrls/Glyphs.h"

#include <QAbstractTableModel>
#include <QFont>
#include <vector>

class TDataLink;
class TDataSet;
class TField;

class DBGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // How many rows the view wants held: the model fetches no further than that.
    class FetchPolicy {
    public:
        virtual ~FetchPolicy() = default;
        // The display rows the view needs the data set to hold now.
        virtual int rowsToHold() const = 0;
    };

    // `link` gives the data set shown, `titleFont` the font of the titles; both are the view's
    // and outlive the model.
    DBGridModel(const TDataLink& link, const FetchPolicy& policy, const QFont& titleFont, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Makes the data set hold the rows the view wants (after the model's change signals, when
    // asked inside them). Failures reach the error display.
    void fetchWanted();
    // The field shown in a column; null while closed or for the empty column.
    TField* field(int column) const;
    // The data set while it is open; null otherwise.
    TDataSet* openDataSet() const;
    // The mark of a view row: the data set's state on the current row (the single empty row while
    // closed or empty), none elsewhere or while closed. Drawn by the grid, named to accessibility.
    RowMark rowMark(int row) const;

    // Columns and rows anew (opened, closed, rebound, field list changed).
    void resetAll();
    // The rows anew (refreshed).
    void resetRows();
    // How many resets the model has made; a reset also resets the view's column widths.
    int resets() const { return resets_; }
    // The data link's row notifications, in their pairs: one of the three announcements, then
    // finishChange() once the data set is as it said.
    void rowsAboutToBeInserted(int first, int count);
    void rowsAboutToBeRemoved(int first, int count);
    void rowAboutToBeMoved(int from, int to);
    void finishChange();
    // Rows appended by a fetch, at display rows first .. first + count - 1 (told after the fact:
    // the rows before them are as they were).
    void rowsFetched(int first, int count);
    // The values of one row changed.
    void rowChanged(int row);
    // The row mark may have moved from one row to another (or changed on one row).
    void markMoved(int from, int to);

private:
    enum class Change { None, Insert, Remove, Move };
    int computeRows() const;
    // After a pair: the count the model announced must be the data set's; and the single empty
    // row, which a first row took the place of (or a last row left), shows its new values.
    void endChange();

    const TDataLink& link_;
    const FetchPolicy& policy_;
    const QFont& titleFont_;
    std::vector<int> columns_;  // field index of each column
    int rows_ = 1;
    int cols_ = 1;
    bool announcing_ = false;  // inside a change's signals
    Change change_ = Change::None;
    int changeCount_ = 0;      // rows the change announced to the view (0: none)
    int resets_ = 0;
};
