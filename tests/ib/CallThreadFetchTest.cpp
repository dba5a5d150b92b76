// Fetching from a server through the connection's call thread (as under the application's window,
// where a ServerWait is installed): the thread hands over rows in batches, which must arrive whole,
// in order, once each, and never outlive the cursor they came from.
#include "IbTestModule.h"
#include "ibclient/ClientApi.h"
#include "support/SilentWait.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace fbtest;

namespace {

constexpr int rowCount = 3000;

QString numberedRowsSql()
{
    return QStringLiteral("create table NUMBERS (ID integer not null primary key, NAME varchar(20), AMOUNT numeric(9,2));\n"
                          "execute block as declare i int = 1; begin while (i <= %1) do begin "
                          "insert into NUMBERS values (:i, iif(mod(:i, 7) = 0, null, 'Row ' || :i), :i * 0.25); "
                          "i = i + 1; end end;\n")
        .arg(rowCount);
}

}  // namespace

class CallThreadFetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!serverAvailable())
            GTEST_SKIP() << "the loopback server is not reachable";
    }
};

TEST_F(CallThreadFetch, TableFetchesEveryRowInOrderOnce)
{
    TempDatabase t(Location::Server, numberedRowsSql());
    InstalledSilentWait wait;
    IbModule m(t, QStringLiteral("NUMBERS"));
    m.db->setConnected(true);
    m.table->open();
    m.table->last();
    ASSERT_EQ(m.table->recordCount(), rowCount);
    EXPECT_TRUE(m.table->eof());
    m.table->first();
    for (int id = 1; id <= rowCount; ++id, m.table->next()) {
        ASSERT_EQ(m.table->fieldByName("ID")->value().toInt(), id);
        const QVariant name = m.table->fieldByName("NAME")->value();
        ASSERT_EQ(name.isNull(), id % 7 == 0) << id;
        if (!name.isNull()) {
            ASSERT_EQ(name.toString(), QStringLiteral("Row %1").arg(id));
        }
        // numeric(9,2): the exact scaled integer of id * 0.25.
        ASSERT_EQ(m.table->fieldByName("AMOUNT")->value().value<Decimal>(), (Decimal{qint64(id) * 25, 2})) << id;
    }
}

TEST_F(CallThreadFetch, RowsAheadGoWithTheirCursor)
{
    TempDatabase t(Location::Server, numberedRowsSql());
    InstalledSilentWait wait;
    IbModule m(t, QStringLiteral("NUMBERS"));
    m.db->setConnected(true);
    // A refresh runs the select anew while rows of the old cursor were fetched ahead.
    m.table->open();
    ASSERT_TRUE(m.table->ensureRows(5));
    m.table->refresh();
    EXPECT_EQ(m.table->fieldByName("ID")->value().toInt(), 1);
    m.table->last();
    EXPECT_EQ(m.table->recordCount(), rowCount);

    // The binding alone: a second execute starts again at the first row.
    ibclient::Statement st;
    ibclient::Transaction tr;
    tr.start(m.db->attachment(), ibclient::readOnlyTpb());
    st.prepare(m.db->attachment(), tr, QStringLiteral("select ID from NUMBERS order by ID"), 3);
    for (int round = 0; round < 2; ++round) {
        st.execute(tr);
        for (int id = 1; id <= 40; ++id) {
            ASSERT_TRUE(st.fetch());
            qint32 n;
            std::memcpy(&n, st.columnData(0), 4);
            ASSERT_EQ(n, id) << "round " << round;
        }
        st.closeCursor();
    }
    st.free();
    tr.commit();
}
