// A database server that stops answering while the real window posts, fetches further rows or
// commits at the closing press (a stalled network, made by a relay that stops forwarding): the
// window keeps painting, the wait is shown (busy cursor, then the question), and the user either
// gives the connection up (the table closed and the connection ended, the message, nothing
// committed) or waits until the network comes back and the operation completes as if nothing
// had happened.
#include "support/EnvSetting.h"
#include "support/FirebirdFixture.h"

#include "app/Unit1.h"
#include "app/Unit2.h"
#include "db/DbClasses.h"
#include "dbctrls/DbCtrlsClasses.h"
#include "forms/Application.h"
#include "forms/ErrorGuard.h"
#include "forms/FormsClasses.h"
#include "ib/IbClasses.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <iostream>
#include <gtest/gtest.h>

using namespace fbtest;

namespace {

// Counts the paint events of the object it filters into `paints`.
struct PaintCounter : QObject {
    int& paints;
    explicit PaintCounter(int& p) : paints(p) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Watches the wait from the event loop, which a QTimer proves is running: asks the window to
// repaint and counts its paints, notes the busy cursor, types into the grid (which must not reach
// the table), and answers the boxes: the question by giving up or by letting the network resume,
// an error box with OK.
class WaitWatcher : public QObject {
public:
    enum class Answer { GiveUp, Resume };

    WaitWatcher(TForm1* window, TcpRelay& relay, Answer answer) : window_(window), relay_(relay), answer_(answer)
    {
        window_->installEventFilter(this);
        connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        timer_.start(50);
    }

    int paintsBeforeQuestion = 0;
    bool busyBeforeQuestion = false;
    QString question;
    QStringList errors;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && question.isEmpty())
            ++paintsBeforeQuestion;
        return false;
    }

private:
    void tick()
    {
        window_->update();
        const QCursor* cursor = QApplication::overrideCursor();
        if (question.isEmpty() && cursor && cursor->shape() == Qt::WaitCursor) {
            if (!busyBeforeQuestion)
                QTest::keyClick(window_->DBGrid1, Qt::Key_Down);  // held back while the call waits
            busyBeforeQuestion = true;
        }
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        QAbstractButton* giveUp = nullptr;
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QLatin1String("Give up"))
                giveUp = b;
        if (!giveUp) {
            errors << box->text();
            box->button(QMessageBox::Ok)->click();
        } else if (question.isEmpty()) {
            question = box->text();
            if (answer_ == Answer::GiveUp)
                giveUp->click();
            else
                relay_.resume();  // the answer that comes must close the question by itself
        }
    }

    TForm1* window_;
    TcpRelay& relay_;
    Answer answer_;
    QTimer timer_;
};

QString manyCountriesSql()
{
    // Enough rows that the client cannot have them all buffered after the opening.
    return countryTableSql()
        + "execute block as declare i int = 0; begin while (i < 3000) do begin "
          "insert into country values ('X' || :i, 'Cur'); i = i + 1; end end;\n";
}

constexpr int rowsInTable = countryRowCount + 3000;

class ServerStall : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registerFormsClasses();
        registerDbClasses();
        registerIbClasses();
        registerDbCtrlsClasses();
    }
    void SetUp() override
    {
        if (!serverAvailable())
            GTEST_SKIP() << "no loopback Firebird server";
    }
};

} // namespace

