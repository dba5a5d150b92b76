// The closing commit of the real Project1 reaches the server, which commits, but its answer is
// lost on the way back (a relay that cuts the link as the answer comes). The program cannot know
// whether the changes were committed: it says so, and how to find out, and never that they must
// be made again (typed twice, they would be applied twice); its exit code is 2, not 0. A separate
// program reads the change back, committed.
#include "e2e/Session.h"

#include "support/TcpRelay.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace e2e;

TEST(CommitOutcomeTest, ACommitWhoseAnswerIsLostIsToldAsUnknown)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty());
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty());
    if (!fbtest::serverAvailable())
        GTEST_SKIP() << "no loopback Firebird server";

    const SampleDatabase database(true);
    ASSERT_TRUE(database.valid()) << database.error().toStdString();
    fbtest::Rows expected = database.countryRows();
    ASSERT_EQ(expected.size(), 16u);
    expected[0][1] = QStringLiteral("Dollar2");

    fbtest::TcpRelay relay;
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "no virtual display";
    const QString d = display.name();
    QProcessEnvironment env = database.environment(d);
    env.insert(QStringLiteral("PROJECT1_DRIVE_C"), database.driveCThrough(relay.port()));
    // Every box prints its text and closes itself.
    env.insert(QStringLiteral("PROJECT1_TEST_UI_TRACE"), QStringLiteral("1"));
    QProcess app;
    app.setProcessEnvironment(env);
    ErrorOutput output(app);
    const QString win = startAndFocus(app, d);
    ASSERT_FALSE(win.isEmpty()) << "Project1 did not start, or its window did not show";
    ASSERT_TRUE(openAtFirstCurrency(d, output, 60000)) << output.text();
    ASSERT_TRUE(typeAndPost(d, output, QStringLiteral("Dollar2"), 60000)) << output.text();

    relay.dropAnswers();
    // The button closes the table: the commit goes out, its answer never comes back.
    xdotool(d, {QStringLiteral("mousemove"), QStringLiteral("--window"), win, QStringLiteral("90"), QStringLiteral("45"),
                QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(output.waitForTrace(QStringLiteral("message box shown"), 1, 60000)) << output.text();
    sendCloseRequest(d, win.toULong());
    const bool ended = endsWithin(app, 60000);
    const std::string err = output.text();
    ASSERT_TRUE(ended) << "Project1 did not end\n" << err;
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(app.exitCode(), 3) << err;
    EXPECT_NE(err.find("were committed is unknown"), std::string::npos) << err;
    EXPECT_NE(err.find("Open the table again and look at them"), std::string::npos) << err;
    EXPECT_EQ(err.find("must be made again"), std::string::npos) << err;
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    relay.cut();
    EXPECT_EQ(database.countryRows(), expected);
}
