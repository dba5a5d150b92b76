// The shared Firebird fixtures, checked against both engines: other layers' tests rely on them.
#include "support/FirebirdFixture.h"

#include <gtest/gtest.h>

using namespace fbtest;

// The inner scope destroys the database before the last check; the path is copied out so that the
// file's removal can still be tested.
TEST(FirebirdFixture, EmbeddedDatabaseSeesCommittedRowsOnlyAfterCommit)
{
    QString path;
    {
        TempDatabase db(Location::Embedded, countryTableSql());
        path = db.path();
        EXPECT_EQ(db.scalar("select count(*) from country"), QString::number(countryRowCount));
        auto writer = db.connect();
        EXPECT_EQ(writer->execute("update country set currency = ? where country = ?", {"Kuna", "USA"}), 1);
        // The writer's update is still uncommitted, so the fixture's own read must give the old
        // value; after the commit the same read gives the new one.
        EXPECT_EQ(db.scalar("select currency from country where country = 'USA'"), "Dollar");
        writer->commit();
        EXPECT_EQ(db.scalar("select currency from country where country = 'USA'"), "Kuna");
        // A null parameter makes the comparison unknown in SQL, never true, so no row matches.
        EXPECT_TRUE(db.query("select currency from country where country = ?", {QVariant()}).empty());
    }
    EXPECT_FALSE(QFile::exists(path));
}

TEST(FirebirdFixture, ServerUserAndRelay)
{
    if (!serverAvailable())
        GTEST_SKIP() << "no loopback Firebird server";
    TempDatabase db(Location::Server, countryTableSql());
    ServerUser user(db);
    db.execute(QStringLiteral("grant select on country to %1").arg(user.name()));
    // This user holds select and nothing else, so the count works while the delete is refused with
    // -551, the code for a missing right.
    FbConnection limited(db.name(), user.name(), user.password());
    EXPECT_EQ(limited.scalar("select count(*) from country"), QString::number(countryRowCount));
    try {
        limited.execute("delete from country");
        FAIL() << "delete without rights succeeded";
    } catch (const FbError& e) {
        EXPECT_EQ(e.sqlCode, -551);
    }

    TcpRelay relay;
    FbConnection through(db.nameThroughPort(relay.port()), "SYSDBA", serverPassword());
    EXPECT_EQ(through.scalar("select count(*) from country"), QString::number(countryRowCount));
    // The connection has already answered one query, so the -902 below comes from losing an open
    // link, not from a failed connect.
    relay.cut();
    try {
        through.query("select * from country");
        FAIL() << "query through a cut relay succeeded";
    } catch (const FbError& e) {
        EXPECT_EQ(e.sqlCode, -902) << e.text.toStdString();
    }
}
