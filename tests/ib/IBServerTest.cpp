// What needs the loopback server: rights refused by the server, and a connection lost under the
// table (a relay of the test's own is cut; the shared server is never touched).
#include "IbTestModule.h"
#include "support/EnvSetting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

using namespace fbtest;

namespace {

QString bigCountrySql()
{
    // COUNTRY with enough rows that the client cannot have buffered them all at opening.
    return countryTableSql()
        + "execute block as declare i int = 0; begin while (i < 5000) do begin "
          "insert into country values ('X' || :i, 'Cur'); i = i + 1; end end;\n";
}

// Ends the test program when the guarded code has not returned in time: a call on a connection
// the server ended can wait for ever, and a hang must fail the test, not the run's time limit.
class Watchdog {
public:
    explicit Watchdog(int seconds, const char* what)
        : thread_([this, seconds, what] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return finished_; })) {
                  std::fprintf(stderr, "watchdog: %s did not return within %d s\n", what, seconds);
                  std::_Exit(3);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

}  // namespace

class IBServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!serverAvailable())
            GTEST_SKIP() << "no loopback Firebird server";
    }
};

TEST_F(IBServer, SelectRefusedForLackOfRightsGivesStateD)
{
    TempDatabase db(Location::Server, countryTableSql() + "revoke all on country from public;\n");
    ServerUser user(db);
    IbModule m(db.name(), user.name(), user.password(), "COUNTRY");
    QString cls;
    EXPECT_EQ(errorOf([&] { m.button1Click(); }, &cls), "no permission for SELECT access to TABLE COUNTRY");
    EXPECT_EQ(cls, "EIBInterBaseRoleError");
    EXPECT_EQ(m.state(), 'D');
}

