// The navigator and the grid over a real COUNTRY table in an embedded temporary database: what the
// user does in the controls reaches the database (seen after the disconnect commits it).
#include "ControlsFixture.h"
#include "DrawnText.h"
#include "dbctrls/GridActions.h"
#include "ib/IbTestModule.h"
#include "support/EnvSetting.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using Button = TDBNavigator::Button;

namespace {
constexpr int COUNTRY = 0, CURRENCY = 1;

// Gives each test a fresh COUNTRY table, a module with its table still closed, and a window bound
// to that table. Tests open it with button1Click(), which works as a toggle: the next call closes
// the table again. The member db also serves as a second view of the data, since its queries do
// not see what the module has not committed.
struct FirebirdControls : ::testing::Test {
    fbtest::TempDatabase db{fbtest::Location::Embedded, fbtest::countryTableSql()};
    std::unique_ptr<IbModule> module;
    std::unique_ptr<ControlsWindow> w;

    void SetUp() override
    {
        module = std::make_unique<IbModule>(db);
        w = std::make_unique<ControlsWindow>(module->table.get());
    }
    void TearDown() override
    {
        // The window's data source refers to the module's table, so the window goes first; db, a
        // member, outlives both.
        w.reset();
        module.reset();
    }
    TIBTable& table() { return *module->table; }
    // Closes and disconnects (which commits), then reads the table through a connection of its own.
    QStringList committedCountries()
    {
        // The button toggles, so pressing it on a closed table would open it instead.
        if (table().active())
            module->button1Click();
        QStringList out;
        for (const QStringList& row : db.query(QStringLiteral("select country from country order by country")))
            out << row.value(0);
        return out;
    }
    QString currencyOf(const QString& country)
    {
        // For a country that has no committed row the result compares equal to an empty string.
        return db.scalar(QStringLiteral("select currency from country where country = ?"), {country});
    }
};
} // namespace

// Follows the ten flags through one life of the table: closed, opened, last row, past it, editing,
// closed, read-only and empty. The digits stand in the order of the Button enum, so a change of
// state can be read off by position: going into editing turns the seventh off and the eighth and
// ninth on.
TEST_F(FirebirdControls, NavigatorFlagsOverTheTable)
{
    EXPECT_EQ(w->navigatorFlags(), QLatin1String("0000000000"));
    module->button1Click();
    EXPECT_EQ(w->navigatorFlags(), QLatin1String("0011111001")) << "just opened";
    EXPECT_EQ(w->rowMark(0), QLatin1String("Current"));
    // Starts at 1 because the table opens on its first row: one press fewer than there are rows
    // reaches the last, where recNo(), counted from 1, equals the row count.
    for (int i = 1; i < fbtest::countryRowCount; ++i)
        w->press(Button::Next);
    EXPECT_EQ(table().recNo(), fbtest::countryRowCount);
    EXPECT_EQ(w->navigatorFlags(), QLatin1String("1111111001")) << "on the last row";
    // Reaching the last row leaves the third and fourth flags on; only a further press, which
    // finds no row, turns them off.
    w->press(Button::Next);
    EXPECT_EQ(w->navigatorFlags(), QLatin1String("1100111001")) << "one step past it";
    w->press(Button::Edit);
    EXPECT_EQ(w->navigatorFlags(), QLatin1String("1100110111")) << "editing";
    w->press(Button::Cancel);
    module->button1Click();
    EXPECT_EQ(w->navigatorFlags(), QLatin1String("0000000000")) << "closed";

    // Changed while the table is closed; it shows in the flags after the next opening, when only
    // the third and fourth remain.
    table().setReadOnly(true);
    module->button1Click();
    EXPECT_EQ(w->navigatorFlags(), QLatin1String("0011000000")) << "read-only";
    module->button1Click();

    table().setReadOnly(false);
    // Runs through the fixture's own connection while the table is closed, so the next opening
    // finds no rows.
    db.execute(QStringLiteral("delete from country"));
    module->button1Click();
    EXPECT_EQ(w->navigatorFlags(), QLatin1String("0000101001")) << "empty, modifiable";
    // With no row to edit, Edit starts a new one, hence the Insert state.
    w->press(Button::Edit);
    EXPECT_EQ(table().state(), DataSetState::Insert);
    EXPECT_EQ(w->rowMark(0), QLatin1String("Inserting"));
    EXPECT_TRUE(w->errors.isEmpty()) << w->errors.join('\n').toStdString();
}

