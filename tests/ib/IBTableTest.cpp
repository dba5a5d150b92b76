// Opening, fetching and closing the table, the module's states A-D, and the transaction's end,
// against real Firebird.
#include "IbTestModule.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace fbtest;

namespace {

// The names in ascending order, which the primary key on COUNTRY must produce. The whole list is
// compared with the fetched column, so a row added to the sample table needs its name here at its
// sorted place.
const char* const sortedCountries[] = {"Australia", "Austria", "Belgium", "Canada", "England", "Fiji", "France",
                                       "Germany", "Hong Kong", "Italy", "Japan", "Netherlands", "Switzerland", "USA"};

// Fills a table BIG that must already exist. The ids run from 0 to rows - 1, so 100000 rows end
// with id 99999 and the name 'row 99999'. The loop runs inside the server as one statement, which
// spares a round trip for each row.
QString bigTableSql(int rows)
{
    return QStringLiteral("execute block as declare i int = 0; begin while (i < %1) do begin "
                          "insert into big values (:i, 'row ' || :i); i = i + 1; end end").arg(rows);
}

}  // namespace

TEST(IBTable, OpensCountryInPrimaryKeyOrderWithTheExactSelect)
{
    TempDatabase db(Location::Embedded, countryTableSql());
    // With no table name given, the module works on COUNTRY, as the select checked below shows.
    IbModule m(db);
    // These definitions name a column that COUNTRY does not have. They are set before the opening,
    // so if the table trusted them instead of reading the catalogue, both the "order by" and the
    // index checks at the end would fail.
    m.table->setIndexDefs({QVariantMap{{"Name", "PK_NAZIVI"}, {"Fields", "DB_ID"}, {"Options", QStringList{"ixUnique"}}}});
    EXPECT_EQ(m.state(), 'A');
    // The button acts by state: from A it connects and opens the table, giving C; from C it closes
    // and disconnects, giving A again. The other tests rely on this, so an even number of
    // successful presses leaves the module disconnected.
    m.button1Click();
    EXPECT_EQ(m.state(), 'C');
    EXPECT_EQ(m.table->statementText(TIBTable::Stmt::Select).toStdString(),
              "select \"COUNTRY\".*, RDB$DB_KEY as IBX_INTERNAL_DBKEY from \"COUNTRY\"\n order by \"COUNTRY\"");
    EXPECT_TRUE(m.table->bof());
    EXPECT_EQ(m.table->recNo(), 1);
    ASSERT_EQ(m.table->fieldCount(), 2);
    EXPECT_EQ(m.table->field(0)->fieldName(), "COUNTRY");
    EXPECT_EQ(m.table->field(0)->size(), 15);
    EXPECT_TRUE(m.table->field(0)->required());
    QStringList expected;
    for (const char* c : sortedCountries)
        expected << c;
    EXPECT_EQ(m.column(0), expected);
    // The stored index definitions were replaced by the catalogue's.
    ASSERT_EQ(m.table->indexDefs().size(), 1);
    const QVariantMap index = m.table->indexDefs()[0].toMap();
    // Firebird itself names the index of a primary key declared without a constraint name,
    // beginning with RDB$PRIMARY. The next test covers a key whose index has another name.
    EXPECT_TRUE(index["Name"].toString().startsWith("RDB$PRIMARY"));
    EXPECT_EQ(index["Fields"].toString(), "COUNTRY");
    EXPECT_TRUE(index["Options"].toStringList().contains("ixUnique"));
    m.button1Click();
    EXPECT_EQ(m.state(), 'A');
}

