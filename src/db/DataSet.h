#pragma once
// TDataSet: the generic open table. It owns the state (closed, browsing, editing, inserting), the
// row cache, the current row, BOF/EOF, the pending row with its saved copy, and the settling of
// the pending row before any move. A database-specific subclass (TIBTable) supplies the rows and
// sends the changes through the internal* hooks below.
//
// BOF and EOF: opening and first() set BOF; last() once every row is fetched, append() and a step
// forward from the last row (which does not move) set EOF; a last() whose fetch the user stopped
// stands on the last row fetched with EOF clear, more rows to come; a step onto the last row
// leaves EOF clear; any other step clears both. Both are set while no row is shown. A cancelled
// insert returns to the row and the flags it left.
//
// Notifications go through every enabled TDataSource to its links, none while controls are
// disabled: activeChanged (open, close), editingChanged (a pending row begins or ends),
// rowsAboutToBeInserted/rowsInserted (insert, append), rowsAboutToBeRemoved/rowsRemoved (delete,
// cancel of a new row), rowAboutToBeMoved/rowMoved (post of a new row), rowsFetched (rows appended
// by fetching), dataSetChanged (refresh, and the end of disabled controls: everything anew),
// dataSetScrolled (the current row moved, or BOF/EOF changed), recordChanged (a value, or a whole
// row: null field), layoutChanged (moveField). updateData() and focusControl() are requests, sent
// even then.
//
// A hook may close the data set (a lost connection) and then throw: after a hook throws the data
// set continues nothing of the operation.

#include "db/DataSource.h"
#include "db/Field.h"
#include "db/Row.h"
#include "db/RowShape.h"
#include "rtl/Component.h"
#include "rtl/Exception.h"

#include <QObject>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// A row as values: the pending row, a row handed to a post, delete or re-read.
struct RowValues {
    // One per field in the order of the field definitions given at opening (TField::column()),
    // which moving fields in the field list does not change. Invalid QVariant = null; decimals
    // are Decimal values of the field's scale.
    std::vector<QVariant> values;
    QByteArray key;                // the row's database key; all zero when not known yet
};

class TDataSet : public QObject, public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool Active READ active WRITE setActive)
public:
    explicit TDataSet(TComponent* owner);
    // A subclass closes itself in its own destructor (internalClose() is gone by the time this
    // runs); data sources are detached here and their links told.
    ~TDataSet() override;
    QObject* asObject() override { return this; }

    // Opening and closing. Setting the value it already has does nothing.
    bool active() const { return state_ != DataSetState::Inactive; }
    void setActive(bool on);
    void open() { setActive(true); }
    void close() { setActive(false); }

    DataSetState state() const { return state_; }
    // Editing or inserting: a pending row exists.
    bool hasPendingRow() const { return state_ == DataSetState::Edit || state_ == DataSetState::Insert; }
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    bool isEmpty() const;          // shows no row
    bool modified() const { return modified_; }
    virtual bool canModify() const { return true; }
    // Why canModify() is false, in words a user can act on; empty when the rows can be changed or
    // no reason is known. The keys that would change a row stay silent; this is where to say why.
    virtual QString readOnlyReason() const { return {}; }
    // Rows fetched so far minus rows deleted, plus rows inserted (each counted once, also when
    // the cursor comes to it). Exact once sequenced.
    int recordCount() const;
    // The current row's place (1-based); 0 when no row.
    int recNo() const;
    // True once every row of the cursor has been fetched.
    bool isSequenced() const { return active() && cursorExhausted_; }

    // Fields, in order.
    int fieldCount() const { return int(fields_.size()); }
    TField* field(int i) const { return fields_[size_t(i)].get(); }
    TField* findField(const QString& name) const;  // without regard to case; nullptr when none
    TField* fieldByName(const QString& name) const; // EDatabaseError "Field 'X' not found"
    // Moves a field to another place in the field order (the grid's column drag).
    void moveField(int from, int to);

    // Moves; each settles the pending row first.
    void first();
    void prior() { moveBy(-1); }
    void next() { moveBy(1); }
    void last();    // fetches every remaining row, unless the user stops the fetch
    int moveBy(int distance);  // returns the distance actually moved
    // Makes the row shown at `displayRow` current (a click on a row). A pending new row is settled
    // first: cancelled it goes and the rows below move up, posted it goes after the fetched rows;
    // either way the clicked row stays the one reached. Nothing moves when the settling fails or
    // the new row itself was clicked.
    void moveToDisplayRow(int displayRow);

    // Row operations.
    void edit();
    void insert();
    void append();
    void post();
    void cancel();
    void deleteRecord();
    void refresh();
    // Settles the pending row: controls write their input, then post if modified, else cancel.
    void checkBrowseMode();

    // For views: the rows shown, in order, including a pending new row; and which is current.
    int displayRowCount() const;
    int currentRow() const { return current_; }  // 0-based into the display rows; -1 when none
    QVariant rowValue(int displayRow, int field) const;
    // Whether rowValue() would be null, read from the null flag without decoding the value (for
    // painting, which asks it of every cell shown).
    bool rowValueIsNull(int displayRow, int field) const;
    // For readers of many rows that take the values in their stored form (the CSV export): a
    // display row as the cache packs it, laid out by rowLayout(); null for the pending row, whose
    // values only rowValue() gives.
    const char* cachedRow(int displayRow) const
    {
        return isPendingRow(displayRow) ? nullptr : rows_.row(cacheRow(displayRow));
    }
    const RowFormat& rowLayout() const { return format_; }
    // Fetches until at least `count` display rows exist or the cursor is exhausted; returns
    // whether rows were added.
    bool ensureRows(int count);
    // False while a row operation waits for the server: the wait for a slow server lets the event
    // loop run, and a control that asks for rows meanwhile must not reach the cursor.
    bool canFetchMore() const { return active() && !cursorExhausted_ && callsInProgress_ == 0; }
    // Whether the last fetch stopped because memory ran out (the cursor stays open): a control
    // fetching on its own accord waits for the user to ask again.
    bool fetchStoppedForMemory() const { return stoppedForMemory_; }

    // Holds the bound controls still (no notifications) until the matching enableControls,
    // which then tells them everything changed.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disableCount_ > 0; }

    // The sort and filter of the select (RowShape.h); kept until the data set closes (a refresh
    // keeps it too). DataSetShape.cpp.
    const RowShape& rowShape() const { return shape_; }
    // Settles the pending row and reopens the select in `shape`, fetching `rowsWanted` rows (a
    // screenful): the current row stays current when it is among them (found by its key), else
    // the first row is. When the new shape fails to open, the old one is opened again.
    void setRowShape(const RowShape& shape, int rowsWanted);
    // Whether the rows can be sorted and filtered at all, and sorted by a column (blobs cannot).
    virtual bool canShapeRows() const { return false; }
    bool canSortBy(int column) const;
    // Settles the pending row and makes the next row after the current one (the previous one,
    // backward) whose display text holds the text current. Rows fetched are looked at first; then
    // the subclass may name the first match among the rest, and rows are fetched up to it (with
    // the wait's progress and Stop: Stopped leaves the current row where it was).
    FindResult find(const FindRequest& request);
    // Whether a display row's display text holds the request's text (without regard to case).
    bool rowMatches(int displayRow, const FindRequest& request) const;

    // Bytes used by the cached rows (for the benchmark).
    std::size_t cacheBytes() const { return rows_.bytesUsed(); }

    // Called by a field: the current row's value, and the setting of a pending value (`field` is
    // the place in the field list, as for field()).
    QVariant currentValue(int field) const;
    void setPendingValue(int field, const QVariant& value);

