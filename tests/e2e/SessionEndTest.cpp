// A session of the real Project1 ends as closing its window does when the desktop session ends
// under it: SIGTERM, SIGINT and SIGHUP (what a logout or a closed terminal sends) and the loss of
// its X display. With the table open the rows posted since the opening are committed; with the
// table closed (after a session, or never opened) the process still ends. Each case: exit code 0,
// no sanitizer report, no error box.
#include "e2e/Session.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

using namespace e2e;

namespace {

// ConfirmUp: open, with the delete confirmation up (which a run with boxes that close themselves
// cannot show, so this case runs without them).
enum class Table { Open, ConfirmUp, ClosedAfterUse, NeverOpened };
constexpr int DisplayGone = 0;  // in place of a signal number

struct SessionEnd {
    const char* name;
    int ending;  // a signal number, or DisplayGone
    Table table;
    bool throughServer;
};

// The rows as one line each, "COUNTRY=CURRENCY", for a readable comparison.
std::string text(const fbtest::Rows& rows)
{
    QStringList lines;
    for (const QStringList& row : rows)
        lines << row.join(QLatin1Char('='));
    return lines.join(QLatin1Char('\n')).toStdString();
}

void PrintTo(const SessionEnd& c, std::ostream* os)
{
    *os << c.name;
}

class SessionEndTest : public testing::TestWithParam<SessionEnd> {};

TEST_P(SessionEndTest, EndsAsClosingTheWindowDoes)
{
    const SessionEnd& c = GetParam();
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty());
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty());
    if (c.throughServer && !fbtest::serverAvailable())
        GTEST_SKIP() << "no loopback Firebird server";

    const SampleDatabase database(c.throughServer);
    ASSERT_TRUE(database.valid()) << database.error().toStdString();
    fbtest::Rows expected = database.countryRows();
    ASSERT_EQ(expected.size(), 16u);
    if (c.table != Table::NeverOpened)
        expected[0][1] = QStringLiteral("Dollar2");  // the one post of the session below

    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "no virtual display";
    const QString d = display.name();
    QProcess app;
    QProcessEnvironment env = database.environment(d);
    // The trace says when the table is open and the row posted. With the confirmation up, the box
    // must stay: the trace only watches.
    const bool boxesCloseThemselves = c.table != Table::ConfirmUp;
    env.insert(QStringLiteral("PROJECT1_TEST_UI_TRACE"), boxesCloseThemselves ? QStringLiteral("1") : QStringLiteral("watch"));
    app.setProcessEnvironment(env);
    ErrorOutput output(app);
    const QString win = startAndFocus(app, d);
    ASSERT_FALSE(win.isEmpty()) << "Project1 did not start, or its window did not show";

    if (c.table != Table::NeverOpened) {
        // Open with the button, change the first row's currency and post it by moving down. Keys
        // that arrive while a call to the server has been waiting for over a second are held back
        // by the busy wait, not queued: each step waits until the program says it is done.
        ASSERT_TRUE(openAtFirstCurrency(d, output, 60000)) << output.text();
        ASSERT_TRUE(typeAndPost(d, output, QStringLiteral("Dollar2"), 60000)) << output.text();
    }
    if (c.table == Table::ConfirmUp) {
        pressKeys(d, {QStringLiteral("ctrl+Delete")});
        ASSERT_FALSE(findWindow(d, QStringLiteral("Confirm")).isEmpty());
    }
    if (c.table == Table::ClosedAfterUse) {
        // The button closes the table and disconnects: the client library has been used.
        xdotool(d, {QStringLiteral("mousemove"), QStringLiteral("--window"), win, QStringLiteral("90"),
                    QStringLiteral("45"), QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(output.waitForTrace(QStringLiteral("table: Inactive"), 1, 60000)) << output.text();
    }

    if (c.ending == DisplayGone)
        display.kill();
    else
        ::kill(pid_t(app.processId()), c.ending);
    const bool ended = endsWithin(app, 60000);
    const std::string err = output.text();
    ASSERT_TRUE(ended) << "Project1 did not end\n" << err;
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(app.exitCode(), 0) << err;
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
    if (boxesCloseThemselves) {
        EXPECT_EQ(err.find("message box shown"), std::string::npos) << err;
    }
    EXPECT_EQ(text(database.countryRows()), text(expected));
}

const SessionEnd cases[] = {
    {"SigtermOpenServer", SIGTERM, Table::Open, true},
    {"SigintOpenServer", SIGINT, Table::Open, true},
    {"SighupOpenServer", SIGHUP, Table::Open, true},
    {"DisplayGoneOpenServer", DisplayGone, Table::Open, true},
    {"SigtermOpenEmbedded", SIGTERM, Table::Open, false},
    {"SigintOpenEmbedded", SIGINT, Table::Open, false},
    {"SighupOpenEmbedded", SIGHUP, Table::Open, false},
    {"DisplayGoneOpenEmbedded", DisplayGone, Table::Open, false},
    {"SigtermConfirmUpServer", SIGTERM, Table::ConfirmUp, true},
    {"DisplayGoneConfirmUpServer", DisplayGone, Table::ConfirmUp, true},
    {"SigtermClosedServer", SIGTERM, Table::ClosedAfterUse, true},
    {"SigintClosedServer", SIGINT, Table::ClosedAfterUse, true},
    {"SighupClosedServer", SIGHUP, Table::ClosedAfterUse, true},
    {"DisplayGoneClosedServer", DisplayGone, Table::ClosedAfterUse, true},
    {"SigtermNeverOpened", SIGTERM, Table::NeverOpened, false},
    {"DisplayGoneNeverOpened", DisplayGone, Table::NeverOpened, false},
};

INSTANTIATE_TEST_SUITE_P(Endings, SessionEndTest, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<SessionEnd>& info) { return std::string(info.param.name); });

} // namespace