TEST(IBTable, PrimaryKeyWithItsOwnIndexNameGivesDatabaseOrder)
{
    // The constraint's name becomes the name of its index, PK_NAZIVI. The rows go in as 3, 1, 2,
    // so an "order by" on the key would show itself as 1, 2, 3.
    TempDatabase db(Location::Embedded,
                    "create table nazivi (db_id integer not null, nazivl varchar(20), constraint pk_nazivi primary key (db_id));\n"
                    "create unique index idx_nazivi_1 on nazivi (nazivl);\n"
                    "insert into nazivi values (3, 'three');\n"
                    "insert into nazivi values (1, 'one');\n"
                    "insert into nazivi values (2, 'two');\n");
    IbModule m(db, "NAZIVI");
    m.button1Click();
    EXPECT_EQ(m.table->statementText(TIBTable::Stmt::Select).toStdString(),
              "select \"NAZIVI\".*, RDB$DB_KEY as IBX_INTERNAL_DBKEY from \"NAZIVI\"");
    EXPECT_EQ(m.column(0), (QStringList{"3", "1", "2"}));
    // The key is not recognised under such an index name, which is why the select above has no
    // "order by". The index itself is still listed, beside the one on NAZIVL, hence two
    // definitions.
    EXPECT_TRUE(m.table->primaryIndexFields().isEmpty());
    EXPECT_EQ(m.table->indexDefs().size(), 2);
}

TEST(IBTable, NamesWithLeadingBlanksKeepThem)
{
    // The catalogue pads names with blanks at the end only; the blanks in front are the name's.
    TempDatabase db(Location::Embedded,
                    "create table \" LEAD\" (\" K\" integer not null primary key, \" C\" computed by (\" K\" * 2), "
                    "\" V\" varchar(5));\n"
                    "insert into \" LEAD\" (\" K\", \" V\") values (2, 'b');\n"
                    "insert into \" LEAD\" (\" K\", \" V\") values (1, 'a');\n");
    IbModule m(db, " LEAD");
    m.button1Click();
    // A name trimmed in front would give "K", a column that does not exist, and the ordering, the
    // computed column and the writes checked below all depend on the exact name.
    EXPECT_EQ(m.table->primaryIndexFields(), QStringList{" K"});
    EXPECT_EQ(m.column(0), (QStringList{"1", "2"}));
    EXPECT_TRUE(m.table->fieldByName(" C")->readOnly());
    m.table->append();
    m.table->fieldByName(" K")->setValue(3);
    m.table->post();
    // The server computes 3 * 2 = 6. The value is there straight after the post, with no refresh,
    // because the insert returns the stored row.
    EXPECT_EQ(m.table->fieldByName(" C")->value().toInt(), 6);
    m.table->edit();
    m.table->fieldByName(" V")->setText("c");
    m.table->post();
    // This press disconnects and so commits. The query after it reads outside the module's
    // transaction and would not see the new row before that.
    m.button1Click();
    EXPECT_EQ(db.scalar("select \" V\" from \" LEAD\" where \" K\" = 3"), "c");
}