// Makes one change of each kind, an update, an insert and a delete, through the controls, and
// looks at the database only at the end, after a single commit.
TEST_F(FirebirdControls, EditingInTheGridReachesTheDatabase)
{
    module->button1Click();
    // Change the currency of the first row, then click another row: posted before the move.
    const QString first = w->cellText(0, COUNTRY);
    w->clickCell(0, CURRENCY);
    w->type(QStringLiteral("Greenback"));
    // Leaving the row is what posts the edit: the state is back to Browse without any press of
    // Post.
    w->clickCell(2, COUNTRY);
    EXPECT_EQ(table().state(), DataSetState::Browse);
    EXPECT_EQ(table().currentRow(), 2);
    // Down from the last row appends; typed values are posted by the navigator.
    w->key(Qt::Key_End, Qt::ControlModifier);
    w->key(Qt::Key_Down);
    // View rows count from 0, so the index countryRowCount is the row just after the last existing
    // one.
    EXPECT_EQ(w->rowMark(fbtest::countryRowCount), QLatin1String("Inserting"));
    w->type(QStringLiteral("Atlantis"));
    w->key(Qt::Key_Tab);
    w->type(QStringLiteral("Shell"));
    w->press(Button::Post);
    EXPECT_EQ(table().state(), DataSetState::Browse);
    // Delete the third row, confirmed.
    table().first();
    table().moveBy(2);
    // Kept before the deletion, as the row can no longer be asked for its name afterwards.
    const QString doomed = table().fieldByName(QStringLiteral("COUNTRY"))->displayText();
    // Must be set up before the press, because the confirmation box comes up while the click is
    // being handled and has to be answered there.
    auto box = answerNextBox([](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); });
    w->press(Button::Delete);
    EXPECT_TRUE(box->seen);
    EXPECT_TRUE(w->errors.isEmpty()) << w->errors.join('\n').toStdString();

    const QStringList countries = committedCountries();
    EXPECT_TRUE(countries.contains(QLatin1String("Atlantis")));
    EXPECT_FALSE(countries.contains(doomed));
    // One row added and one deleted leave the count as it was.
    EXPECT_EQ(countries.size(), fbtest::countryRowCount);
    EXPECT_EQ(currencyOf(first), QLatin1String("Greenback"));
    EXPECT_EQ(currencyOf(QStringLiteral("Atlantis")), QLatin1String("Shell"));
}

TEST_F(FirebirdControls, ARefusedPostIsShownAndTheNewRowKept)
{
    module->button1Click();
    w->key(Qt::Key_Insert);
    w->type(QStringLiteral("USA"));  // the primary key exists already
    w->key(Qt::Key_Tab);
    w->type(QStringLiteral("Dollar"));
    w->press(Button::Post);
    // An assertion and not an expectation, because the next line reads the first element.
    ASSERT_EQ(w->errors.size(), 1);
    EXPECT_TRUE(w->errors[0].contains(QLatin1String("PRIMARY"), Qt::CaseInsensitive)) << w->errors[0].toStdString();
    // The refusal must not cost the user the typed row: the data set stays in Insert with both
    // values, so correcting the key is enough.
    EXPECT_EQ(table().state(), DataSetState::Insert);
    EXPECT_EQ(table().fieldByName(QStringLiteral("CURRENCY"))->displayText(), QLatin1String("Dollar"));
    // Corrected, the same row posts.
    w->key(Qt::Key_Tab, Qt::ShiftModifier);
    w->type(QStringLiteral("Utopia"));
    w->press(Button::Post);
    // Still the one message from the first attempt, so the second post added none.
    EXPECT_EQ(w->errors.size(), 1);
    EXPECT_EQ(table().state(), DataSetState::Browse);
    EXPECT_EQ(currencyOf(QStringLiteral("Utopia")), QString());  // not committed yet
    // Called only because it closes the table and so commits; the list it returns is not needed.
    committedCountries();
    EXPECT_EQ(currencyOf(QStringLiteral("Utopia")), QLatin1String("Dollar"));
}

