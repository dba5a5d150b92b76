// The real Project1 is ended while it waits for a stalled server (a relay of the test's own that
// stops forwarding): during the first attach, a post, a fetch of further rows, or the commit of
// the closing press. A signal or the loss of the display ends it within the server wait time,
// giving the connection up when the server stays silent; the close box is kept and carried out
// once the server answers. Each case: the process ends in bounded time, exit code 0 exactly when
// what was posted was committed (2 when the commit was given up: its outcome is unknown), and the
// database holds the posted rows exactly then.
#include "e2e/Session.h"

#include "support/TcpRelay.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

using namespace e2e;

namespace {

enum class Stalled { Attach, Post, Fetch, ClosingCommit };
enum class Event { Sigterm, Sigint, Sighup, DisplayGone, CloseBox };

struct Cell {
    Stalled stalled;
    Event event;
};

const char* name(Stalled s)
{
    switch (s) {
    case Stalled::Attach: return "Attach";
    case Stalled::Post: return "Post";
    case Stalled::Fetch: return "Fetch";
    case Stalled::ClosingCommit: return "ClosingCommit";
    }
    return "";
}

const char* name(Event e)
{
    switch (e) {
    case Event::Sigterm: return "Sigterm";
    case Event::Sigint: return "Sigint";
    case Event::Sighup: return "Sighup";
    case Event::DisplayGone: return "DisplayGone";
    case Event::CloseBox: return "CloseBox";
    }
    return "";
}

void PrintTo(const Cell& c, std::ostream* os)
{
    *os << name(c.stalled) << name(c.event);
}

class ServerWaitEndTest : public testing::TestWithParam<Cell> {};

TEST_P(ServerWaitEndTest, EndsInBoundedTimeAndItsExitCodeTellsWhatWasCommitted)
{
    const Cell& c = GetParam();
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty());
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty());
    if (!fbtest::serverAvailable())
        GTEST_SKIP() << "no loopback Firebird server";

    const SampleDatabase database(true);
    ASSERT_TRUE(database.valid()) << database.error().toStdString();
    if (c.stalled == Stalled::Fetch)
        addCountries(database, 3000);  // Ctrl+End must ask the server for more after the opening
    const fbtest::Rows before = database.countryRows();
    ASSERT_GE(before.size(), 16u);

    fbtest::TcpRelay relay;
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "no virtual display";
    const QString d = display.name();
    QProcessEnvironment env = database.environment(d);
    // Through the relay: drive C maps to the server location host/port:folder.
    env.insert(QStringLiteral("PROJECT1_DRIVE_C"), database.driveCThrough(relay.port()));
    // A program being ended waits at most this long; the close box asks at once, long before it.
    const int waitSeconds = c.event == Event::CloseBox ? 60 : 3;
    env.insert(QStringLiteral("PROJECT1_SERVER_WAIT_SECONDS"), QString::number(waitSeconds));
    // The trace says when the table is open and the row posted; the boxes stay up for an answer.
    env.insert(QStringLiteral("PROJECT1_TEST_UI_TRACE"), QStringLiteral("watch"));
    QProcess app;
    app.setProcessEnvironment(env);
    ErrorOutput output(app);
    const QString win = startAndFocus(app, d);
    ASSERT_FALSE(win.isEmpty()) << "Project1 did not start, or its window did not show";

    // What the session posts before and during the stall: the first row's currency, then (for the
    // stalled post) the second row's.
    fbtest::Rows posted = before;
    if (c.stalled == Stalled::Attach) {
        relay.pause();
        pressKeys(d, {QStringLiteral("Return")});
    } else {
        ASSERT_TRUE(openAtFirstCurrency(d, output, 60000)) << output.text();
        ASSERT_TRUE(typeAndPost(d, output, QStringLiteral("Dollar2"), 60000)) << output.text();
        posted[0][1] = QStringLiteral("Dollar2");
        relay.pause();
        switch (c.stalled) {
        case Stalled::Post:
            typeText(d, QStringLiteral("Euro2"));
            pressKeys(d, {QStringLiteral("Down")});
            posted[1][1] = QStringLiteral("Euro2");
            break;
        case Stalled::Fetch:
            pressKeys(d, {QStringLiteral("ctrl+End")});
            break;
        case Stalled::ClosingCommit:
            xdotool(d, {QStringLiteral("mousemove"), QStringLiteral("--window"), win, QStringLiteral("90"),
                        QStringLiteral("45"), QStringLiteral("click"), QStringLiteral("1")});
            break;
        case Stalled::Attach:
            break;
        }
    }
    QThread::msleep(1500);  // the call has waited past the busy delay

    QElapsedTimer sinceEvent;
    sinceEvent.start();
    switch (c.event) {
    case Event::Sigterm: ::kill(pid_t(app.processId()), SIGTERM); break;
    case Event::Sigint: ::kill(pid_t(app.processId()), SIGINT); break;
    case Event::Sighup: ::kill(pid_t(app.processId()), SIGHUP); break;
    case Event::DisplayGone: display.kill(); break;
    case Event::CloseBox:
        sendCloseRequest(d, win.toULong());
        // Asked at once whether to give the connection up (the server wait time is a minute).
        EXPECT_TRUE(windowShows(d, QStringLiteral("Project1"), 5000)) << "no question after the close box";
        // The server answers: the close, kept meanwhile, is carried out.
        relay.resume();
        break;
    }
    const bool ended = app.waitForFinished(60000);
    const qint64 tookMs = sinceEvent.elapsed();
    if (!ended) {
        app.kill();
        app.waitForFinished();
    }
    relay.cut();
    const std::string err = output.text();
    ASSERT_TRUE(ended) << "Project1 did not end\n" << err;
    EXPECT_LT(tookMs, (waitSeconds + 20) * 1000) << err;
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;

    // A close waited for the server; an end with no one there gave the connection up, and what
    // was posted (nothing before the first attach) was not committed.
    const bool committed = c.event == Event::CloseBox || c.stalled == Stalled::Attach;
    const fbtest::Rows rows = database.countryRows();
    const fbtest::Rows& expected = committed ? posted : before;
    ASSERT_EQ(rows.size(), expected.size());
    EXPECT_EQ(rows[0], expected[0]) << err;
    EXPECT_EQ(rows[1], expected[1]) << err;
    // A commit given up may have reached the server: its outcome is unknown (exit code 3), and
    // standard error says so; what was given up before the commit was not committed (1).
    const bool commitGivenUp = !committed && c.stalled == Stalled::ClosingCommit;
    EXPECT_EQ(app.exitCode(), committed ? 0 : commitGivenUp ? 3 : 1) << err;
    if (!committed) {
        EXPECT_NE(err.find(commitGivenUp ? "unknown" : "not committed"), std::string::npos) << err;
    }
}

std::vector<Cell> cells()
{
    std::vector<Cell> all;
    for (Stalled s : {Stalled::Attach, Stalled::Post, Stalled::Fetch, Stalled::ClosingCommit})
        for (Event e : {Event::Sigterm, Event::Sigint, Event::Sighup, Event::DisplayGone, Event::CloseBox})
            all.push_back({s, e});
    return all;
}

INSTANTIATE_TEST_SUITE_P(StalledServer, ServerWaitEndTest, testing::ValuesIn(cells()),
                         [](const testing::TestParamInfo<Cell>& info) {
                             return std::string(name(info.param.stalled)) + name(info.param.event);
                         });

} // namespace