TEST_F(ServerStall, TheWindowWaitsAliveAndTheUserGivesUpOrWaitsOn)
{
    EnvSetting askAfter("PROJECT1_SERVER_WAIT_SECONDS", "3");
    struct Case {
        const char* name;
        std::function<void()> operation;
        std::function<void()> checkCompleted;  // after the network came back
        QString checkCommitted;                // the first row's currency committed at the end
        bool commit = false;                   // the stalled call is the commit
    };
    auto table = [] { return DataModul1->IBTable1; };
    const std::vector<Case> cases = {
        {"post",
         [&] {
             table()->edit();
             table()->fieldByName("CURRENCY")->setValue(QStringLiteral("Stalled"));
             runGuarded([&] { table()->post(); });
         },
         [&] {
             EXPECT_EQ(table()->state(), DataSetState::Browse);
             EXPECT_EQ(table()->fieldByName("CURRENCY")->value().toString(), "Stalled");
         },
         "Stalled"},
        {"fetch of further rows",
         [&] { runGuarded([&] { table()->last(); }); },
         [&] {
             EXPECT_TRUE(table()->eof());
             EXPECT_GE(table()->recordCount(), rowsInTable);
             EXPECT_EQ(table()->state(), DataSetState::Browse);  // the key typed meanwhile did not append
         },
         "Coral"},
        {"closing commit",
         [&] { Form1->Button1->click(); },
         [&] { EXPECT_FALSE(DataModul1->IBDatabase1->connected()); },
         "Coral", true},
    };
    for (const Case& c : cases) {
        for (const auto answer : {WaitWatcher::Answer::GiveUp, WaitWatcher::Answer::Resume}) {
            const bool giveUp = answer == WaitWatcher::Answer::GiveUp;
            SCOPED_TRACE(std::string(c.name) + (giveUp ? ", given up" : ", waited on"));
            TempDatabase db(Location::Server, manyCountriesSql());
            TcpRelay relay;
            EnvSetting password("ISC_PASSWORD", db.password().toUtf8());
            auto app = std::make_unique<TApplication>();
            app->createForm(Form1);
            app->createForm(DataModul1);
            DataModul1->IBDatabase1->setDatabaseName(db.nameThroughPort(relay.port()));
            Form1->show();
            Form1->Button1->click();
            ASSERT_TRUE(table()->active());
            // One change posted before the stall (on the first row: an append would fetch every
            // row first): what giving up loses.
            const QString first = table()->fieldByName("COUNTRY")->value().toString();
            table()->edit();
            table()->fieldByName("CURRENCY")->setValue(QStringLiteral("Coral"));
            table()->post();
            const QString committedCurrency = QStringLiteral("select currency from country where country = '%1'").arg(first);

            relay.pause();
            // A failed expectation must not leave the destruction of the modules stalled.
            struct ResumeAtExit {
                TcpRelay& relay;
                ~ResumeAtExit() { relay.resume(); }
            } resumeAtExit{relay};
            WaitWatcher watcher(Form1, relay, answer);
            c.operation();

            EXPECT_TRUE(watcher.busyBeforeQuestion);
            EXPECT_GE(watcher.paintsBeforeQuestion, 3) << "the window painted while the call waited";
            EXPECT_TRUE(watcher.question.startsWith("The database server has not answered for 3 seconds"))
                << watcher.question.toStdString();
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
            if (giveUp) {
                ASSERT_EQ(watcher.errors.size(), 1);  // (the relay resumes, the modules end)
                const QStringList lines = watcher.errors[0].split("\n");
                EXPECT_FALSE(lines[0].isEmpty());  // the database's own message
                ASSERT_GE(lines.size(), 2) << watcher.errors[0].toStdString();
                EXPECT_EQ(lines[1], "The database server did not answer, and the connection was given up");
                // A commit given up may have been carried out: its outcome is unknown.
                const QStringList lost = c.commit
                    ? QStringList{"The commit was sent to the database server, but its answer did not come: whether "
                                  "the changes posted since the table was opened were committed is unknown.",
                                  "Open the table again and look at them before making any of them again."}
                    : QStringList{"The changes posted since the table was opened were not committed; "
                                  "they must be made again."};
                EXPECT_EQ(lines.mid(2), lost) << watcher.errors[0].toStdString();
                EXPECT_FALSE(table()->active());
                EXPECT_FALSE(DataModul1->IBDatabase1->connected());
                app.reset();  // nothing is left waiting on the stalled connection
                relay.cut();
                EXPECT_NE(db.scalar(committedCurrency), "Coral");
            } else {
                EXPECT_TRUE(watcher.errors.isEmpty()) << watcher.errors.join("\n").toStdString();
                c.checkCompleted();
                if (table()->active())
                    Form1->Button1->click();  // the closing press commits what was posted
                EXPECT_TRUE(watcher.errors.isEmpty()) << watcher.errors.join("\n").toStdString();
                app.reset();
                EXPECT_EQ(db.scalar(committedCurrency), c.checkCommitted);
            }
        }
    }
}

