// The statements the table sends, as the server receives them, and the insert's returned row that
// gives a row added in this opening its real database key and its stored values.
#include "IbTestModule.h"

#include <gtest/gtest.h>

using namespace fbtest;

TEST(IBStatements, TextsAsSent)
{
    using S = TIBTable::Stmt;
    struct Case {
        const char* table;
        S which;
        QString text;
    };
    const std::vector<Case> cases = {
        // Nothing asks for an updated row back (in-process the affected rows tell that it was found;
        // the remote texts are in IBRoundTripsTest).
        {"COUNTRY", S::Update, "update \"COUNTRY\" set \"COUNTRY\" = ?, \"CURRENCY\" = ? where RDB$DB_KEY = ?"},
        {"COUNTRY", S::Insert, "insert into \"COUNTRY\" (\"COUNTRY\", \"CURRENCY\") values (?, ?) "
                               "returning \"COUNTRY\", \"CURRENCY\", RDB$DB_KEY"},
        {"COUNTRY", S::Delete, "delete from \"COUNTRY\" where RDB$DB_KEY = ?"},
        {"My \"T\"", S::Update, "update \"My \"\"T\"\"\" set \"A\"\"B\" = ?, \"c d\" = ? where RDB$DB_KEY = ? "
                                "returning \"A\"\"B\", \"c d\", \"E\", RDB$DB_KEY"},
        // A computed column is returned (by the update too, as the server may change it), never written.
        {"My \"T\"", S::Insert, "insert into \"My \"\"T\"\"\" (\"A\"\"B\", \"c d\") values (?, ?) "
                                "returning \"A\"\"B\", \"c d\", \"E\", RDB$DB_KEY"},
        {"My \"T\"", S::Delete, "delete from \"My \"\"T\"\"\" where RDB$DB_KEY = ?"},
    };
    TempDatabase db(Location::Embedded, countryTableSql() + "create table \"My \"\"T\"\"\" (\"A\"\"B\" integer, \"c d\" varchar(5), "
                                                            "e computed by (\"A\"\"B\" + 1));\n");
    for (const char* table : {"COUNTRY", "My \"T\""}) {
        IbModule m(db, table);
        m.button1Click();
        EXPECT_EQ(m.db->sqlDialect(), 3);
        for (const Case& c : cases) {
            if (QString(c.table) != table)
                continue;
            SCOPED_TRACE(c.text.toStdString());
            EXPECT_EQ(m.table->statementText(c.which).toStdString(), c.text.toStdString());
        }
    }
}

TEST(IBStatements, RowAddedInThisOpeningIsStoredRowWithItsRealKey)
{
    // Each new row is inserted, deleted, inserted again and edited, all in one opening; then the
    // committed table must hold exactly the expected rows.
    struct Case {
        const char* name;
        const char* setup;
        const char* table;
        QVariantList newRow;  // values for the fields in order; invalid = left NULL
        QString shown;        // the new row's fields as shown after the post, joined by "|"
        QString stored;       // the committed table: rows sorted as text, columns joined by "|", rows by ","
    };
    const std::vector<Case> cases = {
        {"primary key index with a name of its own, a NULL column",
         "create table nazivi (db_id integer not null, nazivl varchar(20), note varchar(10), "
         "constraint pk_nazivi primary key (db_id));\n"
         "create unique index idx_nazivi_1 on nazivi (nazivl);\n"
         "insert into nazivi values (1, 'one', 'x');\n",
         "NAZIVI", {7, "seven", QVariant()}, "7|seven|", "1|one|x,7|seven|new"},
        {"no unique index: an identical row already exists", "create table plain (a integer, b varchar(10));\n"
                                                              "insert into plain values (1, 'x');\n",
         "PLAIN", {1, "x"}, "1|x", "1|new,1|x"},
        {"a trigger sets the key from a generator and fills a column left empty",
         "create table keyed (id integer not null primary key, made varchar(5), v varchar(10));\n"
         "create generator g_keyed;\n"
         "set generator g_keyed to 100;\n"
         "insert into keyed (id, made, v) values (1, 'old', 'a');\n",
         "KEYED", {5, QVariant(), "b"}, "101|trig|b", "102|trig|new,1|old|a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDatabase db(Location::Embedded, c.setup);
        if (QString(c.table) == "KEYED")
            db.execute("create trigger keyed_bi for keyed before insert as begin new.id = gen_id(g_keyed, 1); "
                       "if (new.made is null) then new.made = 'trig'; end");
        IbModule m(db, c.table);
        m.button1Click();
        auto addRow = [&] {
            m.table->append();
            for (int i = 0; i < int(c.newRow.size()); ++i)
                if (c.newRow[i].isValid())
                    m.table->field(i)->setValue(c.newRow[i]);
            m.table->post();
        };
        addRow();
        QStringList shown;
        for (int i = 0; i < m.table->fieldCount(); ++i)
            shown << m.table->field(i)->displayText();
        EXPECT_EQ(shown.join('|').toStdString(), c.shown.toStdString());
        EXPECT_EQ(errorOf([&] { m.table->deleteRecord(); }), QString());
        addRow();
        EXPECT_EQ(errorOf([&] {
                      m.table->edit();
                      m.table->field(m.table->fieldCount() - 1)->setText("new");
                      m.table->post();
                  }),
                  QString());
        m.button1Click();
        QStringList rows;
        for (const QStringList& r : db.query(QString("select * from %1").arg(c.table)))
            rows << r.join('|');
        rows.sort();
        EXPECT_EQ(rows.join(',').toStdString(), c.stored.toStdString());
    }
}
