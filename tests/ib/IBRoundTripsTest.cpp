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
        std::string update;
    };
    // Opening: the transaction's start, the catalogue (one statement, run once), the select's
    // prepare, the update's, insert's and delete's prepares, the select's execute with its first
    // rows.
    const std::vector<Case> cases = {
        {"COUNTRY", "Atlantis", 7, 1, 1, 1, 3,
         "update \"COUNTRY\" set \"COUNTRY\" = ?, \"CURRENCY\" = ? where RDB$DB_KEY = ? returning RDB$DB_KEY"},
        {"CALC", "2", 7, 1, 1, 1, 3,
         "update \"CALC\" set \"ID\" = ?, \"NAME\" = ?, \"MADE\" = ?, \"NOTE\" = ? where RDB$DB_KEY = ? "
         "returning \"ID\", \"NAME\", \"MADE\", \"NAME_LENGTH\", \"NOTE\", RDB$DB_KEY"},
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
        // The update returns the key alone, or the whole row when the server gives fields values.
        EXPECT_EQ(m.table->statementText(TIBTable::Stmt::Update).toStdString(), c.update);
        EXPECT_EQ(m.table->statementText(TIBTable::Stmt::Delete).toStdString(),
                  QString("delete from \"%1\" where RDB$DB_KEY = ? returning RDB$DB_KEY").arg(c.table).toStdString());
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
        // At most the statements' release, the commit and the detach, as a raw loop's; the release
        // is sometimes answered before the commit goes out (no wait) and then counts apart.
        EXPECT_LE(requests([&] {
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

TEST(IBRoundTrips, TheOneRequestCatalogueReadGivesWhatTheRowByRowReadGives)
{
    // Across a network the catalogue is read as one row of lists, in-process as rows: the same
    // schema must open the same way both roads (indexes and their options, the primary order,
    // computed, defaulted and required columns, precision, names with blanks or quotes, and a
    // missing table).
    if (!serverAvailable())
        GTEST_SKIP() << "no loopback server";
    const QString schema =
        countryTableSql()
        + "create table nazivi (db_id integer not null, nazivl varchar(20), constraint pk_nazivi primary key (db_id));\n"
          "create unique index idx_nazivi_1 on nazivi (nazivl);\n"
          "create descending index idx_nazivi_2 on nazivi (nazivl, db_id);\n"
          "create table \" LEAD\" (\" K\" integer not null primary key, \" C\" computed by (\" K\" * 2));\n"
          "create table \"Q'T\" (a integer generated by default as identity not null, b numeric(9,2) default 1 not null, "
          "c varchar(5) not null, d date, constraint pk_q primary key (a, c));\n"
          "create table \"two_keys\" (x integer not null, y varchar(3) not null, primary key (y, x));\n";
    TempDatabase local(Location::Embedded, schema), server(Location::Server, schema);
    auto opening = [](const TempDatabase& db, const QString& table) {
        IbModule m(db, table);
        QString out = errorOf([&] { m.button1Click(); });
        out += QString("|state %1|").arg(m.state());
        if (!m.table->active())
            return out;
        for (const QVariant& index : m.table->indexDefs()) {
            const QVariantMap i = index.toMap();
            out += i["Name"].toString() + ":" + i["Fields"].toString() + ":" + i["Options"].toStringList().join(",") + ";";
        }
        out += "|" + m.table->primaryIndexFields().join(",") + "|";
        for (int f = 0; f < m.table->fieldCount(); ++f) {
            const FieldDef& d = m.table->field(f)->def();
            out += QString("%1 %2 %3 %4 %5 %6;").arg(d.name).arg(d.size).arg(d.computed).arg(d.hasDefault).arg(d.required).arg(d.readOnly);
        }
        // The update and delete differ by design: remotely they return the key (IBRoundTrips
        // EachActionCostsItsExactRequests), in-process they ask for the affected rows.
        for (auto s : {TIBTable::Stmt::Select, TIBTable::Stmt::Insert})
            out += "|" + m.table->statementText(s);
        return out;
    };
    for (const char* table : {"COUNTRY", "NAZIVI", " LEAD", "Q'T", "two_keys", "NOPE"}) {
        SCOPED_TRACE(table);
        const QString expected = opening(local, table);
        EXPECT_EQ(opening(server, table).toStdString(), expected.toStdString());
        // Something was read: the test compares answers, not two empty ones.
        if (QString(table) != "NOPE") {
            EXPECT_TRUE(expected.contains("|state C|")) << expected.toStdString();
        }
    }
    EXPECT_TRUE(opening(local, "NAZIVI").contains("IDX_NAZIVI_2:NAZIVL;DB_ID:ixDescending;"));
}

TEST(IBRoundTrips, ARowNotFoundIsToldByTheSameRequest)
{
    // Remotely the update and delete learn from their returned key, in their one request, that
    // they matched nothing (the row was deleted in the same transaction by another table).
    if (!serverAvailable())
        GTEST_SKIP() << "no loopback server";
    TempDatabase db(Location::Server, countryTableSql());
    TcpRelay relay;
    IbModule m(db, "COUNTRY", db.nameThroughPort(relay.port()));
    m.button1Click();
    TIBTable other(nullptr);
    other.setDatabase(m.db.get());
    other.setTransaction(m.tr.get());
    other.setTableName("COUNTRY");
    other.open();
    other.deleteRecord();
    const QString current = m.table->fieldByName("COUNTRY")->value().toString();
    ASSERT_EQ(current, "Australia");
    const QString notFound = "The row was not found in the database; another user may have changed or deleted it. ";
    relay.resetRequests();
    m.table->edit();
    m.table->fieldByName("CURRENCY")->setValue("Gold");
    QString cls;
    EXPECT_EQ(errorOf([&] { m.table->post(); }, &cls), notFound + "Nothing was saved");
    EXPECT_EQ(m.table->state(), DataSetState::Edit);
    EXPECT_EQ(relay.requests(), 1);
    m.table->cancel();
    relay.resetRequests();
    EXPECT_EQ(errorOf([&] { m.table->deleteRecord(); }), notFound + "Nothing was deleted");
    EXPECT_EQ(relay.requests(), 1);
    EXPECT_EQ(m.table->fieldByName("COUNTRY")->value().toString(), current);
}