// A slow link, not a stalled one: every call answers well within the busy delay, but the last row
// of many thousands takes many calls. Once the fetch has taken about a second, the busy cursor and
// a count of the rows so far show and the window keeps painting; Stop keeps the rows fetched and
// the table open, and letting it run fetches every row.
TEST_F(ServerStall, ALongFetchOverASlowLinkShowsItsProgressAndCanBeStopped)
{
    const int extraRows = 30000;
    TempDatabase db(Location::Server,
                    countryTableSql()
                        + QStringLiteral("execute block as declare i int = 0; begin while (i < %1) do begin "
                                         "insert into country values ('X' || :i, 'Cur'); i = i + 1; end end;\n")
                              .arg(extraRows));
    const int total = countryRowCount + extraRows;
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "run to the end");
        TcpRelay relay;
        EnvSetting password("ISC_PASSWORD", db.password().toUtf8());
        auto app = std::make_unique<TApplication>();
        app->createForm(Form1);
        app->createForm(DataModul1);
        DataModul1->IBDatabase1->setDatabaseName(db.nameThroughPort(relay.port()));
        Form1->show();
        Form1->Button1->click();
        TIBTable* table = DataModul1->IBTable1;
        ASSERT_TRUE(table->active());
        const int opened = table->recordCount();
        relay.setDelay(std::chrono::milliseconds(100));  // a round trip of 0.2 s

        QElapsedTimer clock;
        qint64 busyAt = -1, progressAt = -1;
        int paints = 0, progressShown = 0;
        QString progressText;
        PaintCounter counter(paints);
        Form1->installEventFilter(&counter);
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            Form1->update();
            const QCursor* cursor = QApplication::overrideCursor();
            if (busyAt < 0 && cursor && cursor->shape() == Qt::WaitCursor)
                busyAt = clock.elapsed();
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QProgressDialog*>(w);
                if (!box || !box->isVisible())
                    continue;
                if (progressAt < 0)
                    progressAt = clock.elapsed();
                progressText = box->labelText();
                if (stop && ++progressShown == 5) {
                    auto* button = box->findChild<QPushButton*>();
                    ASSERT_NE(button, nullptr);
                    button->click();
                }
            }
        });
        watcher.start(50);
        clock.start();
        QTest::keyClick(Form1->DBGrid1, Qt::Key_End, Qt::ControlModifier);
        const qint64 took = clock.elapsed();
        watcher.stop();
        Form1->removeEventFilter(&counter);

        EXPECT_GE(busyAt, 0);
        EXPECT_LT(busyAt, 1500);
        ASSERT_GE(progressAt, 0) << "no progress shown in " << took << " ms";
        EXPECT_LT(progressAt, 1500);
        EXPECT_TRUE(progressText.endsWith(" rows fetched so far.")) << progressText.toStdString();
        EXPECT_GE(paints, 3);
        EXPECT_TRUE(table->active());
        EXPECT_EQ(table->state(), DataSetState::Browse);
        if (stop) {
            EXPECT_GT(table->recordCount(), opened);
            EXPECT_LT(table->recordCount(), total);
            EXPECT_FALSE(table->eof());
            // The rows kept are the table's first rows; going on fetches the rest.
            relay.setDelay(std::chrono::milliseconds(0));
            const int kept = table->recordCount();
            table->next();
            EXPECT_EQ(table->recordCount(), kept + 1);
            table->last();
        }
        EXPECT_EQ(table->recordCount(), total);
        EXPECT_TRUE(table->eof());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        std::cout << (stop ? "stopped" : "to the end") << ": busy cursor at " << busyAt << " ms, progress at "
                  << progressAt << " ms, " << paints << " paints, " << took << " ms in all\n";
        app.reset();
    }
}

