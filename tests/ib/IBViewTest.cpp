// A view as the table: what the table says about a post or a delete matches what the database did
// (read back after the module committed), a view made updatable by triggers is changed through
// its key whatever its length, a posted row shows what the database holds, and a view the server
// cannot change says why without sending anything. Each shape runs in-process and through the
// loopback server, whose answers to `returning` differ.
#include "IbTestModule.h"

#include <gtest/gtest.h>

using namespace fbtest;

namespace {

// COUNTRY: a view with a check option over a base table that holds more rows than it shows.
// V_JOIN: a view over a join (a 16-byte key), changed by BEFORE triggers that write both tables.
// V_EXPR: a single-table view with an expression column, changed by BEFORE triggers.
// V_DISTINCT: a view no change can go through.
// V_EU: a view whose rows an edit can take out of it (no check option).
const char* const viewSchema =
    "create table country_base (country varchar(15) not null primary key, currency varchar(10) not null, "
    "eu smallint default 0 not null);\n"
    "insert into country_base values ('USA', 'Dollar', 0);\n"
    "insert into country_base values ('Italy', 'Euro', 1);\n"
    "insert into country_base values ('Germany', 'Euro', 1);\n"
    "create view country (country, currency, eu) as select country, currency, eu from country_base where eu = 1 "
    "with check option;\n"
    "create table region (country varchar(15) not null primary key, region varchar(20));\n"
    "insert into region values ('USA', 'Americas');\n"
    "insert into region values ('Italy', 'Europe');\n"
    "create view v_join (country, currency, region) as select b.country, b.currency, r.region "
    "from country_base b join region r on r.country = b.country;\n"
    "create view v_expr (country, currency, label) as select country, currency, country || '/' || currency "
    "from country_base;\n"
    "create view v_distinct (country, currency) as select distinct country, currency from country_base;\n"
    "create view v_eu (country, currency, eu) as select country, currency, eu from country_base where eu = 1;\n";

void addViewTriggers(TempDatabase& db)
{
    db.execute("create trigger v_join_bi for v_join before insert as begin "
               "insert into country_base (country, currency, eu) values (new.country, new.currency, 1); "
               "insert into region values (new.country, new.region); end");
    db.execute("create trigger v_join_bu for v_join before update as begin "
               "update country_base set country = new.country, currency = new.currency where country = old.country; "
               "update region set country = new.country, region = new.region where country = old.country; end");
    db.execute("create trigger v_join_bd for v_join before delete as begin "
               "delete from region where country = old.country; delete from country_base where country = old.country; end");
    db.execute("create trigger v_expr_bi for v_expr before insert as begin "
               "insert into country_base (country, currency) values (new.country, new.currency); end");
    db.execute("create trigger v_expr_bu for v_expr before update as begin "
               "update country_base set country = new.country, currency = new.currency where country = old.country; end");
    db.execute("create trigger v_expr_bd for v_expr before delete as begin "
               "delete from country_base where country = old.country; end");
}

QString rowsText(const Rows& rows)
{
    QStringList out;
    for (const QStringList& r : rows)
        out << r.join('|');
    return out.join(',');
}

// Moves to the row whose COUNTRY is `country`; false when none is.
bool locate(TIBTable& t, const QString& country)
{
    for (t.first(); !t.eof(); t.next())
        if (t.fieldByName("COUNTRY")->value().toString() == country)
            return true;
    return false;
}

const QString notFound = "The row was not found in the database; another user may have changed or deleted it. ";

class IBView : public ::testing::TestWithParam<Location> {
protected:
    void SetUp() override
    {
        if (GetParam() == Location::Server && !serverAvailable())
            GTEST_SKIP() << "no loopback server";
        db = std::make_unique<TempDatabase>(GetParam(), viewSchema);
        addViewTriggers(*db);
    }
    std::unique_ptr<TempDatabase> db;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Locations, IBView, ::testing::Values(Location::Embedded, Location::Server),
                         [](const auto& info) { return info.param == Location::Embedded ? "Embedded" : "Server"; });

TEST_P(IBView, CheckOptionViewSaysWhatTheDatabaseDid)
{
    IbModule m(*db, "COUNTRY");
    m.button1Click();
    ASSERT_TRUE(m.table->active());
    EXPECT_TRUE(m.table->isView());
    EXPECT_TRUE(m.table->canModify());
    EXPECT_EQ(m.table->readOnlyReason(), "");

    // An edit the view takes: no message, and the row shows it.
    ASSERT_TRUE(locate(*m.table, "Italy"));
    m.table->edit();
    m.table->fieldByName("CURRENCY")->setValue("Lira");
    EXPECT_EQ(errorOf([&] { m.table->post(); }), "");
    EXPECT_EQ(m.table->fieldByName("CURRENCY")->value().toString(), "Lira");

    // An edit the check option refuses: the server's message, the row kept as typed.
    ASSERT_TRUE(locate(*m.table, "Germany"));
    m.table->edit();
    m.table->fieldByName("EU")->setValue(0);
    EXPECT_TRUE(errorOf([&] { m.table->post(); }).contains("CHECK"));
    EXPECT_EQ(m.table->state(), DataSetState::Edit);
    m.table->cancel();

    // New rows show what was stored, with the key that finds them again: one is deleted.
    for (const char* name : {"France", "Spain"}) {
        m.table->insert();
        m.table->fieldByName("COUNTRY")->setValue(name);
        m.table->fieldByName("CURRENCY")->setValue("Old");
        m.table->fieldByName("EU")->setValue(1);
        EXPECT_EQ(errorOf([&] { m.table->post(); }), "");
        EXPECT_EQ(m.table->fieldByName("COUNTRY")->value().toString(), name);
        EXPECT_EQ(m.table->fieldByName("CURRENCY")->value().toString(), "Old");
    }
    ASSERT_TRUE(locate(*m.table, "France"));
    EXPECT_EQ(errorOf([&] { m.table->deleteRecord(); }), "");
    EXPECT_FALSE(locate(*m.table, "France"));

    // A row another table of the transaction deleted: nothing saved, nothing deleted, and said.
    TIBTable other(nullptr);
    other.setDatabase(m.db.get());
    other.setTransaction(m.tr.get());
    other.setTableName("COUNTRY_BASE");
    other.open();
    ASSERT_TRUE(locate(other, "Germany"));
    other.deleteRecord();
    ASSERT_TRUE(locate(*m.table, "Germany"));
    m.table->edit();
    m.table->fieldByName("CURRENCY")->setValue("Mark");
    EXPECT_EQ(errorOf([&] { m.table->post(); }), notFound + "Nothing was saved");
    m.table->cancel();
    EXPECT_EQ(errorOf([&] { m.table->deleteRecord(); }), notFound + "Nothing was deleted");
    other.close();

    m.button1Click();
    EXPECT_EQ(rowsText(db->query("select country, currency, eu from country_base order by country")),
              "Italy|Lira|1,Spain|Old|1,USA|Dollar|0");
}

TEST_P(IBView, JoinViewChangedByTriggersIsEditable)
{
    IbModule m(*db, "V_JOIN");
    m.button1Click();
    ASSERT_TRUE(m.table->active());
    EXPECT_TRUE(m.table->canModify()) << m.table->readOnlyReason().toStdString();
    EXPECT_EQ(db->scalar("select rdb$dbkey_length from rdb$relations where rdb$relation_name = 'V_JOIN'"), "16");
    EXPECT_EQ(m.table->viewKeyFields(), QStringList{"COUNTRY"});

    ASSERT_TRUE(locate(*m.table, "Italy"));
    m.table->edit();
    m.table->fieldByName("CURRENCY")->setValue("Lira");
    m.table->fieldByName("REGION")->setValue("South");
    EXPECT_EQ(errorOf([&] { m.table->post(); }), "");

    m.table->insert();
    m.table->fieldByName("COUNTRY")->setValue("Spain");
    m.table->fieldByName("CURRENCY")->setValue("Peseta");
    m.table->fieldByName("REGION")->setValue("Iberia");
    EXPECT_EQ(errorOf([&] { m.table->post(); }), "");
    EXPECT_EQ(m.table->fieldByName("REGION")->value().toString(), "Iberia");
    // The new row was read back with its key: it can be changed at once.
    m.table->edit();
    m.table->fieldByName("CURRENCY")->setValue("Euro");
    EXPECT_EQ(errorOf([&] { m.table->post(); }), "");

    ASSERT_TRUE(locate(*m.table, "USA"));
    EXPECT_EQ(errorOf([&] { m.table->deleteRecord(); }), "");

    m.button1Click();
    EXPECT_EQ(rowsText(db->query("select b.country, b.currency, r.region from country_base b "
                                 "left join region r on r.country = b.country order by b.country")),
              "Germany|Euro|,Italy|Lira|South,Spain|Euro|Iberia");
}

TEST_P(IBView, PostedRowShowsTheStoredExpression)
{
    IbModule m(*db, "V_EXPR");
    m.button1Click();
    ASSERT_TRUE(m.table->active());
    EXPECT_TRUE(m.table->fieldByName("LABEL")->readOnly());

    ASSERT_TRUE(locate(*m.table, "Italy"));
    m.table->edit();
    m.table->fieldByName("CURRENCY")->setValue("Lira");
    EXPECT_EQ(errorOf([&] { m.table->post(); }), "");
    EXPECT_EQ(m.table->fieldByName("LABEL")->value().toString(), "Italy/Lira");

    m.table->insert();
    m.table->fieldByName("COUNTRY")->setValue("Malta");
    m.table->fieldByName("CURRENCY")->setValue("Pound");
    EXPECT_EQ(errorOf([&] { m.table->post(); }), "");
    EXPECT_EQ(m.table->fieldByName("LABEL")->value().toString(), "Malta/Pound");
    EXPECT_EQ(errorOf([&] { m.table->deleteRecord(); }), "");

    m.button1Click();
    EXPECT_EQ(rowsText(db->query("select label from v_expr order by country")), "Germany/Euro,Italy/Lira,USA/Dollar");
}

TEST_P(IBView, RowEditedOutOfTheViewStaysAsPosted)
{
    // The read back finds no row: the post stands, the row shows what was posted.
    IbModule m(*db, "V_EU");
    m.button1Click();
    ASSERT_TRUE(locate(*m.table, "Italy"));
    m.table->edit();
    m.table->fieldByName("CURRENCY")->setValue("Lira");
    m.table->fieldByName("EU")->setValue(0);
    EXPECT_EQ(errorOf([&] { m.table->post(); }), "");
    EXPECT_EQ(m.table->state(), DataSetState::Browse);
    EXPECT_EQ(m.table->fieldByName("CURRENCY")->value().toString(), "Lira");
    EXPECT_EQ(m.table->fieldByName("EU")->value().toInt(), 0);
    m.button1Click();
    EXPECT_EQ(db->scalar("select currency || '|' || eu from country_base where country = 'Italy'"), "Lira|0");
}

TEST_P(IBView, NewRowSharingItsKeyWithOthersStaysAsTyped)
{
    // A view over a join that repeats a country once per city shows COUNTRY_BASE's key but not
    // CITY's: a new row's key values match several rows, none of which is taken for it. The view
    // has a trigger for inserts only: it takes inserts, and says it takes no other change.
    db->run("create table city (name varchar(20) not null primary key, country varchar(15), people integer);\n"
            "insert into city values ('Rome', 'Italy', 3);\n"
            "insert into city values ('Milan', 'Italy', 1);\n"
            "create view v_city (country, currency, people) as select b.country, b.currency, c.people "
            "from country_base b join city c on c.country = b.country;\n");
    db->execute("create trigger v_city_bi for v_city before insert as begin "
                "insert into city values (new.country || '-' || new.people, new.country, new.people); end");
    IbModule m(*db, "V_CITY");
    m.button1Click();
    EXPECT_EQ(m.table->viewKeyFields(), QStringList{"COUNTRY"});
    m.table->insert();
    m.table->fieldByName("COUNTRY")->setValue("Italy");
    m.table->fieldByName("CURRENCY")->setValue("Typed");
    m.table->fieldByName("PEOPLE")->setValue(5);
    EXPECT_EQ(errorOf([&] { m.table->post(); }), "");
    EXPECT_EQ(m.table->fieldByName("CURRENCY")->value().toString(), "Typed");
    EXPECT_EQ(errorOf([&] { m.table->edit(); }), "Cannot update. (No update query)");
    EXPECT_EQ(errorOf([&] { m.table->deleteRecord(); }), "Cannot delete from dataset. (No delete query)");
    m.button1Click();
    EXPECT_EQ(db->scalar("select count(*) from v_city where country = 'Italy'"), "3");
}

TEST_P(IBView, ReadOnlyViewSendsNothingAndSaysWhy)
{
    TcpRelay relay;
    IbModule m(*db, "V_DISTINCT", GetParam() == Location::Server ? db->nameThroughPort(relay.port()) : QString());
    m.button1Click();
    ASSERT_TRUE(m.table->active());
    EXPECT_FALSE(m.table->canModify());
    EXPECT_TRUE(m.table->readOnlyReason().contains("cannot update read-only view V_DISTINCT"))
        << m.table->readOnlyReason().toStdString();
    relay.resetRequests();
    EXPECT_EQ(errorOf([&] { m.table->edit(); }), "Cannot modify a read-only dataset");
    EXPECT_EQ(errorOf([&] { m.table->insert(); }), "Cannot modify a read-only dataset");
    EXPECT_EQ(errorOf([&] { m.table->deleteRecord(); }), "Cannot delete from dataset. (No delete query)");
    EXPECT_EQ(relay.requests(), 0);
    EXPECT_EQ(m.table->state(), DataSetState::Browse);
    // The reason stays for the run, as the table stays read-only; ReadOnly turned off forgets it.
    m.button1Click();
    EXPECT_TRUE(m.table->readOnlyReason().contains("cannot update read-only view"));
    m.table->setReadOnly(false);
    EXPECT_EQ(m.table->readOnlyReason(), "");
    m.table->setReadOnly(true);
    EXPECT_EQ(m.table->readOnlyReason(), "V_DISTINCT is opened read-only (ReadOnly is set).");
}

TEST(IBViewRoundTrips, EachActionOnAViewCostsItsExactRequests)
{
    // What a view costs across a network, counted through a relay (a table: IBRoundTrips). A
    // view's opening prepares its changes and the two reads of a posted row. A post asks for
    // its affected rows and reads the row back by its key; an insert reads its row back by the
    // view's key columns; a delete asks for its affected rows.
    if (!serverAvailable())
        GTEST_SKIP() << "no loopback server";
    TempDatabase db(Location::Server, viewSchema);
    addViewTriggers(db);
    struct Case {
        const char* view;
        int open, post, insert, remove;
    };
    const std::vector<Case> cases = {
        {"COUNTRY", 9, 3, 2, 2},
        {"V_JOIN", 9, 3, 2, 2},
        {"V_EXPR", 9, 3, 2, 2},
    };
    TcpRelay relay;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        IbModule m(db, c.view, db.nameThroughPort(relay.port()));
        m.db->setConnected(true);
        auto requests = [&](auto&& action) {
            relay.resetRequests();
            action();
            return relay.requests();
        };
        EXPECT_EQ(requests([&] {
                      m.table->open();
                      m.table->ensureRows(20);
                  }),
                  c.open);
        ASSERT_TRUE(locate(*m.table, "Italy"));
        EXPECT_EQ(requests([&] {
                      m.table->edit();
                      m.table->fieldByName("CURRENCY")->setValue("Lira");
                      m.table->post();
                  }),
                  c.post);
        EXPECT_EQ(requests([&] {
                      m.table->insert();
                      m.table->fieldByName("COUNTRY")->setValue("Atlantis");
                      m.table->fieldByName("CURRENCY")->setValue("Shell");
                      if (auto* eu = m.table->findField("EU"))
                          eu->setValue(1);
                      m.table->post();
                  }),
                  c.insert);
        EXPECT_EQ(requests([&] { m.table->deleteRecord(); }), c.remove);
        m.table->close();
        m.db->setConnected(false);
    }
    EXPECT_EQ(db.scalar("select count(*) from country_base where country = 'Atlantis'"), "0");
    EXPECT_EQ(db.scalar("select currency from country_base where country = 'Italy'"), "Lira");
}
