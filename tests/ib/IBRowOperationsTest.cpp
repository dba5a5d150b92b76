// Row operations of the table against embedded Firebird: (state, operation) -> (state, message,
// what reached the database). A trigger logs every statement that reaches COUNTRY, so a case can
// tell "sent" from "not sent"; the database is read after the module committed.
#include "IbTestModule.h"

#include <gtest/gtest.h>

using namespace fbtest;

namespace {

QString loggedCountrySql()
{
    return countryTableSql() + "create table log (op varchar(10));\n";
}

void addLogTriggers(TempDatabase& db)
{
    for (const char* op : {"insert", "update", "delete"})
        db.execute(QStringLiteral("create trigger country_%1 for country after %1 as begin "
                                  "insert into log values ('%1'); end").arg(op));
    // The first commit of a transaction holding a currency 'Refuse' is refused; later ones pass.
    db.execute("create exception e_commit_refused 'commit refused by trigger'");
    db.execute("create generator g_refusals");
    db.execute("create trigger tr_on_commit on transaction commit as begin "
               "if (exists(select 1 from country where currency = 'Refuse')) then "
               "if (gen_id(g_refusals, 1) = 1) then exception e_commit_refused; end");
}

void set(TIBTable& t, const char* field, const QVariant& value)
{
    t.fieldByName(field)->setValue(value);
}

struct Case {
    const char* name;
    std::function<void(IbModule&)> before;  // brings the table to the state the case starts in
    std::function<void(IbModule&)> operation;
    DataSetState state;                     // after the operation
    QString message;                        // of the error raised, empty when none
    QString log;                            // statements that reached COUNTRY, in order, joined by ","
    QString check;                          // a query on the committed database
    QString checkResult;                    // its rows, columns joined by "|", rows by ","
};

QString rowsText(const Rows& rows)
{
    QStringList out;
    for (const QStringList& r : rows)
        out << r.join('|');
    return out.join(',');
}

}  // namespace

