// The data set's state machine over an in-memory table: states, BOF/EOF, row numbers, messages
// and what reaches the "database", for each operation from each state; fetching on demand;
// settling; failures; notifications.
#include "support/MemoryDataSet.h"

#include "db/DbClasses.h"
#include "rtl/ClassRegistry.h"

#include <QDateTime>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Step = std::function<void(MemoryDataSet&)>;

// Goes through the field, so the text is that of the current row as it stands now: while an edit
// or insert is pending it includes what was typed, and after a cancel it is the cached row's text
// again.
QString nameOf(MemoryDataSet& ds)
{
    return ds.fieldByName(QStringLiteral("NAME"))->displayText();
}

// Takes the same path as user input, the field's text setter, so it marks the row modified and
// throws EDatabaseError when no edit or insert is pending.
void setName(MemoryDataSet& ds, const QString& text)
{
    ds.fieldByName(QStringLiteral("NAME"))->setText(text);
}

// One row of the transition table. Everything after `act` is the full expected picture once the
// act has returned or thrown, so a failing operation is held to its state, position and traffic
// just as a successful one is.
struct StateCase {
    const char* name;
    int rows;        // rows in the table before opening
    Step arrange;    // brings the data set into the state under test (nothing: stays closed)
    Step act;        // the operation under test
    DataSetState state;
    // These flags tell how the cursor got there, not just where it stands. Reaching row 3 of 3 by
    // next() leaves EOF clear until another next() finds nothing, and deleting row 1 leaves the
    // cursor on row 1 with BOF clear. Both are true when the data set is closed or empty.
    bool bof, eof;
    // Counts from 1 and includes a pending row: an append to three rows stands at 4, and an insert
    // into an empty table at 1. It is 0 when the data set is closed or has no row.
    int recNo;
    QString message;     // empty: the operation succeeds
    QStringList sent;    // what the act sent to the "database"
};

const Step Nothing = [](MemoryDataSet&) {};
const Step Open = [](MemoryDataSet& ds) { ds.open(); };
// Leaves the cursor on row 2 of the usual three with BOF and EOF both clear, so a case can show
// either flag being set by its act.
const Step OpenOnSecond = [](MemoryDataSet& ds) { ds.open(); ds.next(); };
// last() sets EOF, unlike walking to the last row with next(), so cases starting here also check
// that the act clears it.
const Step OpenOnLast = [](MemoryDataSet& ds) { ds.open(); ds.last(); };
// The typed text makes the row modified. That decides how settling ends: a modified row is posted
// ("update 1"), whereas the untouched edit below is cancelled and sends nothing.
const Step Editing = [](MemoryDataSet& ds) { ds.open(); ds.edit(); setName(ds, QStringLiteral("typed")); };
const Step EditingUntouched = [](MemoryDataSet& ds) { ds.open(); ds.edit(); };
// The blank row takes place 2, ahead of the old second row. Nothing is typed, so a move drops it,
// and a post is refused because the required ID is null.
const Step InsertingOnSecond = [](MemoryDataSet& ds) { ds.open(); ds.next(); ds.insert(); };
// Fills the required ID so that a post can get as far as the table. The value 40 lies outside the
// sample IDs 1 to 3, so "insert 40" in `sent` can come from nothing but this row.
const Step InsertingTyped = [](MemoryDataSet& ds) {
    ds.open();
    ds.next();
    ds.insert();
    ds.fieldByName(QStringLiteral("ID"))->setText(QStringLiteral("40"));
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// StateCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const StateCase& c, std::ostream* os)
{
    *os << c.name;
}

// Holds no state of its own; each case builds a fresh MemoryDataSet in the test body, so the cases
// cannot influence one another.
class DataSetStates : public ::testing::TestWithParam<StateCase> {};

}  // namespace


namespace {
// A data set of `rows` sample rows, bound through a data source to a link that records what it
// is told.
struct BoundDataSet {
    // The link is attached last, to a source that already has its data set. As the data set is
    // still closed, the link starts out with a single "active 0" in its events; tests that look at
    // later notices clear the list first.
    explicit BoundDataSet(int rows)
    {
        ds.fillSample(rows);
        src.setDataSet(&ds);
        link.setDataSource(&src);
    }
    // Members are destroyed in reverse order: the link goes first, then the source, then the data
    // set, so none outlives what it is bound to. The tests also unpack the struct by position as
    // [ds, src, link], so a new order here would have to be followed there.
    MemoryDataSet ds;
    TDataSource src{nullptr};
    RecordingLink link;
};
} // namespace

// Arrange, act, then compare the whole outcome. The checks are EXPECT rather than ASSERT so that
// one run shows every part of a wrong transition.
TEST_P(DataSetStates, Transition)
{
    const StateCase& c = GetParam();
    MemoryDataSet ds;
    ds.fillSample(c.rows);
    // Runs outside the try block: an arrange step that throws fails the case instead of passing
    // for the expected message of the act.
    c.arrange(ds);
    // Forgets whatever the arrange step sent, so that the comparison covers the act alone.
    ds.sent.clear();
    // Stays empty when the act succeeds, which is what NoMessage is compared with. Just
    // EDatabaseError is caught; an exception of another type fails the test.
    QString message;
    try {
        c.act(ds);
    } catch (const EDatabaseError& e) {
        message = e.message();
    }
    EXPECT_EQ(message, c.message);
    // Compared as integers so that a mismatch prints two numbers; GoogleTest has no readable form
    // of its own for a scoped enum.
    EXPECT_EQ(int(ds.state()), int(c.state));
    EXPECT_EQ(ds.bof(), c.bof);
    EXPECT_EQ(ds.eof(), c.eof);
    EXPECT_EQ(ds.recNo(), c.recNo);
    EXPECT_EQ(ds.sent, c.sent);
}

