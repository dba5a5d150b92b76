// The statements the table sends, as the server receives them, and the read-back that gives a
// row added in this opening its database key.
#include "IbTestModule.h"

#include <gtest/gtest.h>

using namespace fbtest;

TEST(IBStatements, TextsAsSent)
{
    using S = TIBTable::Stmt;
    const QString rereadCountry = "select \"COUNTRY\".*, RDB$DB_KEY as IBX_INTERNAL_DBKEY from \"COUNTRY\" where ";
    const QString rereadT = "select \"My \"\"T\"\"\".*, RDB$DB_KEY as IBX_INTERNAL_DBKEY from \"My \"\"T\"\"\" where ";
    struct Case {
        const char* table;
        S which;
        QString text;
    };
    const std::vector<Case> cases = {
        {"COUNTRY", S::Update, "update \"COUNTRY\" set \"COUNTRY\" = ?, \"CURRENCY\" = ? where RDB$DB_KEY = ?"},
        {"COUNTRY", S::Insert, "insert into \"COUNTRY\" (\"COUNTRY\", \"CURRENCY\") values (?, ?)"},
        {"COUNTRY", S::Delete, "delete from \"COUNTRY\" where RDB$DB_KEY = ?"},
        {"COUNTRY", S::KeyReread, rereadCountry + "RDB$DB_KEY = ?"},
        {"COUNTRY", S::PrimaryKeyReread, rereadCountry + "\"COUNTRY\" = ?"},
        {"COUNTRY", S::AllColumnsReread, rereadCountry + "\"COUNTRY\" = ? AND \"CURRENCY\" = ?"},
        {"COUNTRY", S::ReadBack, rereadCountry + "\"COUNTRY\" is not distinct from ?"},
        {"My \"T\"", S::Update, "update \"My \"\"T\"\"\" set \"A\"\"B\" = ?, \"c d\" = ? where RDB$DB_KEY = ?"},
        {"My \"T\"", S::Insert, "insert into \"My \"\"T\"\"\" (\"A\"\"B\", \"c d\") values (?, ?)"},
        {"My \"T\"", S::Delete, "delete from \"My \"\"T\"\"\" where RDB$DB_KEY = ?"},
        {"My \"T\"", S::KeyReread, rereadT + "RDB$DB_KEY = ?"},
        {"My \"T\"", S::AllColumnsReread, rereadT + "\"A\"\"B\" = ? AND \"c d\" = ?"},
        {"My \"T\"", S::ReadBack, rereadT + "\"A\"\"B\" is not distinct from ? AND \"c d\" is not distinct from ?"},
    };
    TempDatabase db(Location::Embedded, countryTableSql() + "create table \"My \"\"T\"\"\" (\"A\"\"B\" integer, \"c d\" varchar(5));\n");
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
        if (QString(table) != "COUNTRY") {
            // No primary index known: no primary-key re-read.
            EXPECT_FALSE(m.table->statementAvailable(S::PrimaryKeyReread));
        }
    }
}

TEST(IBStatements, RowAddedInThisOpeningCanBeEditedAndDeleted)
{
    struct Case {
        const char* name;
        const char* setup;
        const char* table;
        QVariantList newRow;     // values for the fields in order; invalid = left NULL
        QString readBackWhere;   // the read-back's condition
    };
    const std::vector<Case> cases = {
        {"primary key index with a name of its own, a NULL column",
         "create table nazivi (db_id integer not null, nazivl varchar(20), note varchar(10), "
         "constraint pk_nazivi primary key (db_id));\n"
         "create unique index idx_nazivi_1 on nazivi (nazivl);\n"
         "insert into nazivi values (1, 'one', 'x');\n",
         "NAZIVI", {7, "seven", QVariant()}, "\"DB_ID\" is not distinct from ?"},
        {"no unique index, a NULL column", "create table plain (a integer, b varchar(10));\n"
                                          "insert into plain values (1, 'x');\n",
         "PLAIN", {2, QVariant()}, "\"A\" is not distinct from ? AND \"B\" is not distinct from ?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDatabase db(Location::Embedded, c.setup);
        IbModule m(db, c.table);
        m.button1Click();
        EXPECT_TRUE(m.table->statementText(TIBTable::Stmt::ReadBack).endsWith(c.readBackWhere));
        const QString first = m.table->field(0)->fieldName();
        const QString last = m.table->field(m.table->fieldCount() - 1)->fieldName();
        m.table->append();
        for (int i = 0; i < int(c.newRow.size()); ++i)
            m.table->field(i)->setValue(c.newRow[i]);
        m.table->post();
        m.table->edit();
        m.table->field(m.table->fieldCount() - 1)->setText("new");
        m.table->post();
        m.button1Click();
        EXPECT_EQ(db.scalar(QString("select %1 from %2 where %3 = ?").arg(last, c.table, first), {c.newRow[0]}), "new");
        m.button1Click();
        m.table->last();
        ASSERT_EQ(m.table->field(0)->value(), c.newRow[0]);
        // The same row once more, in the same opening: added, then deleted.
        m.table->append();
        m.table->field(0)->setValue(99);
        m.table->post();
        m.table->deleteRecord();
        m.button1Click();
        EXPECT_EQ(db.scalar(QString("select count(*) from %1 where %2 = 99").arg(c.table, first)), "0");
        EXPECT_EQ(db.scalar(QString("select count(*) from %1").arg(c.table)), "2");
    }
}

TEST(IBStatements, TwinRowLendsNoKey)
{
    // Two rows with the same values cannot be told apart: the new one keeps an unknown key, so an
    // edit finds no row and says so, and its twin stays untouched.
    TempDatabase db(Location::Embedded, "create table plain (a integer, b varchar(10));\n"
                                        "insert into plain values (1, 'x');\n");
    IbModule m(db, "PLAIN");
    m.button1Click();
    m.table->append();
    m.table->fieldByName("A")->setValue(1);
    m.table->fieldByName("B")->setValue("x");
    m.table->post();
    m.table->edit();
    m.table->fieldByName("B")->setValue("y");
    QString cls;
    EXPECT_TRUE(errorOf([&] { m.table->post(); }, &cls).startsWith("The row was not found"));
    EXPECT_EQ(cls, "EIBRowNotFound");
    m.table->cancel();
    EXPECT_TRUE(errorOf([&] { m.table->deleteRecord(); }).startsWith("The row was not found"));
    m.button1Click();
    EXPECT_EQ(db.scalar("select count(*) from plain where a = 1 and b = 'x'"), "2");
}