TEST(IBRowOperations, StateOperationToStateMessageAndDatabase)
{
    // Deletes the row `distance` rows after the first through a second table in the same
    // transaction: its changes are the ones IBTransaction1 sees.
    auto deleteInTransaction = [](IbModule& m, int distance, const char* country) {
        TIBTable other(nullptr);
        other.setDatabase(m.db.get());
        other.setTransaction(m.tr.get());
        other.setTableName("COUNTRY");
        other.open();
        other.moveBy(distance);
        ASSERT_EQ(other.fieldByName("COUNTRY")->value().toString(), country);
        other.deleteRecord();
    };
    auto deleteAustraliaInTransaction = [&](IbModule& m) { deleteInTransaction(m, 0, "Australia"); };
    const std::vector<Case> cases = {
        {"post of an unchanged edited row sends the update", [](IbModule& m) { m.table->edit(); },
         [](IbModule& m) { m.table->post(); }, DataSetState::Browse, {}, "update",
         "select currency from country where country = 'Australia'", "ADollar"},
        {"moving off an untouched new row sends nothing", [](IbModule& m) { m.table->insert(); },
         [](IbModule& m) { m.table->next(); }, DataSetState::Browse, {}, "", "select count(*) from country", "14"},
        {"moving off an edited row posts it",
         [](IbModule& m) { m.table->edit(); set(*m.table, "CURRENCY", "Gold"); },
         [](IbModule& m) { m.table->next(); }, DataSetState::Browse, {}, "update",
         "select currency from country where country = 'Australia'", "Gold"},
        {"required column left empty stops the post before anything is sent",
         [](IbModule& m) { m.table->insert(); set(*m.table, "COUNTRY", "Utopia"); },
         [](IbModule& m) { m.table->post(); }, DataSetState::Insert, "Field 'CURRENCY' must have a value", "",
         "select count(*) from country", "14"},
        {"unique violation keeps the new row pending",
         [](IbModule& m) { m.table->insert(); set(*m.table, "COUNTRY", "USA"); set(*m.table, "CURRENCY", "Cent"); },
         [](IbModule& m) { m.table->post(); }, DataSetState::Insert,
         "violation of PRIMARY or UNIQUE KEY constraint \"%1\" on table \"COUNTRY\"\r\nProblematic key value is (\"COUNTRY\" = 'USA')",
         "", "select currency from country where country = 'USA'", "Dollar"},
        {"delete while inserting cancels", [](IbModule& m) { m.table->insert(); set(*m.table, "COUNTRY", "Utopia"); },
         [](IbModule& m) { m.table->deleteRecord(); }, DataSetState::Browse, {}, "", "select count(*) from country", "14"},
        {"delete while editing deletes without posting",
         [](IbModule& m) { m.table->edit(); set(*m.table, "CURRENCY", "Gold"); },
         [](IbModule& m) { m.table->deleteRecord(); }, DataSetState::Browse, {}, "delete",
         "select count(*) from country where country = 'Australia'", "0"},
        {"too long a value is refused by the server and stays pending",
         [](IbModule& m) { m.table->edit(); set(*m.table, "CURRENCY", "ElevenChars"); },
         [](IbModule& m) { m.table->post(); }, DataSetState::Edit,
         "Dynamic SQL Error\r\nSQL error code = -303\r\narithmetic exception, numeric overflow, or string truncation\r\n"
         "string right truncation\r\nexpected length 10, actual 11",
         "", "select currency from country where country = 'Australia'", "ADollar"},
        // The row was deleted inside the same transaction: the update by its key matches nothing.
        {"an update that matches no row is not reported as success",
         [&](IbModule& m) { deleteAustraliaInTransaction(m); m.table->edit(); set(*m.table, "CURRENCY", "Gold"); },
         [](IbModule& m) { m.table->post(); }, DataSetState::Edit,
         "The row was not found in the database; another user may have changed or deleted it. Nothing was saved",
         "delete", "select count(*) from country where currency = 'Gold'", "0"},
        {"a delete that matches no row is not reported as success", deleteAustraliaInTransaction,
         [](IbModule& m) { m.table->deleteRecord(); }, DataSetState::Browse,
         "The row was not found in the database; another user may have changed or deleted it. Nothing was deleted",
         "delete", "select count(*) from country", "13"},
        {"a row inserted in this opening can be edited",
         [](IbModule& m) {
             m.table->append();
             set(*m.table, "COUNTRY", "Utopia");
             set(*m.table, "CURRENCY", "Dream");
             m.table->post();
             m.table->edit();
             set(*m.table, "CURRENCY", "Gold");
         },
         [](IbModule& m) { m.table->post(); }, DataSetState::Browse, {}, "insert,update",
         "select currency from country where country = 'Utopia'", "Gold"},
        {"a row inserted in this opening can be deleted",
         [](IbModule& m) {
             m.table->insert();
             set(*m.table, "COUNTRY", "Utopia");
             set(*m.table, "CURRENCY", "Dream");
             m.table->post();
         },
         [](IbModule& m) { m.table->deleteRecord(); }, DataSetState::Browse, {}, "insert,delete",
         "select count(*) from country where country = 'Utopia'", "0"},
        {"refresh after the current row was deleted makes the first row current",
         [&](IbModule& m) { m.table->next(); m.table->next(); },
         [&](IbModule& m) {
             deleteInTransaction(m, 2, "Belgium");
             m.table->refresh();
             EXPECT_EQ(m.table->recNo(), 1);
             EXPECT_EQ(m.table->fieldByName("COUNTRY")->value().toString(), "Australia");
         },
         DataSetState::Browse, {}, "delete", "select count(*) from country", "13"},
        // The transaction stays active with the row; the disconnect's commit then passes.
        {"a commit refused when the table closes with AutoStopAction is reported",
         [](IbModule& m) {
             m.tr->setAutoStopAction(TIBTransaction::saCommit);
             m.table->append();
             set(*m.table, "COUNTRY", "Utopia");
             set(*m.table, "CURRENCY", "Refuse");
             m.table->post();
         },
         [](IbModule& m) { m.table->close(); }, DataSetState::Inactive,
         "exception 1\r\nE_COMMIT_REFUSED\r\ncommit refused by trigger\r\nAt trigger 'TR_ON_COMMIT' line: 1, col: 162",
         "insert", "select count(*) from country where currency = 'Refuse'", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDatabase db(Location::Embedded, loggedCountrySql());
        addLogTriggers(db);
        IbModule m(db);
        m.button1Click();
        c.before(m);
        const QString message = errorOf([&] { c.operation(m); });
        QString expected = c.message;
        if (expected.contains("%1"))
            expected = expected.arg(db.scalar("select rdb$constraint_name from rdb$relation_constraints "
                                         "where rdb$relation_name = 'COUNTRY' and rdb$constraint_type = 'PRIMARY KEY'").trimmed());
        EXPECT_EQ(message.toStdString(), expected.toStdString());
        EXPECT_EQ(m.table->state(), c.state);
        m.table->close();
        m.db->close();
        QStringList log;
        for (const QStringList& r : db.query("select op from log"))
            log << r[0];
        EXPECT_EQ(log.join(',').toStdString(), c.log.toStdString());
        EXPECT_EQ(rowsText(db.query(c.check)).toStdString(), c.checkResult.toStdString());
    }
}

TEST(IBRowOperations, EmptyTable)
{
    TempDatabase db(Location::Embedded, "create table country (country varchar(15) not null primary key, currency varchar(10) not null)");
    IbModule m(db);
    m.button1Click();
    EXPECT_TRUE(m.table->bof());
    EXPECT_TRUE(m.table->eof());
    EXPECT_EQ(errorOf([&] { m.table->deleteRecord(); }), "Cannot perform this operation on an empty dataset");
    m.table->edit();
    EXPECT_EQ(m.table->state(), DataSetState::Insert);
}

TEST(IBRowOperations, InsertedRowShowsLastAndTakesItsPlaceAfterARefresh)
{
    TempDatabase db(Location::Embedded, countryTableSql());
    IbModule m(db);
    m.button1Click();
    m.table->last();
    m.table->first();
    m.table->next();
    m.table->insert();
    set(*m.table, "COUNTRY", "Aaaland");
    set(*m.table, "CURRENCY", "A");
    m.table->post();
    EXPECT_EQ(m.table->recNo(), countryRowCount + 1);
    EXPECT_EQ(m.table->recordCount(), countryRowCount + 1);
    m.table->refresh();
    // The row was read back, so the refresh finds it by its key; in the server's order it is first.
    EXPECT_EQ(m.table->fieldByName("COUNTRY")->value().toString(), "Aaaland");
    EXPECT_EQ(m.table->recNo(), 1);
}

TEST(IBRowOperations, AnUpdateWhoseReturnedRowFailsIsRefusedWholeAndSentAgainOnlyByTheUser)
{
    // The computed column divides by D: the update that sets D to 0 cannot hand back its row, so
    // the server refuses it as a whole (its trigger's work too), and the row stays in editing with
    // the user's values; corrected, it is sent once more and saved once.
    TempDatabase db(Location::Embedded,
                    "create table cnt (id integer not null primary key, d integer, q computed by (100 / d));\n"
                    "create table log (op varchar(10));\n"
                    "insert into cnt (id, d) values (1, 1);\n");
    db.execute("create trigger cnt_u for cnt after update as begin insert into log values ('update'); end");
    IbModule m(db, "CNT");
    m.button1Click();
    EXPECT_TRUE(m.table->fieldByName("Q")->readOnly());
    m.table->edit();
    set(*m.table, "D", 0);
    const QString message = errorOf([&] { m.table->post(); });
    EXPECT_TRUE(message.contains("divide by zero") || message.contains("Division by zero")) << message.toStdString();
    EXPECT_EQ(m.table->state(), DataSetState::Edit);
    EXPECT_EQ(m.table->fieldByName("D")->value().toInt(), 0);
    set(*m.table, "D", 4);
    m.table->post();
    EXPECT_EQ(m.table->state(), DataSetState::Browse);
    EXPECT_EQ(m.table->fieldByName("Q")->value().toInt(), 25);
    m.button1Click();
    EXPECT_EQ(db.scalar("select count(*) from log"), "1");
    EXPECT_EQ(db.scalar("select d from cnt"), "4");
}

TEST(IBRowOperations, ForcedRefreshShowsWhatTheServerStoredAlsoWhenTurnedOnWhileOpen)
{
    // No computed or defaulted column: an updated row stays as posted unless ForcedRefresh asks
    // for it back, and turning it on while open makes the next post hand the stored row back.
    TempDatabase db(Location::Embedded, "create table up (id integer not null primary key, v varchar(10));\n"
                                        "insert into up values (1, 'a');\n");
    db.execute("create trigger up_bu for up before update as begin new.v = upper(new.v); end");
    IbModule m(db, "UP");
    m.button1Click();
    auto post = [&](const char* v) {
        m.table->edit();
        set(*m.table, "V", v);
        m.table->post();
        return m.table->fieldByName("V")->value().toString();
    };
    EXPECT_EQ(post("b"), "b");
    m.table->setForcedRefresh(true);
    EXPECT_EQ(post("c"), "C");
    m.button1Click();
    EXPECT_EQ(db.scalar("select v from up"), "C");
}

TEST(IBRowOperations, ExactDecimalsAndEveryFieldKindRoundTrip)
{
    TempDatabase db(Location::Embedded,
                    "create table vals (id integer not null primary key, n numeric(18,4), n2 numeric(9,2), s smallint, "
                    "bi bigint, f float, dp double precision, dt date, tm time, ts timestamp, c char(5), v varchar(10), "
                    "bo boolean, m blob sub_type 1, tag integer default 7, arr integer[3])");
    IbModule m(db, "VALS");
    m.button1Click();
    QStringList names;
    for (int i = 0; i < m.table->fieldCount(); ++i)
        names << m.table->field(i)->fieldName();
    // The array column has no field kind: left out of the table and of every statement.
    EXPECT_EQ(names.join(','), "ID,N,N2,S,BI,F,DP,DT,TM,TS,C,V,BO,M,TAG");
    EXPECT_FALSE(m.table->statementText(TIBTable::Stmt::Insert).contains("ARR"));
    EXPECT_EQ(m.table->fieldByName("N")->kind(), FieldKind::Decimal);
    EXPECT_EQ(m.table->fieldByName("N")->size(), 18);
    EXPECT_EQ(m.table->fieldByName("C")->kind(), FieldKind::FixedChar);
    EXPECT_EQ(m.table->fieldByName("M")->kind(), FieldKind::Memo);
    EXPECT_TRUE(m.table->fieldByName("ID")->required());
    EXPECT_FALSE(m.table->fieldByName("TAG")->required());

    const std::vector<std::pair<qint64, QString>> decimals = {
        {std::numeric_limits<qint64>::max(), "922337203685477.5807"},
        {std::numeric_limits<qint64>::min(), "-922337203685477.5808"},
        {1, "0.0001"},
    };
    int id = 0;
    for (const auto& [value, text] : decimals) {
        m.table->append();
        set(*m.table, "ID", ++id);
        set(*m.table, "N", QVariant::fromValue(Decimal{value, 4}));
        set(*m.table, "N2", QVariant::fromValue(Decimal{-12345, 2}));
        set(*m.table, "S", -7);
        set(*m.table, "BI", qlonglong(-9000000000000000000LL));
        set(*m.table, "F", 1.5f);
        set(*m.table, "DP", 2.25);
        set(*m.table, "DT", QDate(1999, 12, 31));
        set(*m.table, "TM", QTime(23, 59, 58, 500));
        set(*m.table, "TS", QDateTime(QDate(2000, 2, 29), QTime(12, 0, 1)));
        set(*m.table, "C", "ab");
        set(*m.table, "V", "text");
        set(*m.table, "BO", true);
        m.table->post();  // TAG has a default, so the row is read back
        EXPECT_EQ(m.table->fieldByName("N")->value().value<Decimal>(), (Decimal{value, 4}));
        // The insert names every writable column, so an empty TAG is sent as NULL, not defaulted.
        EXPECT_TRUE(m.table->fieldByName("TAG")->isNull());
        EXPECT_EQ(m.table->fieldByName("C")->value().toString().trimmed().toStdString(), "ab");
        EXPECT_EQ(m.table->fieldByName("TM")->value().toTime(), QTime(23, 59, 58, 500));
        EXPECT_EQ(m.table->fieldByName("BO")->value().toBool(), true);
    }
    m.button1Click();
    m.button1Click();
    for (int i = 0; i < int(decimals.size()); ++i) {
        EXPECT_EQ(db.scalar("select n from vals where id = ?", {i + 1}), decimals[size_t(i)].second);
        EXPECT_EQ(m.table->fieldByName("N")->value().value<Decimal>(), (Decimal{decimals[size_t(i)].first, 4}));
        EXPECT_EQ(m.table->fieldByName("N2")->value().value<Decimal>(), (Decimal{-12345, 2}));
        EXPECT_EQ(m.table->fieldByName("BI")->value().toLongLong(), -9000000000000000000LL);
        EXPECT_EQ(m.table->fieldByName("DT")->value().toDate(), QDate(1999, 12, 31));
        EXPECT_EQ(m.table->fieldByName("TS")->value().toDateTime(), QDateTime(QDate(2000, 2, 29), QTime(12, 0, 1), Qt::UTC));
        EXPECT_EQ(m.table->fieldByName("F")->value().toDouble(), 1.5);
        m.table->next();
    }
}

TEST(IBRowOperations, RowInsertedBeforeTheCursorReachedItsPlaceIsShownOnce)
{
    // More rows than one fetch brings: the open cursor is still short of where the new rows
    // belong when they are posted, and later comes to them in its own order.
    TempDatabase db(Location::Embedded, "create table big (id integer not null primary key, v varchar(10));\n");
    db.execute("execute block as declare i integer = 0; begin while (i < 3000) do begin "
               "insert into big values (:i * 2, 'r'); i = i + 1; end end");
    IbModule m(db, "BIG");
    m.button1Click();
    m.table->moveBy(10);
    for (int id : {3001, 99999}) {  // one in the middle of the order, one after its end
        m.table->insert();
        set(*m.table, "ID", id);
        set(*m.table, "V", "new");
        m.table->post();
    }
    const int shownAt = m.table->recNo();
    m.table->last();
    EXPECT_EQ(m.table->recordCount(), 3002);
    const QStringList ids = m.column(0);
    EXPECT_EQ(ids.size(), 3002);
    EXPECT_EQ(ids.count("3001"), 1);
    EXPECT_EQ(ids.count("99999"), 1);
    // The new rows keep the places they were given at the post, right after the rows fetched then.
    EXPECT_EQ(ids[shownAt - 1], "99999");
    EXPECT_EQ(ids[shownAt - 2], "3001");
    m.table->moveToDisplayRow(shownAt - 2);
    EXPECT_EQ(errorOf([&] { m.table->deleteRecord(); }), QString());
    EXPECT_EQ(m.table->recordCount(), 3001);
    m.button1Click();
    EXPECT_EQ(db.scalar("select count(*) from big"), "3001");
    EXPECT_EQ(db.scalar("select count(*) from big where id = 3001"), "0");
}
