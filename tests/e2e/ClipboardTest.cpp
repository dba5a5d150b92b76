// Runs the real Project1 under a virtual X display and reads and fills the X clipboard with xclip,
// as another program would: Ctrl+C of a cell and Ctrl+Shift+C of a row arrive as text (and the row
// as text/csv); a block of rows that another program owns, pasted after the last row, reaches the
// database (read back by isql).
#include "e2e/Session.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

using namespace e2e;

namespace {

QProcessEnvironment onDisplay(const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    return env;
}

// What the clipboard holds as `target`, once it is `want` (at most `ms`); else what it held last.
QString clipboardOnceItIs(const QString& display, const QString& want, const char* target, int ms)
{
    QElapsedTimer clock;
    clock.start();
    QString last;
    for (;;) {
        QProcess xclip;
        xclip.setProcessEnvironment(onDisplay(display));
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                              QStringLiteral("-t"), QLatin1String(target)});
        if (xclip.waitForFinished(10000))
            last = QString::fromUtf8(xclip.readAllStandardOutput());
        if (last == want || clock.elapsed() > ms)
            return last;
        QThread::msleep(100);
    }
}

} // namespace

TEST(ClipboardTest, CopiesReachTheXClipboardAndAPastedBlockTheDatabase)
{
    for (const char* tool : {"Xvfb", "xdotool", "xclip"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) << tool;

    const SampleDatabase database;
    ASSERT_TRUE(database.valid()) << database.error().toStdString();
    const fbtest::Rows before = database.countryRows();
    ASSERT_FALSE(before.empty());

    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "no virtual display";
    const QString d = display.name();
    QProcessEnvironment env = database.environment(d);
    env.insert(QStringLiteral("PROJECT1_TEST_UI_TRACE"), QStringLiteral("1"));
    QProcess app;
    app.setProcessEnvironment(env);
    ErrorOutput output(app);
    const QString win = startAndFocus(app, d);
    ASSERT_FALSE(win.isEmpty()) << "Project1 did not start, or its window did not show";
    ASSERT_TRUE(openAtFirstCurrency(d, output, 60000)) << output.text();

    pressKeys(d, {QStringLiteral("ctrl+c")});
    EXPECT_EQ(clipboardOnceItIs(d, before[0][1], "UTF8_STRING", 10000), before[0][1]);
    pressKeys(d, {QStringLiteral("ctrl+shift+c")});
    const QString row = QStringLiteral("COUNTRY\tCURRENCY\n%1\t%2\n").arg(before[0][0], before[0][1]);
    EXPECT_EQ(clipboardOnceItIs(d, row, "UTF8_STRING", 10000), row);
    const QString csv = QStringLiteral("COUNTRY,CURRENCY\r\n%1,%2\r\n").arg(before[0][0], before[0][1]);
    EXPECT_EQ(clipboardOnceItIs(d, csv, "text/csv", 10000), csv);

    // Another program owns the clipboard now (xclip serves it until the display goes).
    QProcess owner;
    owner.setProcessEnvironment(onDisplay(d));
    owner.start(QStringLiteral("xclip"), {QStringLiteral("-i"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    ASSERT_TRUE(owner.waitForStarted(10000));
    owner.write("Atlantis\tShell\nLemuria\tCoral\nMu\tPearl\n");
    owner.closeWriteChannel();
    ASSERT_TRUE(owner.waitForFinished(10000));  // it reads its input, then serves from the background
    const QString pasted = QStringLiteral("Atlantis\tShell\nLemuria\tCoral\nMu\tPearl\n");
    ASSERT_EQ(clipboardOnceItIs(d, pasted, "UTF8_STRING", 10000), pasted);

    // After the last row, on a new row's first cell; the paste ends with the table browsing.
    const QString browsing = QStringLiteral("table: Browse");
    pressKeys(d, {QStringLiteral("ctrl+End"), QStringLiteral("Down"), QStringLiteral("Home")});
    const int browsed = output.traceCount(browsing);
    pressKeys(d, {QStringLiteral("ctrl+v")});
    EXPECT_TRUE(output.waitForTrace(browsing, browsed + 1, 60000)) << output.text();

    sendCloseRequest(d, win.toULong());
    ASSERT_TRUE(app.waitForFinished(30000)) << "Project1 did not end after its window was closed";
    EXPECT_EQ(app.exitCode(), 0) << output.text();
    fbtest::Rows expected = before;
    expected.push_back({QStringLiteral("Atlantis"), QStringLiteral("Shell")});
    expected.push_back({QStringLiteral("Lemuria"), QStringLiteral("Coral")});
    expected.push_back({QStringLiteral("Mu"), QStringLiteral("Pearl")});
    std::sort(expected.begin(), expected.end(), [](const QStringList& a, const QStringList& b) { return a[0] < b[0]; });
    EXPECT_EQ(database.countryRows(), expected);
}