using S = DataSetState;
const QString NoMessage;
const QStringList NothingSent;
const QString ReadOnly = QStringLiteral("Cannot modify a read-only dataset");

// Columns are name, rows, arrange, act, then state, BOF, EOF, record number, message and traffic.
// Lambdas may hold expectations of their own: moveBy(10) from row 1 of 3 returns the 2 steps
// really taken, and moveBy(-10) from row 3 returns -2. The last argument turns each case name into
// a test name, so names have to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, DataSetStates,
    ::testing::Values(
        // Opening and moving.
        StateCase{"open", 3, Nothing, Open, S::Browse, true, false, 1, NoMessage, NothingSent},
        StateCase{"open_empty", 0, Nothing, Open, S::Browse, true, true, 0, NoMessage, NothingSent},
        StateCase{"next_to_neighbour", 3, Open, [](MemoryDataSet& ds) { ds.next(); }, S::Browse, false, false, 2,
                  NoMessage, NothingSent},
        StateCase{"next_onto_last_leaves_eof_clear", 3, OpenOnSecond, [](MemoryDataSet& ds) { ds.next(); }, S::Browse,
                  false, false, 3, NoMessage, NothingSent},
        StateCase{"next_from_last_sets_eof", 3, OpenOnSecond, [](MemoryDataSet& ds) { ds.next(); ds.next(); },
                  S::Browse, false, true, 3, NoMessage, NothingSent},
        StateCase{"next_on_single_row", 1, Open, [](MemoryDataSet& ds) { ds.next(); }, S::Browse, false, true, 1,
                  NoMessage, NothingSent},
        StateCase{"last", 3, Open, [](MemoryDataSet& ds) { ds.last(); }, S::Browse, false, true, 3, NoMessage,
                  NothingSent},
        StateCase{"first_after_last", 3, OpenOnLast, [](MemoryDataSet& ds) { ds.first(); }, S::Browse, true, false, 1,
                  NoMessage, NothingSent},
        StateCase{"prior_from_last", 3, OpenOnLast, [](MemoryDataSet& ds) { ds.prior(); }, S::Browse, false, false, 2,
                  NoMessage, NothingSent},
        StateCase{"prior_from_first", 3, Open, [](MemoryDataSet& ds) { ds.prior(); }, S::Browse, true, false, 1,
                  NoMessage, NothingSent},
        StateCase{"move_by_past_end", 3, Open, [](MemoryDataSet& ds) { EXPECT_EQ(ds.moveBy(10), 2); }, S::Browse,
                  false, true, 3, NoMessage, NothingSent},
        StateCase{"move_by_past_start", 3, OpenOnLast, [](MemoryDataSet& ds) { EXPECT_EQ(ds.moveBy(-10), -2); },
                  S::Browse, true, false, 1, NoMessage, NothingSent},
        StateCase{"move_while_closed", 3, Nothing, [](MemoryDataSet& ds) { ds.next(); }, S::Inactive, true, true, 0,
                  QStringLiteral("Cannot perform this operation on a closed dataset"), NothingSent},
        // Settling before a move.
        StateCase{"move_posts_modified_edit", 3, Editing, [](MemoryDataSet& ds) { ds.next(); }, S::Browse, false,
                  false, 2, NoMessage, QStringList{QStringLiteral("update 1")}},
        StateCase{"move_cancels_untouched_edit", 3, EditingUntouched, [](MemoryDataSet& ds) { ds.next(); }, S::Browse,
                  false, false, 2, NoMessage, NothingSent},
        StateCase{"move_drops_untouched_insert", 3, InsertingOnSecond, [](MemoryDataSet& ds) { ds.next(); },
                  S::Browse, false, false, 3, NoMessage, NothingSent},
        StateCase{"move_with_settle_refused", 3, Editing,
                  [](MemoryDataSet& ds) { ds.failPost = QStringLiteral("lock conflict"); ds.next(); }, S::Edit, true,
                  false, 1, QStringLiteral("lock conflict"), NothingSent},
        // Edit.
        StateCase{"edit", 3, OpenOnSecond, [](MemoryDataSet& ds) { ds.edit(); }, S::Edit, false, false, 2, NoMessage,
                  NothingSent},
        StateCase{"edit_empty_inserts", 0, Open, [](MemoryDataSet& ds) { ds.edit(); }, S::Insert, false, false, 1,
                  NoMessage, NothingSent},
        StateCase{"edit_read_only", 3, Open, [](MemoryDataSet& ds) { ds.readOnly = true; ds.edit(); }, S::Browse, true,
                  false, 1, ReadOnly, NothingSent},
        StateCase{"edit_without_update_statement", 3, Open,
                  [](MemoryDataSet& ds) { ds.failCheckEdit = QStringLiteral("Cannot update. (No update query)"); ds.edit(); },
                  S::Browse, true, false, 1, QStringLiteral("Cannot update. (No update query)"), NothingSent},
        StateCase{"edit_while_pending_does_nothing", 3, Editing, [](MemoryDataSet& ds) { ds.edit(); }, S::Edit, true,
                  false, 1, NoMessage, NothingSent},
        // Insert and append.
        StateCase{"insert_before_current", 3, OpenOnSecond, [](MemoryDataSet& ds) { ds.insert(); }, S::Insert, false,
                  false, 2, NoMessage, NothingSent},
        StateCase{"append_after_last", 3, Open, [](MemoryDataSet& ds) { ds.append(); }, S::Insert, false, true, 4,
                  NoMessage, NothingSent},
        StateCase{"insert_settles_first", 3, Editing, [](MemoryDataSet& ds) { ds.insert(); }, S::Insert, false, false,
                  1, NoMessage, QStringList{QStringLiteral("update 1")}},
        StateCase{"insert_read_only", 3, OpenOnSecond, [](MemoryDataSet& ds) { ds.readOnly = true; ds.insert(); },
                  S::Browse, false, false, 2, ReadOnly, NothingSent},
        StateCase{"append_read_only_after_settling", 3, Editing,
                  [](MemoryDataSet& ds) { ds.readOnly = true; ds.append(); }, S::Browse, true, false, 1, ReadOnly,
                  QStringList{QStringLiteral("update 1")}},
        StateCase{"insert_without_insert_statement", 3, Open,
                  [](MemoryDataSet& ds) {
                      // The check comes before any blank row is made, so the refusal leaves the
                      // data set browsing on row 1 with BOF still set, as if insert() had not been
                      // called.
                      ds.failCheckInsert = QStringLiteral("Cannot insert into dataset. (No insert query)");
                      ds.insert();
                  },
                  S::Browse, true, false, 1, QStringLiteral("Cannot insert into dataset. (No insert query)"), NothingSent},
        // Post.
        StateCase{"post_unchanged_edit_sends_update", 3, EditingUntouched, [](MemoryDataSet& ds) { ds.post(); },
                  S::Browse, true, false, 1, NoMessage, QStringList{QStringLiteral("update 1")}},
        StateCase{"post_insert_goes_after_last_fetched", 3, InsertingTyped,
                  [](MemoryDataSet& ds) { ds.post(); }, S::Browse, false, false, 3, NoMessage,
                  QStringList{QStringLiteral("insert 40")}},
        StateCase{"post_required_null", 3, InsertingOnSecond,
                  [](MemoryDataSet& ds) { setName(ds, QStringLiteral("x")); ds.post(); }, S::Insert, false, false, 2,
                  QStringLiteral("Field 'ID' must have a value"), NothingSent},
        StateCase{"post_refused", 3, InsertingTyped,
                  [](MemoryDataSet& ds) { ds.failPost = QStringLiteral("violation of PRIMARY or UNIQUE KEY"); ds.post(); },
                  S::Insert, false, false, 2, QStringLiteral("violation of PRIMARY or UNIQUE KEY"), NothingSent},
        StateCase{"post_reread_fails_post_stays_done", 3, Editing,
                  [](MemoryDataSet& ds) {
                      // Both settings are needed to fail after the update itself has gone through.
                      // "update 1" is therefore in `sent` and the state is back to Browse although
                      // post() throws; staying in Edit would invite a second post of the same
                      // change.
                      ds.rereadAfterPost = true;
                      ds.failAfterPost = QStringLiteral("re-read failed");
                      ds.post();
                  },
                  S::Browse, true, false, 1, QStringLiteral("re-read failed"), QStringList{QStringLiteral("update 1")}},
        StateCase{"post_connection_lost", 3, Editing,
                  [](MemoryDataSet& ds) {
                      // Sets this case apart from "post_refused". An ordinary refusal keeps the
                      // pending row for another try; with the connection gone the data set closes,
                      // so the state is Inactive, the record number 0 and the typed row lost.
                      ds.loseConnection = true;
                      ds.failPost = QStringLiteral("connection lost");
                      ds.post();
                  },
                  S::Inactive, true, true, 0, QStringLiteral("connection lost"), NothingSent},
        StateCase{"post_while_browsing", 3, Open, [](MemoryDataSet& ds) { ds.post(); }, S::Browse, true, false, 1,
                  QStringLiteral("Dataset not in edit or insert mode"), NothingSent},
        // Cancel.
        StateCase{"cancel_insert_returns_to_row", 3, InsertingOnSecond, [](MemoryDataSet& ds) { ds.cancel(); },
                  S::Browse, false, false, 2, NoMessage, NothingSent},
        StateCase{"cancel_append_returns_to_row", 3, Open, [](MemoryDataSet& ds) { ds.append(); ds.cancel(); },
                  S::Browse, true, false, 1, NoMessage, NothingSent},
        StateCase{"cancel_edit", 3, Editing, [](MemoryDataSet& ds) { ds.cancel(); EXPECT_EQ(nameOf(ds), "Row 1"); },
                  S::Browse, true, false, 1, NoMessage, NothingSent},
        // Delete.
        StateCase{"delete_middle_row", 3, OpenOnSecond, [](MemoryDataSet& ds) { ds.deleteRecord(); }, S::Browse,
                  false, false, 2, NoMessage, QStringList{QStringLiteral("delete 2")}},
        StateCase{"delete_last_row_goes_back", 3, OpenOnLast, [](MemoryDataSet& ds) { ds.deleteRecord(); }, S::Browse,
                  false, false, 2, NoMessage, QStringList{QStringLiteral("delete 3")}},
        StateCase{"delete_only_row", 1, Open, [](MemoryDataSet& ds) { ds.deleteRecord(); }, S::Browse, true, true, 0,
                  NoMessage, QStringList{QStringLiteral("delete 1")}},
        StateCase{"delete_empty", 0, Open, [](MemoryDataSet& ds) { ds.deleteRecord(); }, S::Browse, true, true, 0,
                  QStringLiteral("Cannot perform this operation on an empty dataset"), NothingSent},
        StateCase{"delete_while_inserting_cancels", 3, InsertingTyped, [](MemoryDataSet& ds) { ds.deleteRecord(); },
                  S::Browse, false, false, 2, NoMessage, NothingSent},
        StateCase{"delete_while_editing_does_not_post", 3, Editing, [](MemoryDataSet& ds) { ds.deleteRecord(); },
                  S::Browse, false, false, 1, NoMessage, QStringList{QStringLiteral("delete 1")}},
        StateCase{"delete_without_delete_statement", 3, OpenOnSecond,
                  [](MemoryDataSet& ds) {
                      // As with insert, the refusal comes before anything is sent or removed, so
                      // the cursor stays on row 2 with both flags unchanged.
                      ds.failCheckDelete = QStringLiteral("Cannot delete from dataset. (No delete query)");
                      ds.deleteRecord();
                  },
                  S::Browse, false, false, 2, QStringLiteral("Cannot delete from dataset. (No delete query)"), NothingSent},
        StateCase{"delete_refused", 3, Editing,
                  [](MemoryDataSet& ds) { ds.failDelete = QStringLiteral("lock conflict"); ds.deleteRecord(); }, S::Edit,
                  true, false, 1, QStringLiteral("lock conflict"), NothingSent},
        StateCase{"delete_connection_lost", 3, OpenOnSecond,
                  [](MemoryDataSet& ds) {
                      // Together with failDelete this closes the data set, whereas
                      // "delete_refused" uses failDelete alone and stays open in Edit with its
                      // pending row intact.
                      ds.loseConnection = true;
                      ds.failDelete = QStringLiteral("connection lost");
                      ds.deleteRecord();
                  },
                  S::Inactive, true, true, 0, QStringLiteral("connection lost"), NothingSent},
        // Refresh and close.
        StateCase{"refresh_returns_to_row", 3, OpenOnLast, [](MemoryDataSet& ds) { ds.refresh(); }, S::Browse, false,
                  false, 3, NoMessage, NothingSent},
        StateCase{"refresh_settles_first", 3, Editing, [](MemoryDataSet& ds) { ds.refresh(); }, S::Browse, true, false,
                  1, NoMessage, QStringList{QStringLiteral("update 1")}},
        StateCase{"refresh_reopen_fails_closes", 3, OpenOnSecond,
                  [](MemoryDataSet& ds) { ds.failOpen = QStringLiteral("connection lost"); ds.refresh(); }, S::Inactive,
                  true, true, 0, QStringLiteral("connection lost"), NothingSent},
        StateCase{"close_drops_pending_row", 3, InsertingTyped, [](MemoryDataSet& ds) { ds.close(); }, S::Inactive,
                  true, true, 0, NoMessage, NothingSent}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// ---- fetching on demand ----

TEST(DataSetFetch, OpensWithOneRowAndFetchesOnlyWhatIsAskedFor)
{
    MemoryDataSet ds;
    // Large enough that fetching everything at opening would show at once in the fetch count.
    ds.fillSample(100000);
    ds.open();
    EXPECT_EQ(ds.fetches, 1);
    // Not sequenced while rows remain unfetched, since the total is not yet known; it turns true
    // below once last() has reached the end.
    EXPECT_FALSE(ds.isSequenced());
    // Returns true when the call brought rows in. The argument is a total, not an increment: one
    // row is already held, so 19 more make 20.
    EXPECT_TRUE(ds.ensureRows(20));
    EXPECT_EQ(ds.fetches, 20);
    EXPECT_EQ(ds.displayRowCount(), 20);
    EXPECT_FALSE(ds.ensureRows(10));  // already there
    // The cursor goes from index 0 to index 29, which is the thirtieth row; 20 are held, so the
    // fetch count rises to exactly 30.
    EXPECT_EQ(ds.moveBy(29), 29);     // one past the fetched rows: ten more, one at a time
    EXPECT_EQ(ds.fetches, 30);
    ds.first();
    EXPECT_EQ(ds.fetches, 30);        // moving back never fetches
    // Has to fetch all that is left to learn where the end is, after which recordCount() is the
    // true size of the table.
    ds.last();
    EXPECT_EQ(ds.fetches, 100000);
    EXPECT_TRUE(ds.isSequenced());
    EXPECT_EQ(ds.recordCount(), 100000);
    EXPECT_EQ(ds.recNo(), 100000);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("ID"))->displayText(), QStringLiteral("100000"));
}

