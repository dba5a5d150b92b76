// The requests each user action sends to a database server, counted through a relay between the
// client and the loopback server: exact counts, so that a change cannot add one unnoticed. Each
// request is a round trip, which across a network costs its latency whatever its size.
#include "IbTestModule.h"

#include <gtest/gtest.h>

using namespace fbtest;

TEST(IBRoundTrips, EachActionCostsItsExactRequests)
{
    if (!serverAvailable())
        GTEST_SKIP() << "no loopback server";
    // A plain table, and one where the server gives fields values of its own (a default, a
    // computed column, a trigger): its post and insert still hand the row back in the same request.
    TempDatabase db(Location::Server,
                    countryTableSql()
                        + "create table calc (id integer not null primary key, name varchar(20), "
                          "made date default current_date, name_length computed by (char_length(name)), note varchar(10));\n");
    db.execute("create trigger calc_bu for calc before update as begin new.note = 'changed'; end");
    db.execute("insert into calc (id, name) values (1, 'one')");
    struct Case {
        const char* table;
        const char* newKey;  // the first field of an inserted row
        int open, post, insert, remove, close;
    };
    // Opening: the transaction's start, the catalogue (one statement, run once), the select's
    // prepare, the update's, insert's and delete's prepares, the select's execute with its first
    // rows. Closing: the statements' release, the commit and the detach (as a raw loop's).
    const std::vector<Case> cases = {
        {"COUNTRY", "Atlantis", 7, 1, 1, 1, 3},
        {"CALC", "2", 7, 1, 1, 1, 3},
    };
    TcpRelay relay;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        IbModule m(db, c.table, db.nameThroughPort(relay.port()));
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
        EXPECT_EQ(requests([&] {
                      m.table->edit();
                      m.table->field(1)->setValue("Edited");
                      m.table->post();
                  }),
                  c.post);
        EXPECT_EQ(requests([&] {
                      m.table->insert();
                      m.table->field(0)->setValue(c.newKey);
                      m.table->field(1)->setValue("New");
                      m.table->post();
                  }),
                  c.insert);
        if (QString(c.table) == "CALC") {
            // What the server gave the rows came back with the post and the insert.
            EXPECT_EQ(m.table->fieldByName("NAME_LENGTH")->value().toInt(), 3);
            m.table->first();
            EXPECT_EQ(m.table->fieldByName("NAME_LENGTH")->value().toInt(), 6);
            EXPECT_EQ(m.table->fieldByName("NOTE")->value().toString(), "changed");
            m.table->last();
        }
        EXPECT_EQ(requests([&] { m.table->deleteRecord(); }), c.remove);
        EXPECT_EQ(requests([&] {
                      m.table->close();
                      m.db->setConnected(false);
                  }),
                  c.close);
        // A second opening in the run costs the same: nothing is asked twice, nothing skipped.
        m.db->setConnected(true);
        EXPECT_EQ(requests([&] {
                      m.table->open();
                      m.table->ensureRows(20);
                  }),
                  c.open);
        m.table->close();
        m.db->setConnected(false);
    }
    EXPECT_EQ(db.scalar("select count(*) from country where country = 'Atlantis'"), "0");
    EXPECT_EQ(db.scalar("select name || '|' || note from calc where id = 1"), "Edited|changed");
}