TEST_F(FirebirdControls, TextTooLongForTheColumnIsCutAtTheFieldSize)
{
    module->button1Click();
    const QString first = w->cellText(0, COUNTRY);
    w->clickCell(0, CURRENCY);
    w->key(Qt::Key_F2);
    // Sixteen letters for a column of ten: A to J are taken and K to P refused, which makes the
    // six beeps below. The result begins with A, so typing replaced the old value and was not
    // added to it.
    w->type(QStringLiteral("ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(w->grid()->cellEditor()->text(), QLatin1String("ABCDEFGHIJ"));
    EXPECT_EQ(w->beeps, 6) << "each character past the room";
    w->key(Qt::Key_Return);
    w->press(Button::Post);
    EXPECT_TRUE(w->errors.isEmpty()) << w->errors.join('\n').toStdString();
    committedCountries();
    EXPECT_EQ(currencyOf(first), QLatin1String("ABCDEFGHIJ"));
}

// The extremes of the column types, as the server describes and returns them, are drawn whole in
// their default columns; a null memo or blob looks unlike a filled one, and a null of any other
// kind shows "(NULL)" (its text in the model stays empty).
TEST(FirebirdGrid, ExtremeValuesAreDrawnWhole)
{
    // The smallest values are written as a subtraction because their digits without the sign would
    // already exceed the type: bigint ends at 9223372036854775807. The numerics are the same
    // limits with the decimal point moved: 922337203685477.5807 is that number at scale 4, and
    // -21474836.48 is -2147483648, the 32-bit minimum, at scale 2.
    fbtest::TempDatabase db{fbtest::Location::Embedded, QStringLiteral(
        "create table extremes (si smallint, bi bigint, n18 numeric(18,4), n9 numeric(9,2), d date, t time,"
        " ts timestamp, v8 varchar(8), memo blob sub_type 1, bl blob, b boolean, dbl double precision);\n"
        "insert into extremes values (-32768, -9223372036854775807 - 1, 922337203685477.5807, -1234567.89,"
        " '2024-02-29', '13:45:12', '2024-02-29 23:59:59.9999', 'abcdefgh', 'text', x'01', false,"
        " -1.7976931348623157e308);\n"
        "insert into extremes values (32767, 9223372036854775807, -922337203685477.5807 - 0.0001, -21474836.48,"
        " '9999-12-31', '23:59:59.9999', '0001-01-01 00:00:00', 'WWWWWWWW', null, null, true, null);\n")};
    // A null QString means that no fixed text is expected and the drawn text is compared with the
    // model's own, as for the double in the first row. Capitals tell a filled memo or blob from a
    // null one.
    const QStringList expected[] = {
        {"-32768", "-9223372036854775808", "922337203685477.5807", "-1234567.89", "2024-02-29", "13:45:12",
         "2024-02-29 23:59:59.9999", "abcdefgh", "(MEMO)", "(BLOB)", "False", QString()},
        {"32767", "9223372036854775807", "-922337203685477.5808", "-21474836.48", "9999-12-31", "23:59:59.9999",
         "0001-01-01 00:00:00", "WWWWWWWW", "(memo)", "(blob)", "True", "(NULL)"},
    };
    IbModule module(db, QStringLiteral("EXTREMES"));
    ControlsWindow w(module.table.get());
    module.button1Click();
    TDBGrid* grid = w.grid();
    // Guards the loops below, which index the expected texts and the columns up to 12.
    ASSERT_EQ(grid->model()->columnCount(), 12);
    // Wide enough to show every column at once.
    const int wide = grid->horizontalHeader()->length() + grid->verticalHeader()->width() + 8;
    // The window has no layout, so window and grid are resized separately; the 2 extra pixels keep
    // the margin of 1 on each side of the grid.
    w.window()->resize(wide + 2, w.window()->height());
    grid->resize(wide, grid->height());
    // Rendered once, after the resize, so that the recorded positions agree with the visualRect of
    // each cell.
    const std::vector<DrawnText> texts = drawnTexts(grid->viewport());
    for (int row = 0; row < 2; ++row) {
        for (int c = 0; c < 12; ++c) {
            const QModelIndex index = grid->model()->index(row, c);
            const QString label = grid->columnField(c)->fieldName() + QLatin1Char(' ') + QString::number(row);
            const QString want = expected[row][c].isNull() ? w.cellText(row, c) : expected[row][c];
            // "(NULL)" exists only in the drawing; the model gives an empty text for such a cell.
            EXPECT_EQ(w.cellText(row, c), want == QLatin1String("(NULL)") ? QString() : want) << label.toStdString();
            const DrawnText drawn = drawnTextIn(texts, grid->visualRect(index));
            EXPECT_EQ(drawn.text, want) << label.toStdString();
            if (!want.isEmpty()) {
                // Drawing outside the cell would mean that the default column is too narrow for
                // the value. An empty text has no rectangle to check.
                EXPECT_TRUE(QRectF(grid->visualRect(index)).contains(drawn.rect)) << label.toStdString();
            }
        }
    }
    EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join('\n').toStdString();
}

// A deployment that logs in, through ISC_USER, as a user granted only SELECT on COUNTRY: the table
// opens and is browsed; typing into a cell, Insert and Ctrl+Delete (confirmed) each bring the
// system's own message for the statement the server refused, and nothing changes.
TEST(FirebirdSelectOnlyUser, BrowsesAndIsToldWhatItCannotDo)
{
    if (!fbtest::serverAvailable())
        GTEST_SKIP() << "no loopback Firebird server";
    // Privileges of PUBLIC would apply to the new user as well, so they are revoked and the single
    // grant below is all that counts.
    fbtest::TempDatabase db(fbtest::Location::Server, fbtest::countryTableSql() + "revoke all on country from public;\n");
    fbtest::ServerUser user(db);
    db.execute(QStringLiteral("grant select on country to %1").arg(user.name()));
    // Has to be set before the module is made. The module is given a different user name together
    // with this user's password, so the login relies on the name from the environment.
    EnvSetting env("ISC_USER", user.name().toUtf8());
    IbModule module(db.name(), QStringLiteral("SYSDBA"), user.password(), QStringLiteral("COUNTRY"));
    ControlsWindow w(module.table.get());
    module.button1Click();
    ASSERT_TRUE(w.errors.isEmpty()) << w.errors.join('\n').toStdString();
    ASSERT_TRUE(module.table->active());
    w.key(Qt::Key_End, Qt::ControlModifier);
    // Going to the end brings in every row, which shows that SELECT alone is enough for browsing.
    EXPECT_EQ(module.table->recNo(), fbtest::countryRowCount);
    w.key(Qt::Key_Home, Qt::ControlModifier);
    const QString first = w.cellText(0, COUNTRY);
    struct Case {
        const char* name;
        std::function<void()> action;
        QString message;
    };
    const std::vector<Case> cases = {
        {"typing", [&] { w.type(QStringLiteral("X")); }, "Cannot update. (No update query)"},
        {"Insert", [&] { w.key(Qt::Key_Insert); }, "Cannot insert into dataset. (No insert query)"},
        {"Ctrl+Delete",
         [&] {
             // The confirmation comes first and the server's refusal only after it, so the box has
             // to be answered for the message to appear.
             auto box = answerNextBox([](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); });
             w.key(Qt::Key_Delete, Qt::ControlModifier);
             EXPECT_TRUE(box->seen);
         },
         "Cannot delete from dataset. (No delete query)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the comparison proves exactly one message per action.
        w.errors.clear();
        c.action();
        EXPECT_EQ(w.errors, QStringList{c.message});
        // These also make the cases independent: each leaves the table browsing, the cell
        // unchanged and no typed text waiting for the next one.
        EXPECT_EQ(module.table->state(), DataSetState::Browse);
        EXPECT_EQ(w.cellText(0, COUNTRY), first);
        EXPECT_FALSE(w.grid()->hasPendingText());
    }
    module.button1Click();
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from country")), QString::number(fbtest::countryRowCount));
}

// Unlike the user without privileges, who gets a message per attempt, a view known to be
// unchangeable raises no errors at all; the explanation is found in the description and the menu
// instead.
TEST(FirebirdReadOnlyView, KeysStaySilentAndTheGridSaysWhy)
{
    // A view the server cannot change: typing, Insert and Ctrl+Delete do nothing and show no box,
    // and the reason is the grid's accessible description while it is open (none over a table
    // that can be changed, none when closed).
    fbtest::TempDatabase db(fbtest::Location::Embedded,
                            fbtest::countryTableSql()
                                + "create view v_distinct (country, currency) as select distinct country, currency from country;\n");
    IbModule module(db, QStringLiteral("V_DISTINCT"));
    ControlsWindow w(module.table.get());
    // Asks afresh on every call, since the text changes as the table opens and closes. The
    // fallback text makes a missing interface fail the comparisons instead of crashing the test.
    auto description = [&] {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w.grid());
        return a ? a->text(QAccessible::Description) : QStringLiteral("(no accessible interface)");
    };
    EXPECT_EQ(description(), QString());
    module.button1Click();
    ASSERT_TRUE(module.table->active());
    EXPECT_TRUE(description().contains(QStringLiteral("cannot update read-only view V_DISTINCT"))) << description().toStdString();
    const QString first = w.cellText(0, COUNTRY);
    w.type(QStringLiteral("X"));
    w.key(Qt::Key_Insert);
    w.key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(w.errors, QStringList());
    EXPECT_EQ(module.table->state(), DataSetState::Browse);
    EXPECT_EQ(w.cellText(0, COUNTRY), first);
    // The context menu says it at its head, disabled, and offers nothing that changes a row.
    GridActions* actions = w.grid()->findChild<GridActions*>();
    ASSERT_NE(actions, nullptr);
    // Brings the enabled states up to date before they are checked below.
    actions->updateEnabled();
    {
        // The caller owns the menu that makeMenu() returns; this block ends its life before the
        // table is closed.
        const std::unique_ptr<QMenu> menu(actions->makeMenu());
        ASSERT_FALSE(menu->actions().isEmpty());
        QAction* head = menu->actions().first();
        EXPECT_TRUE(head->text().startsWith(QStringLiteral("Read-only: "))) << head->text().toStdString();
        EXPECT_TRUE(head->text().contains(QStringLiteral("cannot update read-only view V_DISTINCT"))) << head->text().toStdString();
        EXPECT_FALSE(head->isEnabled());
        EXPECT_FALSE(actions->pasteAction()->isEnabled());
        EXPECT_FALSE(actions->setNullAction()->isEnabled());
        // Copying changes nothing, so it stays available while pasting and setting NULL do not.
        EXPECT_TRUE(actions->copyCellAction()->isEnabled());
    }
    module.button1Click();
    EXPECT_EQ(description(), QString());

    // The counterpart over the plain COUNTRY table in the same database: neither the description
    // nor the menu may mention read-only there.
    IbModule country(db);
    ControlsWindow other(country.table.get());
    country.button1Click();
    ASSERT_TRUE(country.table->active());
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(other.grid());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Description), QString());
    // A table that can be changed has no such line.
    const std::unique_ptr<QMenu> menu(other.grid()->findChild<GridActions*>()->makeMenu());
    for (QAction* item : menu->actions())
        EXPECT_FALSE(item->text().startsWith(QStringLiteral("Read-only"))) << item->text().toStdString();
}