TEST(DataSetFetch, LostConnectionWhileFetchingClosesAndTellsTheLinks)
{
    BoundDataSet bound(10);
    auto& [ds, src, link] = bound;
    ds.open();
    ds.failFetch = QStringLiteral("connection lost");
    // moveBy(5) from the first row needs five more rows, so the failure strikes partway through
    // the move, with some rows already brought in.
    ds.failFetchAt = 3;
    // Makes the failed fetch a lost connection, which closes the data set. Without it a failed
    // fetch leaves the table open, as the failing delete further down shows.
    ds.loseConnection = true;
    link.events.clear();
    EXPECT_THROW(ds.moveBy(5), EDatabaseError);
    EXPECT_FALSE(ds.active());
    // Closing takes the fields away too, so a TField pointer must not be used after a failure of
    // this kind.
    EXPECT_EQ(ds.fieldCount(), 0);
    // "update" is the request for input that precedes a move. Rows fetched before the failure are
    // not announced, since the close makes them void.
    EXPECT_EQ(link.events, (QStringList{"update", "active 0"}));
}

// Memory runs out during a long fetch (the row cache's ceiling standing in for an address-space
// limit, which a sanitizer build cannot run under): the fetch stops with a message, the links are
// told exactly the rows the cache holds, the table stays open and a row can still be posted; once
// there is memory again the fetch goes on from the next row, none skipped.
TEST(DataSetFetch, OutOfMemoryStopsTheFetchAndKeepsTheRowsAndTheTable)
{
    constexpr int Total = 100000;
    BoundDataSet bound(Total);
    auto& [ds, src, link] = bound;
    ds.open();
    // Puts the cursor on index 2, the row with ID 3, and leaves three rows in the cache. The later
    // checks on currentRow(), "update 3" and held > 3 all start from here.
    ds.moveBy(2);
    link.events.clear();
    // The ceiling is set through a static function and so outlives any one data set. Lifting it in
    // a destructor keeps it from reaching later tests when an ASSERT or FAIL leaves this one
    // early.
    struct Limit {
        // 20 shifted left by 20 bits is 20,971,520 bytes, or 20 MiB: room for far more than three
        // rows but not for all 100000. A limit of 0 lifts the ceiling.
        Limit() { RowStore::setByteLimit(std::size_t(20) << 20); }
        ~Limit() { RowStore::setByteLimit(0); }
    };
    // Held by pointer so that the ceiling can be lifted in the middle of the test with reset(),
    // while an early exit still lifts it.
    auto limit = std::make_unique<Limit>();
    try {
        ds.last();
        FAIL() << "the fetch ran to the end under the limit";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Out of memory"))) << e.message().toStdString();
    }
    // How many rows fit depends on the cache's storage, so the count is taken from the data set
    // and only bounded here, not fixed.
    const int held = ds.displayRowCount();
    EXPECT_GT(held, 3);
    EXPECT_LT(held, Total);
    // One notice of rows, of exactly the rows the cache holds.
    const QStringList fetched = link.events.filter(QStringLiteral("fetched"));
    // An ASSERT, because the next line takes element 0 of this list.
    ASSERT_EQ(fetched.size(), 1) << link.events.join('|').toStdString();
    // The notice reads "fetched first count". Three rows were held before, so if 5000 were held
    // now it would be "fetched 3 4997", and the two numbers add up to the rows held.
    const QStringList told = fetched.at(0).split(u' ');
    ASSERT_EQ(told.size(), 3);
    EXPECT_EQ(told.at(0), QStringLiteral("fetched"));
    EXPECT_EQ(told.at(1).toInt() + told.at(2).toInt(), held);
    EXPECT_TRUE(ds.active());
    EXPECT_TRUE(ds.fetchStoppedForMemory());
    // The cursor has not moved: last() failed before it could settle on a final row.
    EXPECT_EQ(ds.currentRow(), 2);
    // Sample IDs run from 1 while row indexes run from 0, so the last row held has an ID equal to
    // `held`. This shows the final row was stored whole.
    EXPECT_EQ(ds.rowValue(held - 1, 0), QVariant(held));

    // The posted work goes on: the cache keeps a posted row without fetching.
    ds.edit();
    ds.fieldByName(QStringLiteral("NAME"))->setText(QStringLiteral("posted"));
    ds.post();
    EXPECT_EQ(ds.sent, (QStringList{QStringLiteral("update 3")}));

    // Memory is available again from here on; the data set is not reopened, so the next fetch has
    // to carry on from where it stopped.
    limit.reset();
    ds.last();
    EXPECT_FALSE(ds.fetchStoppedForMemory());
    EXPECT_EQ(ds.recordCount(), Total);
    // Index `held` is the first row fetched after the stop. An ID of held + 1 there shows that the
    // row being read when memory ran out was neither lost nor stored twice.
    EXPECT_EQ(ds.rowValue(held, 0), QVariant(held + 1));
    EXPECT_EQ(ds.rowValue(Total - 1, 0), QVariant(Total));
}