TEST(IBTable, SettingChecksLeaveEverythingAsItWas)
{
    TempDatabase db(Location::Embedded, countryTableSql());
    // One setting to spoil and the message it must lead to. Each case gets a fresh module, so
    // exactly one setting is missing at a time.
    struct Case {
        const char* message;
        std::function<void(IbModule&)> spoil;
    };
    const std::vector<Case> cases = {
        {"No Table Name assigned", [](IbModule& m) { m.table->setTableName(""); }},
        {"Database not assigned", [](IbModule& m) { m.table->setDatabase(nullptr); }},
        {"Transaction not assigned", [](IbModule& m) { m.table->setTransaction(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        IbModule m(db);
        c.spoil(m);
        QString cls;
        EXPECT_EQ(errorOf([&] { m.table->open(); }, &cls), c.message);
        // The class tells who refused: EIBClientError comes from the checks made before
        // connecting, EIBInterBaseError from the server. The attach count of 0 below confirms that
        // no connection was tried.
        EXPECT_EQ(cls, "EIBClientError");
        EXPECT_EQ(m.state(), 'A');
        EXPECT_EQ(m.db->attachCount(), 0);
    }
}

TEST(IBTable, MissingTableGivesStateDAndARetryDoesNotAttachAgain)
{
    TempDatabase db;
    IbModule m(db);
    // The first press attaches and then fails to open, which leaves the connection up in state D.
    // The second press starts from D and tries the opening again, so the count stays at 1 both
    // times.
    for (int press = 0; press < 2; ++press) {
        QString cls;
        const QString message = errorOf([&] { m.button1Click(); }, &cls);
        EXPECT_TRUE(message.contains("Table unknown\r\nCOUNTRY")) << message.toStdString();
        EXPECT_EQ(cls, "EIBInterBaseError");
        EXPECT_EQ(m.state(), 'D');
        EXPECT_EQ(m.db->attachCount(), 1);
    }
    m.db->setConnected(false);
    EXPECT_EQ(m.state(), 'A');
}

TEST(IBTable, TableMadeAfterAFailedOpeningGetsItsDefaultsRead)
{
    // The first opening finds no COUNTRY (state D); its empty answer about defaults must not
    // stand for the table made afterwards. An identity column counts as having a default.
    TempDatabase db;
    IbModule m(db);
    EXPECT_FALSE(errorOf([&] { m.button1Click(); }).isEmpty());
    EXPECT_EQ(m.state(), 'D');
    db.run("create table country (country varchar(15) not null primary key, "
           "currency varchar(10) default 'Euro' not null, id integer generated by default as identity not null)");
    // The running transaction does not see the new table; a new connection's does (the
    // connection keeps what it learnt about columns across reconnections).
    m.db->setConnected(false);
    m.button1Click();
    ASSERT_EQ(m.state(), 'C');
    // All three columns are declared not null, but a column with a default may be left empty by
    // the user, so just COUNTRY is required. Were the failed opening's answer kept, CURRENCY and
    // ID would be required as well.
    EXPECT_TRUE(m.table->fieldByName("COUNTRY")->required());
    EXPECT_FALSE(m.table->fieldByName("CURRENCY")->required());
    EXPECT_FALSE(m.table->fieldByName("ID")->required());
    EXPECT_TRUE(m.table->fieldByName("ID")->def().hasDefault);
}

TEST(IBTable, TableTooWideForTheOneRowCatalogueAnswerIsReadRowByRow)
{
    // 300 long column names do not fit the one-row answer: the catalogue is read again as rows,
    // and the indexes, the computed column and the defaults still come out right.
    QString sql = "create table wide (id integer not null primary key";
    // The number is padded to four digits, giving names of 30 characters from ..._0000 to
    // ..._0299. Together they come to 9000 characters of names alone.
    for (int i = 0; i < 300; ++i)
        sql += QString(", a_column_with_a_long_name_%1 varchar(1) default 'x' not null").arg(i, 4, 10, QChar('0'));
    sql += ", doubled computed by (id * 2))";
    TempDatabase db(Location::Embedded, sql + ";\ninsert into wide (id) values (2);\ninsert into wide (id) values (1);\n");
    IbModule m(db, "WIDE");
    m.button1Click();
    ASSERT_EQ(m.state(), 'C');
    EXPECT_EQ(m.table->primaryIndexFields(), QStringList{"ID"});
    EXPECT_EQ(m.table->fieldByName("ID")->value().toInt(), 1);  // in primary key order
    EXPECT_TRUE(m.table->fieldByName("DOUBLED")->readOnly());
    // This is the last of the 300 columns, so its default is found if the reading by rows went on
    // to the end. ID has no default and stays required.
    EXPECT_FALSE(m.table->fieldByName("A_COLUMN_WITH_A_LONG_NAME_0299")->required());
    EXPECT_TRUE(m.table->fieldByName("ID")->required());
    EXPECT_FALSE(m.table->statementText(TIBTable::Stmt::Update).contains("\"DOUBLED\" = ?"));
}

TEST(IBTable, StatesThroughOpenCloseConnectAndDisconnect)
{
    TempDatabase db(Location::Embedded, countryTableSql());
    IbModule m(db);
    // The states in order: A is disconnected, B is connected with nothing opened yet, C has the
    // table open, and D is connected with the table closed after an opening or a failed attempt at
    // one.
    m.db->open();
    EXPECT_EQ(m.state(), 'B');
    m.table->open();
    EXPECT_EQ(m.state(), 'C');
    m.table->close();
    EXPECT_EQ(m.state(), 'D');  // closing leaves the transaction running
    m.table->open();
    EXPECT_EQ(m.state(), 'C');
    m.table->close();
    m.db->close();
    EXPECT_EQ(m.state(), 'A');
    // A fresh connect attaches anew.
    m.button1Click();
    EXPECT_EQ(m.state(), 'C');
    // The count covers the module's whole life: one attachment for the first connection, which
    // served both openings, and one for the connection made by the button.
    EXPECT_EQ(m.db->attachCount(), 2);
}

TEST(IBTable, ViewsWithLongKeysAndSystemTablesAreReadOnlyForTheRun)
{
    // The database key of a join view is made of the keys of its tables, 8 bytes each, so
    // V_COUNTRY_JOB has one of 16 bytes. V_COUNTRY1 reads a single table and is the contrast.
    TempDatabase db(Location::Embedded,
                    countryTableSql()
                        + "create table job (job_country varchar(15), title varchar(20));\n"
                          "insert into job values ('USA', 'Engineer');\n"
                          "create view v_country_job (country, currency, title) as select c.country, c.currency, j.title "
                          "from country c join job j on j.job_country = c.country;\n"
                          "create view v_country1 as select country, currency from country;\n");
    for (const char* name : {"V_COUNTRY_JOB", "RDB$CHARACTER_SETS"}) {
        SCOPED_TRACE(name);
        IbModule m(db, name);
        m.button1Click();
        EXPECT_TRUE(m.table->readOnly());
        EXPECT_FALSE(m.table->canModify());
        EXPECT_EQ(errorOf([&] { m.table->edit(); }), "Cannot modify a read-only dataset");
        // Two presses close and reopen the table. The read-only mark must outlast that, and insert
        // must be refused just as edit was.
        m.button1Click();
        m.button1Click();
        EXPECT_TRUE(m.table->readOnly());
        EXPECT_EQ(errorOf([&] { m.table->insert(); }), "Cannot modify a read-only dataset");
    }
    // A one-table view has an 8-byte key and stays modifiable.
    IbModule m(db, "V_COUNTRY1");
    m.button1Click();
    EXPECT_FALSE(m.table->readOnly());
    EXPECT_TRUE(m.table->statementAvailable(TIBTable::Stmt::Update));
}

// A one-table view that the server cannot change (distinct rows) has an 8-byte key, so its
// changes are prepared and refused: the table is read-only for the run, as for missing rights,
// but the server's reason stays where a developer finds it, said once on standard error.
TEST(IBTable, ChangesRefusedForAnotherReasonThanRightsKeepTheServersReason)
{
    TempDatabase db(Location::Embedded,
                    countryTableSql() + "create view v_distinct as select distinct country, currency from country;\n");
    IbModule m(db, "V_DISTINCT");
    // The capture starts before the first opening, as the refusal is written while the table
    // opens. The three presses open, close and open again, which gives the message a second chance
    // to appear.
    testing::internal::CaptureStderr();
    m.button1Click();
    m.button1Click();
    m.button1Click();
    // The capture ends before the first ASSERT, which leaves the test at once on failure and would
    // otherwise keep standard error captured.
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(m.state(), 'C');
    EXPECT_TRUE(m.table->readOnly());
    EXPECT_TRUE(m.table->modifyRefusal().contains("V_DISTINCT")) << m.table->modifyRefusal().toStdString();
    EXPECT_EQ(errorOf([&] { m.table->insert(); }), "Cannot modify a read-only dataset");
    const std::string line = "Table V_DISTINCT is read-only: the server refused to prepare its changes:";
    ASSERT_NE(said.find(line), std::string::npos) << said;
    // The first and the last place of the line are the same, so it was written once although the
    // table was opened twice.
    EXPECT_EQ(said.find(line), said.rfind(line)) << "said more than once:\n" << said;
    EXPECT_NE(said.find(m.table->modifyRefusal().section("\r\n", 0, 0).toStdString()), std::string::npos) << said;

    // A table the server can change has nothing to say.
    IbModule country(db);
    country.button1Click();
    EXPECT_FALSE(country.table->readOnly());
    EXPECT_TRUE(country.table->modifyRefusal().isEmpty());
}

TEST(IBTable, FetchesOnlyTheRowsAskedFor)
{
    TempDatabase db(Location::Embedded, "create table big (id integer not null primary key, name varchar(30))");
    db.execute(bigTableSql(100000));
    IbModule m(db, "BIG");
    m.button1Click();
    // The record count is the number of rows fetched so far, not the size of the table.
    EXPECT_EQ(m.table->recordCount(), 1);  // opening costs one row
    EXPECT_FALSE(m.table->isSequenced());
    // The argument is a total, not an addition: 19 rows join the one already there. The current
    // row does not move.
    m.table->ensureRows(20);
    EXPECT_EQ(m.table->recordCount(), 20);
    m.table->moveBy(30);
    // The cursor was on row 1, so moving by 30 needs row 31 and fetches 11 more rows beyond the
    // 20.
    EXPECT_EQ(m.table->recordCount(), 31);
    m.table->last();
    // The table counts as sequenced once its last row has been fetched, as the record count is
    // then final.
    EXPECT_TRUE(m.table->isSequenced());
    EXPECT_EQ(m.table->recordCount(), 100000);
    EXPECT_EQ(m.table->field(0)->value().toInt(), 99999);
}

TEST(IBTransaction, CommitsAtDisconnectAndAtDestructionOnly)
{
    TempDatabase db(Location::Embedded, countryTableSql());
    for (bool byDestruction : {false, true}) {
        SCOPED_TRACE(byDestruction ? "destroy" : "disconnect");
        // Read anew on each pass, because both passes share one database: the first commits
        // Silver, so the second starts from Silver and must end with Gold.
        const QString before = db.scalar("select currency from country where country = 'Australia'");
        IbModule m(db);
        m.button1Click();
        m.table->edit();
        m.table->fieldByName("CURRENCY")->setValue(byDestruction ? "Gold" : "Silver");
        m.table->post();
        m.table->close();  // closing the table alone commits nothing
        // This query runs outside the module's transaction, so it still sees the old value while
        // the posted change is uncommitted.
        EXPECT_EQ(db.scalar("select currency from country where country = 'Australia'"), before);
        if (byDestruction)
            m.destroy();
        else
            m.db->close();
        EXPECT_EQ(db.scalar("select currency from country where country = 'Australia'"), byDestruction ? "Gold" : "Silver");
    }
}

TEST(IBTransaction, StartsWithConcurrencyWriteWaitAndATenSecondLockTimeout)
{
    TempDatabase db(Location::Embedded, countryTableSql());
    IbModule m(db);
    m.button1Click();
    // The monitoring tables show the module's transaction from outside; the condition leaves out
    // the transaction of this query itself. Expected are isolation mode 1 (concurrency), a lock
    // timeout of 10 seconds and 0 for not read-only.
    const Rows rows = db.query("select mon$isolation_mode, mon$lock_timeout, mon$read_only from mon$transactions "
                               "where mon$attachment_id <> current_connection");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (QStringList{"1", "10", "0"}));
}

TEST(IBTransaction, ARefusedCommitIsReportedAtDisconnectAndAtDestruction)
{
    TempDatabase db(Location::Embedded, countryTableSql() + "create exception e_commit_refused 'commit refused by trigger';\n");
    // The trigger runs at the commit of every transaction in this database, but raises its
    // exception only when that transaction sees the row 'Nowhere'. The insert and its post
    // therefore succeed, and the refusal comes at the commit.
    db.execute("create trigger tr_on_commit on transaction commit as begin "
               "if (exists(select * from country where country = 'Nowhere')) then exception e_commit_refused; end");
    std::vector<QString> shown;
    // A refusal at disconnect is thrown to the caller, while one at destruction arrives through
    // this sink. The two branches below collect the message from these two places.
    auto old = setErrorSink([&](const Exception& e) { shown.push_back(e.message()); });
    for (bool byDestruction : {false, true}) {
        SCOPED_TRACE(byDestruction ? "destroy" : "disconnect");
        IbModule m(db);
        m.button1Click();
        m.table->append();
        m.table->fieldByName("COUNTRY")->setValue("Nowhere");
        m.table->fieldByName("CURRENCY")->setValue("None");
        m.table->post();
        QString message;
        if (byDestruction) {
            m.destroy();
            // The disconnect pass runs first and must add nothing here, so the single entry
            // belongs to the destruction.
            ASSERT_EQ(shown.size(), 1u);
            message = shown[0];
        } else {
            QString cls;
            message = errorOf([&] { m.button1Click(); }, &cls);
            EXPECT_EQ(cls, "EIBInterBaseError");
            // The press throws, yet the module ends up disconnected: a refused commit does not
            // hold the connection open.
            EXPECT_EQ(m.state(), 'A');
        }
        // The server's message first, then what the refusal cost the user.
        EXPECT_TRUE(message.startsWith("exception 1\r\nE_COMMIT_REFUSED\r\ncommit refused by trigger")) << message.toStdString();
        EXPECT_TRUE(message.endsWith("\r\nThe changes posted since the table was opened were not committed; they must be made again"))
            << message.toStdString();
        EXPECT_EQ(db.scalar("select count(*) from country where country = 'Nowhere'"), "0");
    }
    setErrorSink(old);
}

TEST(IBTransaction, ARowLockedByAnotherConnectionEndsInTheServersMessageAfterTheTimeout)
{
    TempDatabase db(Location::Embedded, countryTableSql());
    IbModule m(db);
    m.button1Click();
    auto other = db.connect();
    // The change is left uncommitted, so this connection holds the lock on the row until the
    // rollback further down.
    other->execute("update country set currency = 'Locked' where country = 'Australia'");
    m.table->edit();
    m.table->fieldByName("CURRENCY")->setValue("Mine");
    QElapsedTimer timer;
    timer.start();
    const QString message = errorOf([&] { m.table->post(); });
    const qint64 waited = timer.elapsed();
    // The lock timeout is 10 seconds. The lower bound leaves a second for inexact timing and shows
    // that the post did wait; the upper one shows that the wait ended by itself.
    EXPECT_GE(waited, 9000);
    EXPECT_LT(waited, 30000);
    EXPECT_TRUE(message.contains("lock time-out on wait transaction") || message.contains("deadlock")) << message.toStdString();
    // The row stays pending with its value; after the other side gives up, a second post works.
    EXPECT_EQ(m.table->state(), DataSetState::Edit);
    EXPECT_EQ(m.table->fieldByName("CURRENCY")->value().toString(), "Mine");
    // A rollback, not a commit: the module's transaction is a snapshot begun before this change,
    // and a committed change to the same row would make the second post fail with an update
    // conflict.
    other->rollback();
    m.table->post();
    m.button1Click();
    EXPECT_EQ(db.scalar("select currency from country where country = 'Australia'"), "Mine");
}