// The opening through a slow link: each call answers in 0.3 s, well within the busy delay, but the
// opening is many of them. Once it has taken about a second, the window paints and the busy cursor
// shows while it goes on.
TEST_F(ServerStall, AnOpeningOfManyQuickCallsKeepsTheWindowPainting)
{
    TempDatabase db(Location::Server, countryTableSql());
    TcpRelay relay;
    relay.setDelay(std::chrono::milliseconds(150));
    EnvSetting password("ISC_PASSWORD", db.password().toUtf8());
    auto app = std::make_unique<TApplication>();
    app->createForm(Form1);
    app->createForm(DataModul1);
    DataModul1->IBDatabase1->setDatabaseName(db.nameThroughPort(relay.port()));
    Form1->show();
    int paints = 0;
    bool busy = false;
    PaintCounter counter(paints);
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        Form1->update();
        const QCursor* cursor = QApplication::overrideCursor();
        busy = busy || (cursor && cursor->shape() == Qt::WaitCursor);
    });
    QElapsedTimer clock;
    QCoreApplication::processEvents();
    Form1->installEventFilter(&counter);
    watcher.start(50);
    clock.start();
    Form1->Button1->click();
    const qint64 took = clock.elapsed();
    watcher.stop();
    Form1->removeEventFilter(&counter);
    ASSERT_TRUE(DataModul1->IBTable1->active());
    ASSERT_GT(took, 2000) << "the relay's delay did not slow the opening down";
    EXPECT_TRUE(busy);
    // About one paint for each second beyond the first (the 50 ms watcher asks for more).
    EXPECT_GE(paints, int(took / 1000) - 1) << took << " ms";
    std::cout << "opening: " << took << " ms, " << paints << " paints, busy cursor " << busy << "\n";
}

// Another user's uncommitted change holds the row this window posts: the server answers nothing
// until that lock goes or the lock timeout (10 s) ends the wait. The question that comes meanwhile
// says the row may be locked by another user and lets the user cancel this change alone: the post
// fails at once with the server's word, the row stays in edit with its value, the connection, its
// transaction and the change posted before stay; once the other user lets go, the post goes through
// and the closing press commits both.
TEST_F(ServerStall, APostHeldByAnotherUsersLockCanBeCancelledAlone)
{
    EnvSetting askAfter("PROJECT1_SERVER_WAIT_SECONDS", "2");
    TempDatabase db(Location::Server, countryTableSql());
    EnvSetting password("ISC_PASSWORD", db.password().toUtf8());
    auto app = std::make_unique<TApplication>();
    app->createForm(Form1);
    app->createForm(DataModul1);
    DataModul1->IBDatabase1->setDatabaseName(db.name());
    Form1->show();
    Form1->Button1->click();
    TIBTable* table = DataModul1->IBTable1;
    ASSERT_TRUE(table->active());
    const QString first = table->fieldByName("COUNTRY")->value().toString();
    table->edit();
    table->fieldByName("CURRENCY")->setValue(QStringLiteral("Before"));
    table->post();
    table->next();
    const QString second = table->fieldByName("COUNTRY")->value().toString();
    auto other = db.connect();
    other->execute("update country set currency = 'Theirs' where country = ?", {second});

    QString question;
    QStringList errors;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        QAbstractButton* cancel = nullptr;
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QLatin1String("Cancel change"))
                cancel = b;
        if (cancel) {
            question = box->text();
            cancel->click();
        } else {
            errors << box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    watcher.start(50);
    table->edit();
    table->fieldByName("CURRENCY")->setValue(QStringLiteral("Mine"));
    QElapsedTimer clock;
    clock.start();
    runGuarded([&] { table->post(); });
    const qint64 took = clock.elapsed();
    watcher.stop();

    EXPECT_TRUE(question.startsWith("The database server has not answered for 2 seconds. The row may be locked by "
                                    "another user's change that is not committed yet."))
        << question.toStdString();
    EXPECT_LT(took, 8000) << "the post ran into the lock timeout, not cancelled";
    ASSERT_EQ(errors.size(), 1) << errors.join("\n").toStdString();
    EXPECT_TRUE(errors[0].startsWith("operation was cancelled")) << errors[0].toStdString();
    EXPECT_TRUE(DataModul1->IBDatabase1->connected());
    EXPECT_TRUE(table->active());
    EXPECT_EQ(table->state(), DataSetState::Edit);
    EXPECT_EQ(table->fieldByName("CURRENCY")->value().toString(), "Mine");

    other->rollback();
    table->post();
    Form1->Button1->click();  // commits
    EXPECT_FALSE(DataModul1->IBDatabase1->connected());
    app.reset();
    EXPECT_EQ(db.scalar("select currency from country where country = ?", {first}), "Before");
    EXPECT_EQ(db.scalar("select currency from country where country = ?", {second}), "Mine");
}