// ---- values through the pending row ----

TEST(DataSetRows, RefusedPostKeepsEveryValueAndPostsAgainOnce)
{
    MemoryDataSet ds;
    ds.fillSample(2);
    ds.open();
    ds.append();
    ds.fieldByName(QStringLiteral("ID"))->setText(QStringLiteral("7"));
    setName(ds, QStringLiteral("Seven"));
    // Twelve significant digits with four decimals, to show that the value is kept as an exact
    // decimal: it is stored as the integer -999999999999 with scale 4.
    ds.fieldByName(QStringLiteral("RATE"))->setText(QStringLiteral("-99999999.9999"));
    ds.failPost = QStringLiteral("violation of PRIMARY or UNIQUE KEY");
    EXPECT_THROW(ds.post(), EDatabaseError);
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    // The row must still count as modified after the refusal, otherwise settling would drop it
    // instead of posting it again.
    EXPECT_TRUE(ds.modified());
    EXPECT_EQ(nameOf(ds), QStringLiteral("Seven"));
    EXPECT_EQ(ds.fieldByName(QStringLiteral("RATE"))->displayText(), QStringLiteral("-99999999.9999"));
    ds.failPost.clear();
    // Without the re-read the cached row would not get the key given by the table, and the last
    // check of this test depends on it.
    ds.rereadAfterPost = true;
    ds.post();
    // A single entry although post() was called twice: the refused attempt left no trace in the
    // table.
    EXPECT_EQ(ds.sent, QStringList{QStringLiteral("insert 7")});
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_EQ(ds.recordCount(), 3);
    // The exact decimal reached the table and came back from the re-read unchanged, with the row's key.
    EXPECT_EQ(ds.table.back().values[2].value<Decimal>(), (Decimal{-999999999999LL, 4}));
    EXPECT_EQ(ds.fieldByName(QStringLiteral("RATE"))->displayText(), QStringLiteral("-99999999.9999"));
    EXPECT_EQ(ds.rowValuesAt(2).key, ds.table.back().key);
}

