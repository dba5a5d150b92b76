// Sort, filter and find done by the server on a real table: the order with the key after the sort
// column, the filter's conditions with NULLs and literal text, the find among the rows fetched and
// then among the rest, the lazy fetch kept, and the current row after each.
#include "IbTestModule.h"

#include <gtest/gtest.h>

using namespace fbtest;

namespace {

// Quoted names with blanks and mixed case; text holding a quote, "%" and "_"; NULLs and an empty
// text; equal values for the key to order.
const char* const oddTableSql =
    "create table \"Odd Name\" (\"Key\" integer not null primary key, \"Text\" varchar(20), \"N\" integer);\n"
    "insert into \"Odd Name\" values (1, 'Alpha', 5);\n"
    "insert into \"Odd Name\" values (2, '50%_off', 3);\n"
    "insert into \"Odd Name\" values (3, '50x_off', null);\n"
    "insert into \"Odd Name\" values (4, 'it''s', 3);\n"
    "insert into \"Odd Name\" values (5, null, 7);\n"
    "insert into \"Odd Name\" values (6, 'ALPHABET', 1);\n"
    "insert into \"Odd Name\" values (7, '', 3);\n"
    "insert into \"Odd Name\" values (8, '50%xoff', 9);\n";

constexpr int keyCol = 0, textCol = 1, nCol = 2;

QString bigTableSql(int rows)
{
    return QStringLiteral("create table big (id integer not null primary key, name varchar(30), grp integer);\n"
                          "execute block as declare i int = 0; begin while (i < %1) do begin "
                          "insert into big values (:i, 'row ' || :i, mod(:i, 7)); i = i + 1; end end")
        .arg(rows);
}

// Every row's key, fetching them all.
QStringList keys(IbModule& m)
{
    return m.column(keyCol);
}

QString currentKey(IbModule& m)
{
    return m.table->currentValue(keyCol).toString();
}

RowShape sortedBy(int column, bool descending = false)
{
    RowShape s;
    s.sortColumn = column;
    s.descending = descending;
    return s;
}

RowShape filteredBy(std::vector<FilterCondition> conditions)
{
    RowShape s;
    s.filter = std::move(conditions);
    return s;
}

}  // namespace

