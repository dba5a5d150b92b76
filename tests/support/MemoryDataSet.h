#pragma once
// A data set over rows held in memory, for tests of the data set and of the controls bound to it.
// `table` plays the database: an opening takes a snapshot of it as the cursor, posts and deletes
// change it. Every hook can be made to fail with a message; `loseConnection` makes a failure close
// the data set first, as a lost connection does. A RecordingLink writes down every notification.

#include "db/DataSet.h"

#include <QStringList>
#include <functional>
#include <vector>

class MemoryDataSet : public TDataSet {
public:
    explicit MemoryDataSet(TComponent* owner = nullptr);
    ~MemoryDataSet() override;

    // The columns: ID integer NOT NULL (required), NAME varchar(15), RATE numeric(12,4),
    // UPDATED timestamp.
    static std::vector<FieldDef> sampleDefs();
    // The 8-byte key of the n-th row ever added (first byte non-zero).
    static QByteArray keyFor(quint64 n);

    // Sets sampleDefs() and `count` rows: ID i, NAME "Row i", RATE i.5, UPDATED 2024-01-01 + i s.
    void fillSample(int count);
    // A value is stored as putValue() takes it; a QByteArray for a text column as those very bytes
    // (text as the server may send it: not always clean UTF-8).
    void addRow(std::vector<QVariant> values);

    std::vector<FieldDef> defs;
    std::vector<RowValues> table;

    bool readOnly = false;
    bool canModify() const override { return !readOnly; }

    // Failures: a non-empty message makes that hook throw EDatabaseError with it.
    QString failOpen, failFetch, failCheckEdit, failCheckInsert, failCheckDelete, failPost, failAfterPost,
        failDelete;
    int failFetchAt = 0;         // failFetch applies to the fetch with this number (0-based, per run)
    bool loseConnection = false; // a failing hook closes the data set before it throws
    // After a post: read the row back from `table` (with its key) and replace it in the cache.
    bool rereadAfterPost = false;

    // What reached the "database": "insert", "update", "delete", each with the row's first value.
    QStringList sent;
    int fetches = 0;  // rows fetched since the last opening
    int opens = 0;

    // Test access to the protected helpers.
    using TDataSet::rowValuesAt;

protected:
    void internalOpen() override;
    void internalClose() override;
    bool internalFetch(RowFormat::Writer& out) override;
    void internalCheckEdit() override;
    void internalCheckInsert() override;
    void internalCheckDelete() override;
    void internalPost(const RowValues& row, bool inserting) override;
    void internalAfterPost(int displayRow, bool inserted) override;
    void internalDelete(int displayRow) override;

private:
    [[noreturn]] void fail(const QString& message);
    void failIf(const QString& message);
    int findRow(const QByteArray& key) const;

    std::vector<RowValues> cursor_;
    size_t position_ = 0;
    quint64 nextKey_ = 1;
    QByteArray lastPostedKey_;
};

// A data link that records what it is told, one line per notification, e.g. "active 1",
// "editing", "changed", "fetched 1 19", "inserting 3 1", "removed 3 1", "moved 1 5", "scrolled 1", "record NAME", "layout", "update",
// "focus ID".
class RecordingLink : public TDataLink {
public:
    QStringList events;
    // Called on updateData(): a control writing its pending input.
    std::function<void()> onUpdateData;

    void activeChanged() override;
    void editingChanged() override { events << QStringLiteral("editing"); }
    void dataSetChanged() override { events << QStringLiteral("changed"); }
    void rowsFetched(int first, int count) override;
    void rowsAboutToBeInserted(int first, int count) override { rows("inserting", first, count); }
    void rowsInserted(int first, int count) override { rows("inserted", first, count); }
    void rowsAboutToBeRemoved(int first, int count) override { rows("removing", first, count); }
    void rowsRemoved(int first, int count) override { rows("removed", first, count); }
    void rowAboutToBeMoved(int from, int to) override { rows("moving", from, to); }
    void rowMoved(int from, int to) override { rows("moved", from, to); }
    void dataSetScrolled(int distance) override;
    void recordChanged(TField* field) override;
    void layoutChanged() override { events << QStringLiteral("layout"); }
    void updateData() override;
    void focusControl(TField* field) override;

private:
    void rows(const char* what, int a, int b) { events << QStringLiteral("%1 %2 %3").arg(QLatin1String(what)).arg(a).arg(b); }
};