TEST(DataSetRows, RequiredFieldAsksItsControlForFocusAndSendsNothing)
{
    BoundDataSet bound(2);
    auto& [ds, src, link] = bound;
    ds.open();
    ds.insert();
    setName(ds, QStringLiteral("no id"));
    link.events.clear();
    EXPECT_THROW(ds.post(), EDatabaseError);
    // The controls are asked for their input before the required fields are checked, so a value
    // still sitting in an editor can satisfy the check. Only then is the control of the first
    // missing field asked to take the focus.
    EXPECT_EQ(link.events, (QStringList{"update", "focus ID"}));
    EXPECT_TRUE(ds.sent.isEmpty());
    EXPECT_EQ(nameOf(ds), QStringLiteral("no id"));
}

// An edit reads the untouched columns from the cached row and posts them as they were; a required
// column that is null in the cached row is refused at post even though no one set it.
TEST(DataSetRows, EditedRowKeepsUntouchedColumnsAndChecksThem)
{
    MemoryDataSet ds;
    ds.fillSample(2);
    // Third row with a null ID, the required column. Rows already in the table may break the rule;
    // it is enforced when they are posted.
    ds.addRow({QVariant(), QStringLiteral("no id yet"), QVariant(), QVariant()});
    ds.open();
    ds.edit();
    // The column has scale 4, so the stored 15000 shows as 1.5000 with its trailing zeros.
    EXPECT_EQ(ds.fieldByName(QStringLiteral("RATE"))->displayText(), QStringLiteral("1.5000"));
    setName(ds, QStringLiteral("Renamed"));
    // For the row being edited this gives the pending values, the new name beside the untouched
    // ID, under the key of the cached row. The key is what ties the update to the right row of the
    // table.
    const RowValues pending = ds.rowValuesAt(0);
    EXPECT_EQ(pending.values[0].toInt(), 1);
    EXPECT_EQ(pending.values[1].toString(), QStringLiteral("Renamed"));
    EXPECT_EQ(pending.key, ds.table[0].key);
    ds.post();
    EXPECT_EQ(ds.table[0].values[0].toInt(), 1);
    EXPECT_EQ(ds.table[0].values[1].toString(), QStringLiteral("Renamed"));
    EXPECT_EQ(ds.table[0].values[2].value<Decimal>(), (Decimal{15000, 4}));
    EXPECT_EQ(ds.fieldByName(QStringLiteral("NAME"))->displayText(), QStringLiteral("Renamed"));

    ds.last();
    ds.edit();
    EXPECT_TRUE(ds.fieldByName(QStringLiteral("ID"))->isNull());
    setName(ds, QStringLiteral("still no id"));
    EXPECT_THROW(ds.post(), EDatabaseError);
    // The refused post left the edit pending; cancelling drops the typed text, so the cached "no
    // id yet" shows again.
    ds.cancel();
    EXPECT_EQ(ds.fieldByName(QStringLiteral("NAME"))->displayText(), QStringLiteral("no id yet"));
    EXPECT_EQ(ds.sent, QStringList{QStringLiteral("update 1")});
}