TEST(IBShape, SortsByAColumnThenTheKeyWithNullsAndBackToTheTablesOrder)
{
    TempDatabase db(Location::Embedded, oddTableSql);
    IbModule m(db, "Odd Name");
    m.button1Click();
    const QString plain = m.table->statementText(TIBTable::Stmt::Select);

    m.table->setRowShape(sortedBy(nCol), 10);
    EXPECT_TRUE(m.table->statementText(TIBTable::Stmt::Select).endsWith("order by \"N\", \"Key\""));
    // NULL first ascending, equal values in key order.
    EXPECT_EQ(keys(m), (QStringList{"3", "6", "2", "4", "7", "1", "5", "8"}));

    m.table->setRowShape(sortedBy(nCol, true), 10);
    EXPECT_TRUE(m.table->statementText(TIBTable::Stmt::Select).endsWith("order by \"N\" desc, \"Key\" desc"));
    EXPECT_EQ(keys(m), (QStringList{"8", "5", "1", "7", "4", "2", "6", "3"}));

    m.table->setRowShape(sortedBy(textCol), 10);
    EXPECT_EQ(keys(m), (QStringList{"5", "7", "2", "8", "3", "6", "1", "4"}));

    m.table->setRowShape(RowShape{}, 10);
    EXPECT_EQ(m.table->statementText(TIBTable::Stmt::Select), plain);
    EXPECT_EQ(keys(m), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8"}));

    // Kept by a refresh, gone with the closing.
    m.table->setRowShape(sortedBy(nCol, true), 10);
    m.table->refresh();
    EXPECT_EQ(m.table->rowShape(), sortedBy(nCol, true));
    m.table->close();
    m.table->open();
    EXPECT_FALSE(m.table->rowShape().sorted());
    EXPECT_EQ(m.table->statementText(TIBTable::Stmt::Select), plain);
}

TEST(IBShape, SortedOpenFetchesAScreenfulAndKeepsTheCurrentRowOnlyWhenItIsAmongIt)
{
    TempDatabase db(Location::Embedded, bigTableSql(5000));
    IbModule m(db, "BIG");
    m.button1Click();
    m.table->moveBy(3);  // id 3, grp 3
    ASSERT_EQ(currentKey(m), "3");
    // Descending by grp, then id: the grp-6 rows come first (4997, 4990, ...); id 3 is far away.
    m.table->setRowShape(sortedBy(2, true), 20);
    EXPECT_LE(m.table->recordCount(), 20);
    EXPECT_FALSE(m.table->isSequenced());
    EXPECT_EQ(currentKey(m), "4997");
    EXPECT_EQ(m.table->recNo(), 1);
    EXPECT_TRUE(m.table->bof());

    // The second of the grp-6 rows: still within a screenful, it stays current.
    m.table->moveBy(1);
    ASSERT_EQ(currentKey(m), "4990");
    m.table->setRowShape(sortedBy(2, true), 20);  // the same shape: nothing happens
    RowShape byName = sortedBy(1);                // "row 0", "row 1", "row 10", "row 100", ...
    m.table->setRowShape(byName, 20);
    EXPECT_EQ(currentKey(m), "0");  // "row 4990" comes after thousands of other names
    EXPECT_LE(m.table->recordCount(), 20);
    m.table->setRowShape(sortedBy(0, true), 20);  // by the key alone, descending
    EXPECT_TRUE(m.table->statementText(TIBTable::Stmt::Select).endsWith("order by \"ID\" desc"));
    EXPECT_EQ(currentKey(m), "4999");
    m.table->moveBy(2);
    m.table->setRowShape(sortedBy(1, true), 20);  // "row 999" first, "row 998", "row 997"
    EXPECT_EQ(currentKey(m), "999");
    m.table->moveBy(2);
    ASSERT_EQ(currentKey(m), "997");
    RowShape sameOrderFiltered = filteredBy({{2, FilterOp::Null, true, {}}});
    sameOrderFiltered.sortColumn = 1;
    sameOrderFiltered.descending = true;
    m.table->setRowShape(sameOrderFiltered, 20);
    EXPECT_EQ(currentKey(m), "997");
    EXPECT_EQ(m.table->recNo(), 3);
}

TEST(IBShape, FilterConditionsWithNullsAndLiteralText)
{
    TempDatabase db(Location::Embedded, oddTableSql);
    IbModule m(db, "Odd Name");
    m.button1Click();
    struct Case {
        std::vector<FilterCondition> filter;
        QStringList keys;
    } cases[] = {
        // CONTAINING: without regard to case; a quote, "%" and "_" are themselves.
        {{{textCol, FilterOp::Contains, false, "alpha"}}, {"1", "6"}},
        {{{textCol, FilterOp::Contains, false, "%_"}}, {"2"}},
        {{{textCol, FilterOp::Contains, false, "x_"}}, {"3"}},
        {{{textCol, FilterOp::Contains, false, "'"}}, {"4"}},
        {{{textCol, FilterOp::Contains, false, "a text much longer than twenty"}}, {}},
        // Not containing keeps the rows that hold nothing.
        {{{textCol, FilterOp::Contains, true, "50"}}, {"1", "4", "5", "6", "7"}},
        {{{textCol, FilterOp::Equals, false, "50%_off"}}, {"2"}},
        {{{textCol, FilterOp::Equals, true, "50%_off"}}, {"1", "3", "4", "5", "6", "7", "8"}},
        {{{nCol, FilterOp::Equals, false, 3}}, {"2", "4", "7"}},
        {{{nCol, FilterOp::Less, false, 3}}, {"6"}},
        {{{nCol, FilterOp::Greater, false, 5}}, {"5", "8"}},
        {{{nCol, FilterOp::Greater, true, 5}}, {"1", "2", "3", "4", "6", "7"}},
        {{{nCol, FilterOp::Contains, false, "7"}}, {"5"}},
        {{{textCol, FilterOp::Empty, false, {}}}, {"5", "7"}},
        {{{textCol, FilterOp::Empty, true, {}}}, {"1", "2", "3", "4", "6", "8"}},
        {{{textCol, FilterOp::Null, false, {}}}, {"5"}},
        {{{nCol, FilterOp::Null, true, {}}}, {"1", "2", "4", "5", "6", "7", "8"}},
        // Conditions on two columns hold together.
        {{{textCol, FilterOp::Contains, false, "50"}, {nCol, FilterOp::Null, true, {}}}, {"2", "8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(m.table->statementText(TIBTable::Stmt::Select).toStdString());
        m.table->setRowShape(filteredBy(c.filter), 10);
        const QString text = m.table->statementText(TIBTable::Stmt::Select);
        EXPECT_EQ(keys(m), c.keys) << text.toStdString();
        // The values are markers, never text.
        for (const FilterCondition& f : c.filter)
            if (f.value.typeId() == QMetaType::QString)
                EXPECT_FALSE(text.contains(f.value.toString())) << text.toStdString();
    }
    // Filtered and sorted at once.
    RowShape both = filteredBy({{nCol, FilterOp::Null, true, {}}});
    both.sortColumn = nCol;
    both.descending = true;
    m.table->setRowShape(both, 10);
    EXPECT_EQ(keys(m), (QStringList{"8", "5", "1", "7", "4", "2", "6"}));
}

TEST(IBShape, RefusedFilterReopensTheShapeBefore)
{
    TempDatabase db(Location::Embedded, oddTableSql);
    IbModule m(db, "Odd Name");
    m.button1Click();
    m.table->setRowShape(sortedBy(nCol), 10);
    m.table->moveBy(2);
    const QString before = currentKey(m);
    // Text the server cannot take as an integer.
    const QString error = errorOf([&] { m.table->setRowShape(filteredBy({{nCol, FilterOp::Less, false, "abc"}}), 10); });
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(m.table->active());
    EXPECT_EQ(m.table->rowShape(), sortedBy(nCol));
    EXPECT_EQ(currentKey(m), before);
}

TEST(IBShape, PostedRowTheFilterWouldExcludeStaysUntilRefreshed)
{
    TempDatabase db(Location::Embedded, oddTableSql);
    IbModule m(db, "Odd Name");
    m.button1Click();
    m.table->setRowShape(filteredBy({{textCol, FilterOp::Contains, false, "alpha"}}), 10);
    ASSERT_EQ(keys(m), (QStringList{"1", "6"}));
    m.table->edit();
    m.table->fieldByName("Text")->setText("Omega");
    m.table->post();
    m.table->append();
    m.table->fieldByName("Key")->setText("9");
    m.table->fieldByName("Text")->setText("Gamma");
    m.table->post();
    EXPECT_EQ(keys(m), (QStringList{"1", "6", "9"}));
    EXPECT_EQ(m.column(textCol), (QStringList{"Omega", "ALPHABET", "Gamma"}));
    m.table->refresh();
    EXPECT_EQ(keys(m), (QStringList{"6"}));
}

TEST(IBShape, FindLooksThroughFetchedRowsThenAsksTheServerForTheRest)
{
    TempDatabase db(Location::Embedded, bigTableSql(3000) + ";\nupdate big set name = 'It''s 50%_off' where id = 2999;\n"
                                                           "update big set name = 'Its 50x_off' where id = 1500");
    IbModule m(db, "BIG");
    m.button1Click();
    m.table->ensureRows(20);
    auto find = [&](const QString& text, int column = -1, bool backward = false) {
        return m.table->find(FindRequest{text, column, backward});
    };
    // Among the rows fetched, without regard to case.
    EXPECT_EQ(find("ROW 1"), FindResult::Found);
    EXPECT_EQ(currentKey(m), "1");
    EXPECT_EQ(find("row 1"), FindResult::Found);
    EXPECT_EQ(currentKey(m), "10");
    // Beyond them: the server names the row, and the fetch stops there.
    EXPECT_EQ(find("'S 50%_"), FindResult::Found);
    EXPECT_EQ(currentKey(m), "2999");
    EXPECT_EQ(m.table->recordCount(), 3000);
    m.table->first();
    EXPECT_EQ(find("50%_"), FindResult::Found);  // the percent sign and underscore are literal
    EXPECT_EQ(currentKey(m), "2999");
    m.table->close();
    m.table->open();
    // In one column: the numbers of ID are looked at as text.
    EXPECT_EQ(find("1234", 0), FindResult::Found);
    EXPECT_EQ(currentKey(m), "1234");
    EXPECT_LT(m.table->recordCount(), 1300);
    EXPECT_EQ(find("row 12", 0), FindResult::NotFound);
    EXPECT_EQ(currentKey(m), "1234");
    // Backward: among the rows before the current one.
    EXPECT_EQ(find("row 123", 1, true), FindResult::Found);
    EXPECT_EQ(currentKey(m), "1233");
    EXPECT_EQ(find("no such text"), FindResult::NotFound);
    EXPECT_EQ(currentKey(m), "1233");
    EXPECT_FALSE(m.table->isSequenced());
}

TEST(IBShape, FindInASortedFilteredTableFollowsItsOrder)
{
    TempDatabase db(Location::Embedded, bigTableSql(2000));
    IbModule m(db, "BIG");
    m.button1Click();
    RowShape shape = filteredBy({{2, FilterOp::Equals, false, 3}});  // ids 3, 10, 17, ...
    shape.sortColumn = 1;  // by name: "row 10", "row 1004", ...
    shape.descending = true;
    m.table->setRowShape(shape, 5);
    EXPECT_EQ(currentKey(m), "997");  // "row 997" is the greatest name with grp 3
    EXPECT_EQ(m.table->find(FindRequest{"row 10", 1, false}), FindResult::Found);
    EXPECT_EQ(currentKey(m), "1095");  // the next of grp 3 holding "row 10", descending
    EXPECT_EQ(m.table->find(FindRequest{"row 10", 1, false}), FindResult::Found);
    EXPECT_EQ(currentKey(m), "1088");
    // "row 4..." comes before "row 10..." descending: not ahead.
    EXPECT_EQ(m.table->find(FindRequest{"row 4", 1, false}), FindResult::NotFound);
    EXPECT_EQ(currentKey(m), "1088");
    EXPECT_EQ(m.table->find(FindRequest{"row 1", 1, false}), FindResult::Found);
    EXPECT_EQ(currentKey(m), "1081");
    EXPECT_EQ(m.table->find(FindRequest{"row 11", 1, false}), FindResult::NotFound);
    EXPECT_EQ(m.table->find(FindRequest{"row 11", 1, true}), FindResult::Found);
    EXPECT_EQ(currentKey(m), "1102");
}

TEST(IBShape, FindWithNullsInTheSortColumnAndInTheTablesNaturalOrder)
{
    TempDatabase db(Location::Embedded, QString(oddTableSql) + "create table loose (v varchar(10));\n"
                                                               "insert into loose values ('b');\n"
                                                               "insert into loose values (null);\n"
                                                               "insert into loose values ('a%_');\n");
    IbModule m(db, "Odd Name");
    m.button1Click();
    // Ascending by N, NULL first: the server search starts after a row whose value is NULL.
    m.table->setRowShape(sortedBy(nCol), 1);
    ASSERT_EQ(currentKey(m), "3");
    ASSERT_EQ(m.table->recordCount(), 1);
    EXPECT_EQ(m.table->find(FindRequest{"ALPHA", textCol, false}), FindResult::Found);
    EXPECT_EQ(currentKey(m), "6");
    // Descending, NULL last: found after the rows with values.
    m.table->setRowShape(sortedBy(nCol, true), 1);
    EXPECT_EQ(m.table->find(FindRequest{"x_", textCol, false}), FindResult::Found);
    EXPECT_EQ(currentKey(m), "3");

    // A table without a primary key has no order to search in: its rows are fetched and looked at.
    IbModule loose(db, "LOOSE");
    loose.button1Click();
    EXPECT_EQ(loose.table->find(FindRequest{"%_", -1, false}), FindResult::Found);
    EXPECT_EQ(loose.table->currentValue(0).toString(), "a%_");
    // Sorted, it is ordered by the database key after the column.
    loose.table->setRowShape(sortedBy(0, true), 1);
    EXPECT_TRUE(loose.table->statementText(TIBTable::Stmt::Select).endsWith("order by \"V\" desc, RDB$DB_KEY desc"));
    EXPECT_EQ(loose.table->find(FindRequest{"%", -1, false}), FindResult::Found);
    EXPECT_EQ(loose.table->currentValue(0).toString(), "a%_");
}

TEST(IBShape, SortFilterAndFindThroughTheServerAcrossADelayingLink)
{
    if (!serverAvailable())
        GTEST_SKIP() << "no loopback Firebird server";
    TempDatabase db(Location::Server, oddTableSql);
    TcpRelay relay;
    relay.setDelay(std::chrono::milliseconds(10));
    IbModule m(db, "Odd Name", db.nameThroughPort(relay.port()));
    m.button1Click();
    RowShape shape = filteredBy({{textCol, FilterOp::Contains, false, "50"}});
    shape.sortColumn = nCol;
    shape.descending = true;
    m.table->setRowShape(shape, 1);
    EXPECT_EQ(m.table->recordCount(), 1);
    EXPECT_EQ(currentKey(m), "8");
    EXPECT_EQ(m.table->find(FindRequest{"%_", textCol, false}), FindResult::Found);
    EXPECT_EQ(currentKey(m), "2");
    EXPECT_EQ(m.table->find(FindRequest{"x_", -1, false}), FindResult::Found);
    EXPECT_EQ(currentKey(m), "3");
    EXPECT_EQ(m.table->find(FindRequest{"'", -1, false}), FindResult::NotFound);
    EXPECT_EQ(keys(m), (QStringList{"8", "2", "3"}));
}

TEST(IBShape, Dialect1TableSortsFiltersAndFinds)
{
    // Dialect 1: names unquoted (upper case in the SQL), no quoted identifiers.
    TempDatabase db(Location::Embedded,
                    "create table money (id integer not null primary key, label varchar(10), amount numeric(9,2));\n"
                    "insert into money values (1, 'b_%', 10.5);\n"
                    "insert into money values (2, 'a', null);\n"
                    "insert into money values (3, 'c''', 2.25);\n",
                    1);
    IbModule m(db, "money");
    m.button1Click();
    ASSERT_EQ(m.db->sqlDialect(), 1);
    m.table->setRowShape(sortedBy(2, true), 1);
    EXPECT_TRUE(m.table->statementText(TIBTable::Stmt::Select).endsWith("order by AMOUNT desc, ID desc"));
    EXPECT_EQ(currentKey(m), "1");
    EXPECT_EQ(m.table->find(FindRequest{"'", 1, false}), FindResult::Found);
    EXPECT_EQ(currentKey(m), "3");
    m.table->setRowShape(filteredBy({{1, FilterOp::Contains, false, "_%"}, {2, FilterOp::Null, true, {}}}), 10);
    EXPECT_EQ(keys(m), QStringList{"1"});
}

TEST(IBShape, AViewSortsFiltersAndFindsByItsDatabaseKeyAndABlobDoesNotSort)
{
    TempDatabase db(Location::Embedded, QString(oddTableSql) +
                                            "create view \"Odd View\" (\"K\", \"T\", \"N\") as "
                                            "select \"Key\", \"Text\", \"N\" from \"Odd Name\";\n"
                                            "create table notes (id integer not null primary key, body blob sub_type text);\n"
                                            "insert into notes values (1, 'b');\n");
    IbModule m(db, "Odd View");
    m.button1Click();
    m.table->setRowShape(sortedBy(nCol, true), 1);
    EXPECT_TRUE(m.table->statementText(TIBTable::Stmt::Select).endsWith("order by \"N\" desc, RDB$DB_KEY desc"));
    EXPECT_EQ(currentKey(m), "8");
    EXPECT_EQ(m.table->find(FindRequest{"'", -1, false}), FindResult::Found);
    EXPECT_EQ(currentKey(m), "4");
    m.table->setRowShape(filteredBy({{textCol, FilterOp::Contains, false, "%"}}), 10);
    EXPECT_EQ(keys(m), (QStringList{"2", "8"}));

    IbModule notes(db, "NOTES");
    notes.button1Click();
    EXPECT_TRUE(notes.table->canSortBy(0));
    EXPECT_FALSE(notes.table->canSortBy(1));
}