protected:
    // Runs the select and describes its columns through setFieldDefs(); throws on failure, in
    // which case internalClose() is called.
    virtual void internalOpen() = 0;
    // Drops the cursor; never throws.
    virtual void internalClose() = 0;
    // After the data set was closed on request (not by a failed opening or a refresh), with the
    // links told: may do what closing implies beyond the data set, and throw when that fails.
    virtual void internalAfterClose() {}
    // Fetches the cursor's next row into `out` (columns in order, then the key); false at the end.
    virtual bool internalFetch(RowFormat::Writer& out) = 0;
    // Checks that an edit, insert or delete is possible (e.g. its statement exists); throws if not.
    virtual void internalCheckEdit() {}
    virtual void internalCheckInsert() {}
    virtual void internalCheckDelete() {}
    // Sends a pending row to the database; throws on refusal (nothing changes then). Meanwhile
    // packedPending() holds the same row packed in rowFormat(), as it will be cached. An edited
    // row's `row` holds only the values set since the edit began (pendingColumnChanged()); the
    // others are the cached row's, in packedPending() as its bytes.
    virtual void internalPost(const RowValues& row, bool inserting) = 0;
    // After a post that counts as done: may re-read the row at `displayRow` and replace it with
    // replacePackedRow(). A throw is reported to the user; the post stays done.
    virtual void internalAfterPost(int displayRow, bool inserted) { (void)displayRow; (void)inserted; }
    // Deletes the row shown at `displayRow` on the database; throws on refusal.
    virtual void internalDelete(int displayRow) = 0;
    // The key of the first row matching `request` (as rowMatches() decides) that the cursor has
    // still to bring, in the select's order and shape; an empty key when there is none; nullopt
    // when the subclass cannot tell, and the rows are fetched and looked at one by one instead.
    virtual std::optional<QByteArray> internalFindAfterFetched(const FindRequest& request)
    {
        (void)request;
        return std::nullopt;
    }
    // The last row the cursor brought, packed; null when none is cached.
    const char* lastFetchedRow() const { return rows_.count() > 0 ? rows_.row(rows_.count() - 1) : nullptr; }

    // For the subclass: set the fields and the row layout while opening.
    void setFieldDefs(const std::vector<FieldDef>& defs, int keyLength);
    const RowFormat& rowFormat() const { return format_; }
    RowValues rowValuesAt(int displayRow) const;
    // The database key alone of a display row (no values decoded).
    QByteArray rowKeyAt(int displayRow) const;
    // During internalPost(): the pending row packed in rowFormat() (key, null bitmap, values).
    const char* packedPending() const { return writer_.row().constData(); }
    // During internalPost(): whether a column's pending value was set since the edit began (always
    // true while inserting); an unset one is the cached row's bytes, untouched.
    bool pendingColumnChanged(int column) const
    {
        return state_ != DataSetState::Edit || size_t(column) >= changed_.size() || changed_[size_t(column)];
    }
    // A cached display row as packed (key, null bitmap, values in their storage forms).
    const char* packedRowAt(int displayRow) const { return rows_.row(cacheRow(displayRow)); }
    // Replaces a cached (not pending) row by a row packed in rowFormat().
    void replacePackedRow(int displayRow, const QByteArray& packed);
    // Whether a row's database key is known: a pending new row's is all zero until the subclass
    // learns it from the database (for a table, the insert returns it).
    static bool keyIsKnown(const QByteArray& key) { return key.count('\0') != key.size(); }
    // Closes at once without calling internalClose() (a lost connection: the subclass has
    // already forgotten its cursor); the links are told.
    void closeAfterLostConnection();

