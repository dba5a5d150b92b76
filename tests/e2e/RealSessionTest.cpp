// Runs the real Project1 under a virtual X display on the sample database and uses it as a person
// would, with keys and clicks sent through the X server: open the table with the button, change a
// row, delete a row, insert a row, close with the button, close the window. A separate connection
// then sees exactly those changes committed, and the process has ended with exit code 0.
#include "e2e/Session.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

#include <algorithm>

using namespace e2e;

TEST(RealSessionTest, ChangesMadeInTheWindowAreCommittedByTheSecondPress)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty());
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty());

    // Drive C of this run, with the sample database.
    const SampleDatabase database;
    ASSERT_TRUE(database.valid()) << database.error().toStdString();

    fbtest::Rows expected = database.countryRows();
    ASSERT_EQ(expected.size(), 16u);  // the sample COUNTRY table
    for (const QStringList& row : expected)
        ASSERT_EQ(row.size(), 2);
    // The session below: the first row's currency becomes "Dollar2", the second row is deleted,
    // and a new row (Atlantis, Coin) is inserted.
    const QString firstCountry = expected[0][0];
    const QString secondCountry = expected[1][0];
    expected[0][1] = QStringLiteral("Dollar2");
    expected.erase(expected.begin() + 1);
    expected.push_back({QStringLiteral("Atlantis"), QStringLiteral("Coin")});
    std::sort(expected.begin(), expected.end(), [](const QStringList& a, const QStringList& b) { return a[0] < b[0]; });

    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "no virtual display";
    QProcess app;
    QProcessEnvironment env = database.environment(display.name());
    // The trace tells when each step is done; the question waits for its answer, as for a person.
    env.insert(QStringLiteral("PROJECT1_TEST_UI_TRACE"), QStringLiteral("watch"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    ErrorOutput output(app);
    app.start(QStringLiteral(PROJECT1_EXE), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    const QString d = display.name();
    const QString win = focusWindow(d, QStringLiteral("Form1"));
    ASSERT_FALSE(win.isEmpty());

    // Enter presses the button, which has the focus at start: connect and open; then to the
    // first row's currency. Down settles the edited row (a post) and moves to the second row.
    ASSERT_TRUE(openAtFirstCurrency(d, output, 60000)) << output.text();
    ASSERT_TRUE(typeAndPost(d, output, QStringLiteral("Dollar2"), 60000)) << output.text();
    // Ctrl+Delete asks; Enter answers OK.
    pressKeys(d, {QStringLiteral("ctrl+Delete")});
    ASSERT_FALSE(focusWindow(d, QStringLiteral("Confirm")).isEmpty());
    pressKeys(d, {QStringLiteral("Return")});
    xdotool(d, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), win});
    ASSERT_TRUE(settled(d, output, 60000)) << output.text();
    // Insert a new row, fill both cells, and settle it by moving up.
    pressKeys(d, {QStringLiteral("Insert"), QStringLiteral("Home")});
    typeText(d, QStringLiteral("Atlantis"));
    pressKeys(d, {QStringLiteral("Tab")});
    typeText(d, QStringLiteral("Coin"));
    pressKeys(d, {QStringLiteral("Up")});
    ASSERT_TRUE(settled(d, output, 60000)) << output.text();
    // Click the button: close the table and disconnect, which commits.
    xdotool(d, {QStringLiteral("mousemove"), QStringLiteral("--window"), win, QStringLiteral("90"), QStringLiteral("45"),
                QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(settled(d, output, 60000)) << output.text();
    // Close the window: the process ends on its own with exit code 0.
    sendCloseRequest(d, win.toULong());
    ASSERT_TRUE(app.waitForFinished(30000)) << "Project1 did not end after its window was closed";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << output.text();

    const fbtest::Rows actual = database.countryRows();
    EXPECT_EQ(actual, expected) << "first row " << firstCountry.toStdString() << ", deleted "
                                << secondCountry.toStdString();
}
