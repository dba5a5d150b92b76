// Runs the real Project1 under a virtual X display with a German keyboard layout and types into a
// cell as a person would: Alt+letter shortcuts type nothing, the AltGr character "@" (AltGr+Q on
// that layout) is typed. What the X server and Qt's xcb plugin make of these keys is the point:
// the committed row shows it.
#include "e2e/Session.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace e2e;

namespace {
// Project1's settings with the trace on, which tells when each step is done; an error box prints
// itself and closes, so a failure cannot hang the test.
QProcessEnvironment tracedEnvironment(const SampleDatabase& database, const QString& display)
{
    QProcessEnvironment env = database.environment(display);
    env.insert(QStringLiteral("PROJECT1_TEST_UI_TRACE"), QStringLiteral("1"));
    return env;
}
} // namespace

TEST(ShortcutKeysTest, AltLettersTypeNothingAltGrCharactersAreTyped)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty());
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty());
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("setxkbmap")).isEmpty());

    const SampleDatabase database;
    ASSERT_TRUE(database.valid()) << database.error().toStdString();
    fbtest::Rows expected = database.countryRows();
    ASSERT_FALSE(expected.empty());
    expected[0][1] = QStringLiteral("@x");

    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "no virtual display";
    const QString d = display.name();
    QProcess layout;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), d);
    layout.setProcessEnvironment(env);
    layout.start(QStringLiteral("setxkbmap"), {QStringLiteral("de")});
    ASSERT_TRUE(layout.waitForFinished(10000));
    ASSERT_EQ(layout.exitCode(), 0);

    QProcess app;
    app.setProcessEnvironment(tracedEnvironment(database, d));
    app.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    ErrorOutput output(app);
    const QString win = startAndFocus(app, d);
    ASSERT_FALSE(win.isEmpty()) << "Project1 did not start, or its window did not show";

    ASSERT_TRUE(openAtFirstCurrency(d, output, 60000)) << output.text();
    // Shortcuts with the editor closed, then AltGr+Q ("@" on this layout) opens it, then a
    // shortcut in the open editor, then a plain letter.
    pressKeys(d, {QStringLiteral("alt+o"), QStringLiteral("alt+z"), QStringLiteral("ISO_Level3_Shift+q"),
                  QStringLiteral("alt+o"), QStringLiteral("x")});
    // Down posts the row; the button closes and commits; the window closes.
    pressKeys(d, {QStringLiteral("Down")});
    ASSERT_TRUE(settled(d, output, 60000)) << output.text();
    xdotool(d, {QStringLiteral("mousemove"), QStringLiteral("--window"), win, QStringLiteral("90"), QStringLiteral("45"),
                QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(settled(d, output, 60000)) << output.text();
    sendCloseRequest(d, win.toULong());
    ASSERT_TRUE(app.waitForFinished(30000)) << "Project1 did not end after its window was closed";
    EXPECT_EQ(app.exitCode(), 0);

    const fbtest::Rows actual = database.countryRows();
    ASSERT_EQ(actual.size(), expected.size());
    EXPECT_EQ(actual[0][1].toStdString(), "@x") << "the currency of " << actual[0][0].toStdString();
    EXPECT_EQ(actual, expected);
}

// A keyboard user's whole session, no mouse: Enter opens, Tab enters the grid, a currency is
// changed and posted by Down, Ctrl+Tab leaves the grid for the button (the only other control that
// takes the focus), Space closes the table, which commits; the window then closes.
TEST(ShortcutKeysTest, CtrlTabReachesTheButtonSoTheKeyboardAloneClosesAndCommits)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty());
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty());

    const SampleDatabase database;
    ASSERT_TRUE(database.valid()) << database.error().toStdString();
    fbtest::Rows expected = database.countryRows();
    ASSERT_FALSE(expected.empty());
    expected[0][1] = QStringLiteral("Keys");

    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "no virtual display";
    const QString d = display.name();
    QProcess app;
    app.setProcessEnvironment(tracedEnvironment(database, d));
    app.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    ErrorOutput output(app);
    const QString win = startAndFocus(app, d);
    ASSERT_FALSE(win.isEmpty()) << "Project1 did not start, or its window did not show";

    ASSERT_TRUE(openAtFirstCurrency(d, output, 60000)) << output.text();
    typeText(d, QStringLiteral("Keys"));
    pressKeys(d, {QStringLiteral("Down"), QStringLiteral("ctrl+Tab"), QStringLiteral("space")});
    ASSERT_TRUE(settled(d, output, 60000)) << output.text();
    // Closed and committed already: a reader of its own sees the change while the window is open.
    const fbtest::Rows committed = database.countryRows();
    ASSERT_EQ(committed.size(), expected.size());
    EXPECT_EQ(committed[0][1].toStdString(), "Keys") << "the currency of " << committed[0][0].toStdString();
    EXPECT_EQ(committed, expected);
    // Space again on the button opens the table anew; Ctrl+Shift+Tab from the grid comes back.
    pressKeys(d, {QStringLiteral("space")});
    ASSERT_TRUE(settled(d, output, 60000)) << output.text();
    pressKeys(d, {QStringLiteral("Tab"), QStringLiteral("ctrl+shift+Tab"), QStringLiteral("space")});
    ASSERT_TRUE(settled(d, output, 60000)) << output.text();
    sendCloseRequest(d, win.toULong());
    ASSERT_TRUE(app.waitForFinished(30000)) << "Project1 did not end after its window was closed";
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_EQ(database.countryRows(), expected);
}
