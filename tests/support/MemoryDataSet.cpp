/*
 * Serves rows from a vector in memory through the data set's internal hooks, so that tests can run
 * it without a database. Opening copies the table into a cursor that fetches walk through, while
 * posts and deletes look up their row by key in the table itself and note what they did in `sent`.
 * Messages set by the test make a chosen step fail, optionally with the connection lost as well. A
 * second class writes each notification it receives to a list of strings, so a test can compare
 * their order.
 */
#include "MemoryDataSet.h"

#include <QDateTime>

MemoryDataSet::MemoryDataSet(TComponent* owner) : TDataSet(owner) {}

MemoryDataSet::~MemoryDataSet()
{
    // Closed here because virtual calls made from the base destructor would no longer reach this
    // class's overrides.
    close();
}

std::vector<FieldDef> MemoryDataSet::sampleDefs()
{
    FieldDef id{QStringLiteral("ID"), FieldKind::Integer, {Storage::Int32, 0}, 0, 0, true};
    FieldDef name{QStringLiteral("NAME"), FieldKind::String, {Storage::VarText, 15}, 15};
    FieldDef rate{QStringLiteral("RATE"), FieldKind::Decimal, {Storage::Int64, 0}, 12, 4};
    FieldDef updated{QStringLiteral("UPDATED"), FieldKind::DateTime, {Storage::Timestamp, 0}};
    return {id, name, rate, updated};
}

// Makes an 8-byte key: 0x81, then n in seven bytes with the highest first. n = 258 gives 81 00 00
// 00 00 00 01 02.
QByteArray MemoryDataSet::keyFor(quint64 n)
{
    QByteArray key(8, '\0');
    key[0] = char(0x81);
    for (int i = 7; i >= 1; --i, n >>= 8)
        key[i] = char(n & 0xFF);
    return key;
}

// Replaces the definitions but appends to rows already there. Row 1 gets the rate 15000 at scale
// 4, which is 1.5000, and a time one second past midnight.
void MemoryDataSet::fillSample(int count)
{
    defs = sampleDefs();
    table.reserve(table.size() + size_t(count));
    const QDateTime base(QDate(2024, 1, 1), QTime(0, 0));
    for (int i = 1; i <= count; ++i)
        addRow({i, QStringLiteral("Row %1").arg(i), QVariant::fromValue(Decimal{qint64(i) * 10000 + 5000, 4}),
                base.addSecs(i)});
}

void MemoryDataSet::addRow(std::vector<QVariant> values)
{
    table.push_back(RowValues{std::move(values), keyFor(nextKey_++)});
}

// Never returns normally. With loseConnection set, the data set is closed before the error is
// thrown, so the caller's handler already finds it closed.
void MemoryDataSet::fail(const QString& message)
{
    if (loseConnection)
        closeAfterLostConnection();
    throw EDatabaseError(message);
}

void MemoryDataSet::failIf(const QString& message)
{
    if (!message.isEmpty())
        fail(message);
}

int MemoryDataSet::findRow(const QByteArray& key) const
{
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].key == key)
            return int(i);
    return -1;
}

void MemoryDataSet::internalOpen()
{
    // Counted before the possible failure, so `opens` includes attempts that failed.
    ++opens;
    fetches = 0;
    failIf(failOpen);
    setFieldDefs(defs, 8);
    // The cursor is a copy: later changes to `table` do not show up in fetches until the next
    // open.
    cursor_ = table;
    position_ = 0;
}

void MemoryDataSet::internalClose()
{
    cursor_.clear();
    position_ = 0;
}