TEST(DataSetRows, SettlingWritesTheControlsInputFirst)
{
    BoundDataSet bound(3);
    auto& [ds, src, link] = bound;
    ds.open();
    ds.edit();
    // A cell editor holding text that was never written into its field.
    link.onUpdateData = [&table = ds] {
        // The hook runs at every request for input, including those made while merely browsing,
        // when writing to a field would throw.
        if (table.state() == DataSetState::Edit)
            setName(table, QStringLiteral("from editor"));
    };
    // The edit is still untouched when next() is called. Were the links not asked first, it would
    // be cancelled as unmodified and the editor's text lost; asked first, the row becomes modified
    // and is posted.
    ds.next();
    EXPECT_EQ(ds.sent, QStringList{QStringLiteral("update 1")});
    EXPECT_EQ(ds.table[0].values[1].toString(), QStringLiteral("from editor"));
}

TEST(DataSetRows, InsertedRowPostedAfterFullFetchShowsLast)
{
    MemoryDataSet ds;
    ds.fillSample(3);
    ds.open();
    // Fetches everything, so that "after the last row fetched" means the real end: the posted row
    // lands at index 3. In the transition table, with only two rows fetched, the same kind of post
    // lands at index 2.
    ds.last();
    ds.first();
    ds.next();
    ds.insert();
    EXPECT_EQ(ds.rowValue(1, 0), QVariant());  // the blank row shows before the second row
    EXPECT_EQ(ds.rowValue(2, 0), QVariant(2));
    ds.fieldByName(QStringLiteral("ID"))->setText(QStringLiteral("99"));
    ds.post();
    EXPECT_EQ(ds.recNo(), 4);
    EXPECT_EQ(ds.rowValue(3, 0), QVariant(99));
    // Once the blank row has moved away from index 1, the row it had pushed down takes that place
    // again.
    EXPECT_EQ(ds.rowValue(1, 0), QVariant(2));
}

TEST(DataSetRows, RefreshFindsTheRowByKeyElseTheFirst)
{
    MemoryDataSet ds;
    ds.fillSample(5);
    ds.open();
    ds.moveBy(3);
    // Kept to prove that a refresh with unchanged columns reuses the field objects, so controls
    // holding such pointers need not look them up again.
    TField* name = ds.fieldByName(QStringLiteral("NAME"));
    // Changed straight in the table, behind the data set's back; the cached copy stays old until
    // the refresh.
    ds.table[3].values[1] = QStringLiteral("changed elsewhere");
    ds.refresh();
    EXPECT_EQ(ds.recNo(), 4);
    EXPECT_EQ(ds.fetches, 4);  // fetched only up to the row
    EXPECT_EQ(ds.fieldByName(QStringLiteral("NAME")), name);  // same columns: same field objects
    EXPECT_EQ(nameOf(ds), QStringLiteral("changed elsewhere"));
    ds.table.erase(ds.table.begin() + 3);  // deleted by another connection
    // The key is no longer in the table, so the search finds nothing and the cursor falls back to
    // the first row with BOF set, as after an ordinary open.
    ds.refresh();
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_TRUE(ds.bof());
}