private:
    friend class TDataSource;
    void addDataSource(TDataSource* source);
    void removeDataSource(TDataSource* source);

    // Sends a notification to every link of every enabled data source, unless controls are held.
    template <class Event>
    void notifyLinks(Event&& event);
    void notify(void (TDataLink::*event)());
    void notifyScrolled(int distance);
    void notifyRowsFetched(int first, int count);
    void notifyRecordChanged(TField* field);
    // A pair of row notifications around `change` (see TDataLink): the first before it, the second after.
    template <class Change>
    void changeRows(void (TDataLink::*before)(int, int), void (TDataLink::*after)(int, int), int a, int b,
                    Change&& change);

    void checkActive() const;
    void checkPending() const;
    void checkCanModify() const;
    // Fetches until the cache holds `count` rows or the cursor ends, or `stopAfter` (given the
    // cache index of each row fetched) says so; tells the links what came. A long fetch shows the
    // wait's progress and Stop unless `showProgress` is false.
    bool fetchUpTo(int count, bool tell = true, const std::function<bool(int)>& stopAfter = {},
                   bool showProgress = true);
    // Runs the select anew (a refresh, a new shape): no rows, no current row.
    void reopenSelect();
    // After reopenSelect(): the row with `key` current when it is among the first `within` rows
    // (fetching them), else the first row; BOF and EOF as after opening.
    void findKeyAfterReopen(const QByteArray& key, int within);
    // Both; a failure leaves the data set closed (the links learn it once controls are enabled
    // again) and goes on to the caller.
    void reopenAtKey(const QByteArray& key, int within);
    // Fetches the cursor's next row into the cache; false (and the cursor marked exhausted) at its end.
    bool fetchOne();
    void fetchAll() { fetchUpTo(std::numeric_limits<int>::max()); }
    // Drops rows, fields and the pending row, and leaves the state closed (no hooks, no notes).
    void clearOpening();
    // The cache index of a display row (-1: the pending new row).
    int cacheRow(int displayRow) const;
    bool isPendingRow(int displayRow) const;
    void startPending(DataSetState state);
    // insert() and append(): a blank pending row at the current row, or after the last row.
    void beginInsert(bool appending);
    void endPending();
    void openCursor();
    void checkRequiredFields();

    DataSetState state_ = DataSetState::Inactive;
    std::vector<std::unique_ptr<TField>> fields_;
    RowFormat format_;
    RowFormat::Writer writer_{format_};  // reused for every fetched row
    RowStore rows_;
    int current_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    bool modified_ = false;
    bool cursorExhausted_ = false;
    bool stoppedForMemory_ = false;
    // Keys of the rows inserted in this opening while the cursor had not reached its end: the
    // cursor skips them (they are shown after the fetched rows already).
    std::set<QByteArray> insertedKeys_;
    int callsInProgress_ = 0;  // row operations inside their hooks (internalPost, internalFetch, ...)
    struct CallInProgress {
        int& count;
        explicit CallInProgress(int& c) : count(++c) {}
        ~CallInProgress() { --count; }
    };
    RowValues pending_;  // while editing, the cached row itself is the saved copy
    // While editing, per column: whether the pending value was set since the edit began (the
    // others still equal the cached row's, which are read from it and whose bytes a post copies
    // instead of converting; their place in pending_ stays empty).
    std::vector<char> changed_;
    bool pendingColumnUnset(int column) const;
    QVariant pendingValue(int column) const;
    bool pendingIsNull(int column) const;
    // While inserting: where the blank row shows, and what to return to on cancel.
    int insertAt_ = -1;
    int savedCurrent_ = -1;
    bool savedBof_ = true, savedEof_ = true;
    int disableCount_ = 0;
    bool activeAtDisable_ = false;
    DataSetState stateAtDisable_ = DataSetState::Inactive;
    bool fieldsChangedWhileDisabled_ = false;
    std::vector<TDataSource*> dataSources_;
    RowShape shape_;
};