bool MemoryDataSet::internalFetch(RowFormat::Writer& out)
{
    // Tested before the end of the rows: failFetchAt = 3 delivers three rows and fails on the
    // fourth call, even if there are only three.
    if (!failFetch.isEmpty() && fetches == failFetchAt)
        fail(failFetch);
    if (position_ >= cursor_.size())
        return false;
    const RowValues& row = cursor_[position_++];
    for (size_t c = 0; c < row.values.size(); ++c) {
        const QVariant& v = row.values[c];
        // A value beyond the defined columns has no storage to ask for; Int32 stands in and sends
        // it down the putValue path.
        const Storage storage = int(c) < rowFormat().columnCount() ? rowFormat().column(int(c)).storage : Storage::Int32;
        // Bytes for a text column are the bytes the server sent, whatever they are.
        if (v.metaType() == QMetaType::fromType<QByteArray>() && (storage == Storage::VarText || storage == Storage::FixedText)) {
            const QByteArray bytes = v.toByteArray();
            out.putText(bytes.constData(), int(bytes.size()));
        } else {
            out.putValue(v);
        }
    }
    out.putKey(row.key);
    ++fetches;
    return true;
}

void MemoryDataSet::internalCheckEdit()
{
    failIf(failCheckEdit);
}

void MemoryDataSet::internalCheckInsert()
{
    failIf(failCheckInsert);
}

void MemoryDataSet::internalCheckDelete()
{
    failIf(failCheckDelete);
}

void MemoryDataSet::internalPost(const RowValues& row, bool inserting)
{
    failIf(failPost);
    const QString first = row.values.empty() ? QString() : row.values[0].toString();
    if (inserting) {
        // Has to come before addRow(), which uses up nextKey_; afterwards this would be the key of
        // the next row.
        lastPostedKey_ = keyFor(nextKey_);
        addRow(row.values);
        sent << QStringLiteral("insert ") + first;
        return;
    }
    const int i = findRow(row.key);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("The row was not found: it was changed or deleted by another user"));
    // The columns not set since the edit began are the cached row's.
    std::vector<QVariant> values = rowFormat().decode(packedPending());
    // Only columns changed in this edit are taken from `row`; the others keep the values cached
    // when the edit began, not those now in `table`.
    for (size_t c = 0; c < values.size() && c < row.values.size(); ++c)
        if (pendingColumnChanged(int(c)))
            values[c] = row.values[c];
    table[size_t(i)].values = values;
    lastPostedKey_ = row.key;
    sent << QStringLiteral("update ") + (values.empty() ? QString() : values[0].toString());
}

// Looks up the row just posted by its key and puts the table's version in place of the displayed
// one, so values changed in the table since then become visible.
void MemoryDataSet::internalAfterPost(int displayRow, bool inserted)
{
    (void)inserted;
    if (!rereadAfterPost)
        return;
    failIf(failAfterPost);
    const int i = findRow(lastPostedKey_);
    if (i >= 0)
        replacePackedRow(displayRow, rowFormat().encode(table[size_t(i)].values, table[size_t(i)].key));
}

// The displayed row supplies the key, and `table` is searched for it, so a row already removed
// there raises the error and nothing is logged.
void MemoryDataSet::internalDelete(int displayRow)
{
    failIf(failDelete);
    const RowValues row = rowValuesAt(displayRow);
    const int i = findRow(row.key);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("The row was not found: it was changed or deleted by another user"));
    sent << QStringLiteral("delete ") + (row.values.empty() ? QString() : row.values[0].toString());
    table.erase(table.begin() + i);
}

// ---- RecordingLink ----

void RecordingLink::activeChanged()
{
    events << QStringLiteral("active %1").arg(active() ? 1 : 0);
}

void RecordingLink::rowsFetched(int first, int count)
{
    events << QStringLiteral("fetched %1 %2").arg(first).arg(count);
}

void RecordingLink::dataSetScrolled(int distance)
{
    events << QStringLiteral("scrolled %1").arg(distance);
}

void RecordingLink::recordChanged(TField* field)
{
    // A null field is logged as "*", which keeps it apart from a change to a single named field.
    events << QStringLiteral("record ") + (field ? field->fieldName() : QStringLiteral("*"));
}

void RecordingLink::updateData()
{
    // Logged before the callback runs, so events caused by the callback come after "update" in the
    // list.
    events << QStringLiteral("update");
    if (onUpdateData)
        onUpdateData();
}

void RecordingLink::focusControl(TField* field)
{
    events << QStringLiteral("focus ") + (field ? field->fieldName() : QString());
}