TEST(DataSetRows, RefreshOfRowWithoutKnownKeyGoesToFirst)
{
    MemoryDataSet ds;
    ds.fillSample(3);
    ds.open();
    ds.append();
    ds.fieldByName(QStringLiteral("ID"))->setText(QStringLiteral("4"));
    ds.post();  // no re-read: the cached row's key stays all zero
    EXPECT_EQ(ds.rowValuesAt(3).key, QByteArray(8, '\0'));
    ds.refresh();
    // The row with ID 4 is in the table, yet the cursor goes to row 1: a refresh looks for the
    // row's key, not for matching column values.
    EXPECT_EQ(ds.recNo(), 1);
}

TEST(DataSetRows, FieldsMoveInTheListAndKeepTheirValues)
{
    BoundDataSet bound(2);
    auto& [ds, src, link] = bound;
    ds.open();
    link.events.clear();
    ds.moveField(1, 0);
    EXPECT_EQ(link.events, QStringList{"layout"});
    EXPECT_EQ(ds.field(0)->fieldName(), QStringLiteral("NAME"));
    EXPECT_EQ(ds.field(0)->index(), 0);
    // The second argument is the field's place in the list, so after the move 0 means NAME and 1
    // means ID. The values stored in the table's rows keep their original order, which the check
    // after the post relies on.
    EXPECT_EQ(ds.rowValue(0, 0), QVariant(QStringLiteral("Row 1")));
    EXPECT_EQ(ds.rowValue(0, 1), QVariant(1));
    ds.edit();
    setName(ds, QStringLiteral("moved"));
    ds.post();
    EXPECT_EQ(ds.table[0].values[1], QVariant(QStringLiteral("moved")));  // the row keeps its column order
    // The cached row too: the edited column changed, the untouched one kept.
    EXPECT_EQ(ds.rowValue(0, 0), QVariant(QStringLiteral("moved")));
    EXPECT_EQ(ds.rowValue(0, 1), QVariant(1));
}

TEST(DataSetRows, FieldRefusesWritesOutsideAPendingRowAndToReadOnlyFields)
{
    MemoryDataSet ds;
    ds.fillSample(1);
    // Set before open(), as the fields exist only while the data set is open and are created from
    // these definitions.
    ds.defs[3].readOnly = true;
    ds.open();
    EXPECT_THROW(setName(ds, QStringLiteral("x")), EDatabaseError);
    ds.edit();
    EXPECT_THROW(ds.fieldByName(QStringLiteral("UPDATED"))->setText(QStringLiteral("2024-01-01")), EDatabaseError);
    // Text that does not convert raises EConvertError rather than EDatabaseError, so callers that
    // catch only the latter miss it.
    EXPECT_THROW(ds.fieldByName(QStringLiteral("ID"))->setText(QStringLiteral("x1")), EConvertError);
    // Three writes have been refused by now; none may leave the row modified, or a later move
    // would post an edit that changed nothing.
    EXPECT_FALSE(ds.modified());
    EXPECT_THROW(ds.fieldByName(QStringLiteral("nope")), EDatabaseError);
}

// ---- notifications ----

TEST(DataSetNotifications, ReachTheLinksInOrder)
{
    BoundDataSet bound(3);
    auto& [ds, src, link] = bound;
    // The data set is still closed, so the link hears that it is inactive, not silence.
    EXPECT_EQ(link.events, QStringList{"active 0"});  // binding tells the link
    link.events.clear();

    ds.open();
    // One row is held after opening, so one more is fetched, told as "fetched 1 1": starting at
    // index 1, one row.
    ds.ensureRows(2);
    ds.next();
    ds.edit();
    setName(ds, QStringLiteral("x"));
    ds.post();
    // Fetches the third row first, since an append has to stand after the real last row; the blank
    // row then appears at index 3.
    ds.append();
    ds.cancel();
    // The cancel has returned the cursor to index 1, so it is the second row that goes: "removing
    // 1 1". Two rows remain.
    ds.deleteRecord();
    ds.first();
    ds.insert();
    ds.fieldByName(QStringLiteral("ID"))->setText(QStringLiteral("9"));
    // The row was inserted at index 0 but belongs after the last of the two others, so it is told
    // as a move from 0 to 2 rather than as a removal and an insertion.
    ds.post();
    // No "update" comes before "active 0": closing drops pending work, so there is no input to ask
    // for.
    ds.close();
    // A row that appears, goes or moves is told before and after, with its place.
    EXPECT_EQ(link.events, (QStringList{
                               "active 1",
                               "fetched 1 1",
                               "update", "scrolled 1",
                               "editing",
                               "record NAME",
                               "update", "editing", "record *",
                               "update", "fetched 2 1", "inserting 3 1", "inserted 3 1", "editing",
                               "removing 3 1", "removed 3 1", "editing",
                               "update", "removing 1 1", "removed 1 1",
                               "update", "scrolled -1",
                               "update", "inserting 0 1", "inserted 0 1", "editing",
                               "record ID",
                               "update", "moving 0 2", "moved 0 2", "editing",
                               "active 0",
                           }));
}