TEST_F(IBServer, ChangesTheRightsRuleOutAreUnavailableFromTheOpeningWithoutAskingTheServer)
{
    // The user's rights are read with the catalogue at the opening: a change they rule out is
    // refused at once, with no request; one they allow is available (and prepared at its first
    // use). Grants to the user, to PUBLIC and to the role the user logs in with all count.
    struct Case {
        const char* name;
        std::vector<QString> grants;  // %1: the user
        QString role;                 // logged in with it when not empty
        bool update, insert, remove;
    };
    const std::vector<Case> cases = {
        {"select only", {"grant select on country to %1"}, {}, false, false, false},
        {"update to the user", {"grant select on country to %1", "grant update on country to %1"}, {}, true, false, false},
        {"insert to PUBLIC", {"grant select on country to %1", "grant insert on country to public"}, {}, false, true, false},
        {"delete through a role",
         {"create role country_editor", "grant country_editor to %1", "grant select, delete on country to country_editor"},
         "COUNTRY_EDITOR", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDatabase db(Location::Server, countryTableSql() + "revoke all on country from public;\n");
        ServerUser user(db);
        for (const QString& grant : c.grants)
            db.execute(grant.arg(user.name()));
        TcpRelay relay;
        IbModule m(db.nameThroughPort(relay.port()), user.name(), user.password(), "COUNTRY");
        if (!c.role.isEmpty())
            m.db->setParams(m.db->params() << "sql_role_name=" + c.role);
        m.button1Click();
        ASSERT_TRUE(m.table->active());
        EXPECT_TRUE(m.table->canModify());  // the rights do not make the whole table read-only
        EXPECT_FALSE(m.table->readOnly());
        EXPECT_EQ(m.table->statementAvailable(TIBTable::Stmt::Update), c.update);
        EXPECT_EQ(m.table->statementAvailable(TIBTable::Stmt::Insert), c.insert);
        EXPECT_EQ(m.table->statementAvailable(TIBTable::Stmt::Delete), c.remove);
        relay.resetRequests();
        if (!c.update)
            EXPECT_EQ(errorOf([&] { m.table->edit(); }), "Cannot update. (No update query)");
        if (!c.insert) {
            EXPECT_EQ(errorOf([&] { m.table->insert(); }), "Cannot insert into dataset. (No insert query)");
            EXPECT_EQ(errorOf([&] { m.table->append(); }), "Cannot insert into dataset. (No insert query)");
        }
        if (!c.remove)
            EXPECT_EQ(errorOf([&] { m.table->deleteRecord(); }), "Cannot delete from dataset. (No delete query)");
        EXPECT_EQ(relay.requests(), 0);
        EXPECT_EQ(m.table->state(), DataSetState::Browse);
        // What is allowed is done.
        if (c.update) {
            m.table->edit();
            m.table->fieldByName("CURRENCY")->setValue("Gold");
            EXPECT_EQ(errorOf([&] { m.table->post(); }), "");
        }
        if (c.insert) {
            m.table->insert();
            m.table->fieldByName("COUNTRY")->setValue("Atlantis");
            m.table->fieldByName("CURRENCY")->setValue("Shell");
            EXPECT_EQ(errorOf([&] { m.table->post(); }), "");
        }
        if (c.remove)
            EXPECT_EQ(errorOf([&] { m.table->deleteRecord(); }), "");
    }
}

TEST_F(IBServer, IscUserLogsInInPlaceOfTheStoredUserName)
{
    TempDatabase db(Location::Server, countryTableSql() + "revoke all on country from public;\n");
    ServerUser user(db);
    db.execute(QStringLiteral("grant select on country to %1").arg(user.name()));
    struct Case {
        QByteArray iscUser;  // null: unset
        QString password;
        QString loggedInAs;  // empty: the login is refused
    };
    const QString login = "Your user name and password are not defined. Ask your database administrator to set up a "
                          "Firebird login";
    const std::vector<Case> cases = {
        {QByteArray(), db.password(), "SYSDBA"},
        {QByteArray(""), db.password(), "SYSDBA"},  // empty counts as unset
        {user.name().toUtf8(), user.password(), user.name()},
        {user.name().toLower().toUtf8(), user.password(), user.name()},
        // The stored user's password does not let the ISC_USER user in: it really logs in as that user.
        {user.name().toUtf8(), db.password(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iscUser.isNull() ? "unset" : c.iscUser.constData());
        EnvSetting env("ISC_USER", c.iscUser);
        IbModule m(db.name(), "SYSDBA", c.password, "COUNTRY");
        const QString error = errorOf([&] { m.button1Click(); });
        if (c.loggedInAs.isEmpty()) {
            EXPECT_EQ(error.toStdString(), login.toStdString());
            EXPECT_EQ(m.state(), 'A');
            continue;
        }
        ASSERT_EQ(error, "");
        EXPECT_EQ(m.db->catalogueQuery("select current_user from rdb$database").at(0).at(0).toString().trimmed(), c.loggedInAs);
        // The stored list is as it was.
        EXPECT_EQ(m.db->params().value(0), "user_name=SYSDBA");
        EXPECT_EQ(m.table->recordCount() > 0, true);
        m.button1Click();
    }
}

TEST_F(IBServer, LostConnectionWhileBrowsingEndsInStateA)
{
    TempDatabase db(Location::Server, bigCountrySql());
    TcpRelay relay;
    IbModule m(db, "COUNTRY", db.nameThroughPort(relay.port()));
    m.button1Click();
    m.table->ensureRows(20);
    relay.cut();
    QString cls;
    const QString message = errorOf([&] { m.table->last(); }, &cls);
    EXPECT_EQ(cls, "EIBInterBaseError");
    // Nothing was posted: the database's message alone.
    EXPECT_TRUE(message == "Error reading data from the connection" || message == "Error writing data to the connection")
        << message.toStdString();
    EXPECT_EQ(m.state(), 'A');
    EXPECT_EQ(m.table->displayRowCount(), 0);
    // The next press connects anew (directly: the relay is gone) and opens again.
    m.db->setDatabaseName(db.name());
    m.button1Click();
    EXPECT_EQ(m.state(), 'C');
}

// The link goes at the closing commit. Cut before the commit, the request may still leave (the
// cut shows only when the answer is read): the client cannot tell that case from an answer lost
// after the server committed, and says which it knows. With the answer dropped after the request
// reached the server, the database holds the change, and the message says the outcome is unknown,
// never that the changes must be made again.
TEST_F(IBServer, LostConnectionDuringTheCommitTellsWhatIsKnownOfTheOutcome)
{
    const QString notCommitted = "The changes posted since the table was opened were not committed; they must be made again";
    const QString unknown = "The commit was sent to the database server, but its answer did not come: whether the "
                            "changes posted since the table was opened were committed is unknown.";
    const QString lookAgain = "Open the table again and look at them before making any of them again";
    for (const bool answerDropped : {false, true}) {
        SCOPED_TRACE(answerDropped ? "answer dropped" : "cut before the commit");
        TempDatabase db(Location::Server, countryTableSql());
        TcpRelay relay;
        IbModule m(db, "COUNTRY", db.nameThroughPort(relay.port()));
        m.button1Click();
        m.table->edit();
        m.table->fieldByName("CURRENCY")->setValue("Lost");
        m.table->post();
        if (answerDropped)
            relay.dropAnswers();
        else
            relay.cut();
        QString cls;
        const QString message = errorOf([&] { m.button1Click(); }, &cls);
        EXPECT_EQ(cls, "EIBInterBaseError");
        const QStringList lines = message.split("\r\n");
        ASSERT_GE(lines.size(), 2) << message.toStdString();
        // A write error: the request never left. A read error: it may have been carried out.
        const bool readError = lines[0] == "Error reading data from the connection";
        EXPECT_TRUE(readError || lines[0] == "Error writing data to the connection") << message.toStdString();
        if (answerDropped)
            EXPECT_TRUE(readError) << message.toStdString();
        if (readError)
            EXPECT_EQ(lines.mid(1), (QStringList{unknown, lookAgain})) << message.toStdString();
        else
            EXPECT_EQ(lines.mid(1), QStringList{notCommitted}) << message.toStdString();
        EXPECT_EQ(m.state(), 'A');
        m.destroy();  // nothing left to do: no call reaches the dead connection
        EXPECT_EQ(db.scalar("select currency from country where country = 'Australia'"), answerDropped ? "Lost" : "ADollar");
    }
}

TEST_F(IBServer, AttachmentEndedByTheServerEndsInStateAWithoutHanging)
{
    struct Case {
        const char* name;
        std::function<void(IbModule&)> operation;
    };
    const std::vector<Case> cases = {
        {"browsing", [](IbModule& m) { m.table->last(); }},
        {"posting",
         [](IbModule& m) {
             m.table->edit();
             m.table->fieldByName("CURRENCY")->setValue("Gone");
             m.table->post();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDatabase db(Location::Server, bigCountrySql());
        IbModule m(db);
        m.button1Click();
        m.table->ensureRows(20);
        const QString id = m.db->catalogueQuery("select current_connection from rdb$database").at(0).at(0).toString();
        {
            auto admin = db.connect();
            EXPECT_EQ(admin->execute("delete from mon$attachments where mon$attachment_id = ?", {id}), 1);
            admin->commit();
        }
        Watchdog watchdog(60, c.name);
        QString cls;
        const QString message = errorOf([&] { c.operation(m); }, &cls);
        EXPECT_EQ(cls, "EIBInterBaseError");
        EXPECT_EQ(message, "connection shutdown");
        EXPECT_EQ(m.state(), 'A');
        EXPECT_EQ(m.table->displayRowCount(), 0);
        // The next press attaches anew.
        m.button1Click();
        EXPECT_EQ(m.state(), 'C');
        m.button1Click();
        EXPECT_EQ(db.scalar("select currency from country where country = 'Australia'"), "ADollar");
    }
}