// Deleting the last row held brings the cursor's next row first, so that the row's going is one
// announcement with the next row already in its place.
TEST(DataSetNotifications, DeletingTheLastRowHeldFetchesTheNextBeforeItGoes)
{
    BoundDataSet bound(3);
    auto& [ds, src, link] = bound;
    ds.open();
    link.events.clear();
    ds.deleteRecord();
    EXPECT_EQ(link.events, (QStringList{"update", "fetched 1 1", "removing 0 1", "removed 0 1"}));
    EXPECT_EQ(ds.currentRow(), 0);
    EXPECT_EQ(nameOf(ds), QStringLiteral("Row 2"));
    // BOF was set by opening and is cleared by the delete, even though the cursor again stands at
    // index 0.
    EXPECT_FALSE(ds.bof() || ds.eof());

    // When that fetch fails, the deleted row goes all the same, and the failure is reported.
    BoundDataSet failing(3);
    failing.ds.open();
    failing.link.events.clear();
    failing.ds.failFetch = QStringLiteral("fetch refused");
    // One row is held, so the fetch of its successor during the delete is the one that fails. The
    // connection is not lost, hence the data set stays open.
    failing.ds.failFetchAt = 1;
    EXPECT_THROW(failing.ds.deleteRecord(), EDatabaseError);
    EXPECT_EQ(failing.ds.sent, QStringList{QStringLiteral("delete 1")});
    EXPECT_TRUE(failing.ds.active());
    // Empty means that no row is held: the table still has two rows, but the fetch that would have
    // brought the next one failed.
    EXPECT_TRUE(failing.ds.isEmpty());
    EXPECT_EQ(failing.link.events, (QStringList{"update", "removing 0 1", "removed 0 1"}));
}

TEST(DataSetNotifications, HeldStillWhileControlsAreDisabled)
{
    BoundDataSet bound(3);
    auto& [ds, src, link] = bound;
    ds.open();
    link.events.clear();
    ds.disableControls();
    // The calls are counted, so the first enableControls() below releases nothing and only the
    // second one does.
    ds.disableControls();
    ds.next();
    ds.next();
    ds.enableControls();
    EXPECT_EQ(link.events, (QStringList{"update", "update"}));  // requests for input still go out
    ds.enableControls();
    // Two moves are summed up in one "changed", sent when the count returns to zero; links have to
    // re-read everything on it, since the single scrolls are not told afterwards.
    EXPECT_EQ(link.events, (QStringList{"update", "update", "changed"}));
}

TEST(DataSetNotifications, FailedRefreshTellsTheLinksTheTableClosed)
{
    BoundDataSet bound(3);
    auto& [ds, src, link] = bound;
    ds.open();
    link.events.clear();
    // The refresh closes the table and opens it again, and the second half fails. The links must
    // then hear "active 0", or they would go on showing rows that are gone.
    ds.failOpen = QStringLiteral("no table");
    EXPECT_THROW(ds.refresh(), EDatabaseError);
    EXPECT_EQ(link.events, (QStringList{"update", "active 0"}));
    EXPECT_FALSE(link.active());
}

TEST(DataSource, BindingAndDestruction)
{
    // The data set and the source are held by pointer so that the test can destroy them one at a
    // time while the links still exist.
    auto ds = std::make_unique<MemoryDataSet>();
    ds->fillSample(1);
    auto src = std::make_unique<TDataSource>(nullptr);
    RecordingLink a, b;
    a.setDataSource(src.get());
    b.setDataSource(src.get());
    src->setDataSet(ds.get());
    ds->open();
    EXPECT_TRUE(a.active());
    EXPECT_EQ(a.dataSet(), ds.get());

    // Disabling the data source makes its links inactive and silent.
    src->setEnabled(false);
    EXPECT_FALSE(a.active());
    a.events.clear();
    ds->next();
    EXPECT_TRUE(a.events.isEmpty());
    src->setEnabled(true);

    // Rebinding a link tells it.
    TDataSource other(nullptr);
    b.events.clear();
    // `other` is declared after the links and so is destroyed before them; its destructor unbinds
    // `b`, which leaves no link with a dangling source.
    b.setDataSource(&other);
    // The new source has no data set, so the link goes from active to inactive by the rebinding
    // alone.
    EXPECT_EQ(b.events, QStringList{"active 0"});
    EXPECT_EQ(src->links().size(), 1u);

    // A destroyed data set leaves its data sources without one.
    a.events.clear();
    ds.reset();
    EXPECT_EQ(src->dataSet(), nullptr);
    // An ASSERT, because last() on an empty list is not allowed.
    ASSERT_FALSE(a.events.isEmpty());
    EXPECT_EQ(a.events.last(), QStringLiteral("active 0"));
    EXPECT_FALSE(a.active());

    // A destroyed data source unbinds its links.
    a.events.clear();
    src.reset();
    EXPECT_EQ(a.dataSource(), nullptr);
    // The link was already inactive since its data set went, yet it is told once more when its
    // source goes.
    EXPECT_EQ(a.events, QStringList{"active 0"});
}

// A module description binds "DataSource1.DataSet = IBTable1" through the published property, and
// creates the data source by its class name.
TEST(DataSource, PublishedDataSetPropertyAndRegisteredClass)
{
    // Has to come before the lookup, which finds only classes that have been registered.
    registerDbClasses();
    const ComponentFactory factory = findComponentClass(QStringLiteral("TDataSource"));
    ASSERT_TRUE(factory);
    // Created without an owner, so the test takes ownership of the component itself.
    std::unique_ptr<TComponent> component(factory(nullptr));
    auto* src = dynamic_cast<TDataSource*>(component.get());
    ASSERT_NE(src, nullptr);
    MemoryDataSet ds;
    // Qt returns true only for a declared property; a misspelt name would become a dynamic
    // property and return false. The value travels as a plain QObject pointer, so the property has
    // to find the data set behind it.
    ASSERT_TRUE(src->setProperty("DataSet", QVariant::fromValue<QObject*>(&ds)));
    EXPECT_EQ(src->dataSet(), &ds);
    EXPECT_EQ(src->property("DataSet").value<QObject*>(), &ds);
    EXPECT_TRUE(src->property("AutoEdit").toBool());
    // `ds` is declared after the component and is destroyed first, so the binding is undone while
    // both still exist.
    src->setDataSet(nullptr);
}
