// Runs the real Project1 under a virtual X display on the sample database and uses it as a person
// would, with keys and clicks sent through the X server: open the table with the button, change a
// row, delete a row, insert a row, close with the button, close the window. A separate connection
// then sees exactly those changes committed, and the process has ended with exit code 0.
#include "support/FirebirdFixture.h"  // the Rows type only

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace {

// An Xvfb server on the first free display number, stopped by the destructor. Without -noreset
// the server resets when its last client leaves (the readiness probe below), and a client that
// connects during the reset is refused.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        for (int n = 91; n < 140; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            name_ = QStringLiteral(":%1").arg(n);
            server_.start(QStringLiteral("Xvfb"), {name_, QStringLiteral("-screen"), QStringLiteral("0"),
                                                  QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                                  QStringLiteral("tcp"), QStringLiteral("-noreset")});
            if (!server_.waitForStarted(5000))
                continue;
            for (int i = 0; i < 100; ++i) {
                if (Display* d = XOpenDisplay(name_.toLatin1().constData())) {
                    XCloseDisplay(d);
                    return;
                }
                if (server_.state() != QProcess::Running)
                    break;
                QThread::msleep(50);
            }
            server_.kill();
            server_.waitForFinished();
        }
        name_.clear();
    }
    ~VirtualDisplay()
    {
        server_.terminate();
        server_.waitForFinished(5000);
    }
    const QString& name() const { return name_; }

private:
    QProcess server_;
    QString name_;
};

// Runs xdotool on the display; returns its standard output.
QString xdotool(const QString& display, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(30000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// The first visible window whose title is exactly `title`, once there is one; empty when none.
QString findWindow(const QString& display, const QString& title)
{
    const QString found = xdotool(display, {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--name"), QStringLiteral("^%1$").arg(title)});
    return found.split(QLatin1Char('\n')).first();
}

// Asks a window to close as a window manager's close box does (WM_DELETE_WINDOW).
void sendCloseRequest(const QString& display, unsigned long window)
{
    Display* d = XOpenDisplay(display.toLatin1().constData());
    ASSERT_NE(d, nullptr);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &event);
    XFlush(d);
    XCloseDisplay(d);
}

// The table as a separate program (isql) sees it: (country, currency) rows in key order. The
// check runs in its own process, so this test process never holds the database open itself.
fbtest::Rows countryRows(const QString& file)
{
    QProcess isql;
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-b"), file});
    isql.write("set list on;\nselect country, currency from country order by country;\n");
    isql.closeWriteChannel();
    EXPECT_TRUE(isql.waitForFinished(60000));
    EXPECT_EQ(isql.exitCode(), 0) << isql.readAllStandardError().toStdString();
    fbtest::Rows rows;
    // "set list on" prints each value on a line of its own: the column name, blanks, the value.
    for (const QString& line : QString::fromUtf8(isql.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString value = line.section(QLatin1Char(' '), 1).trimmed();
        if (line.startsWith(QLatin1String("COUNTRY ")))
            rows.push_back({value});
        else if (line.startsWith(QLatin1String("CURRENCY ")) && !rows.empty())
            rows.back().append(value);
    }
    return rows;
}

} // namespace

TEST(RealSessionTest, ChangesMadeInTheWindowAreCommittedByTheSecondPress)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty());
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty());

    // Drive C of this run, with the sample database made by the same script that ./run uses.
    QTemporaryDir driveC;
    ASSERT_TRUE(driveC.isValid());
    QProcess create;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PROJECT1_DRIVE_C"), driveC.path());
    create.setProcessEnvironment(env);
    create.start(QStringLiteral(PROJECT1_SOURCE_DIR "/scripts/create-demo-database"), {});
    ASSERT_TRUE(create.waitForFinished(120000));
    ASSERT_EQ(create.exitCode(), 0) << create.readAllStandardError().toStdString();
    const QString file = driveC.path() + QStringLiteral("/my_app/employee.fdb");

    fbtest::Rows expected = countryRows(file);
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
    env.insert(QStringLiteral("DISPLAY"), display.name());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("PROJECT1_CLIENT_LIBRARY"));
    env.remove(QStringLiteral("PROJECT1_SHOW_COMMAND"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QStringLiteral(PROJECT1_EXE), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    const QString d = display.name();
    const QString win = findWindow(d, QStringLiteral("Form1"));
    ASSERT_FALSE(win.isEmpty());
    xdotool(d, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), win});
    QThread::msleep(300);

    auto keys = [&](const QStringList& k) {
        xdotool(d, QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} + k);
    };
    auto type = [&](const QString& text) {
        xdotool(d, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), text});
    };

    // Enter presses the button, which has the focus at start: connect and open.
    keys({QStringLiteral("Return")});
    QThread::msleep(1000);
    // Tab moves into the grid, on the first row and first column; Right to the currency.
    keys({QStringLiteral("Tab"), QStringLiteral("Right")});
    type(QStringLiteral("Dollar2"));
    // Down settles the edited row (a post) and moves to the second row.
    keys({QStringLiteral("Down")});
    // Ctrl+Delete asks; Enter answers OK.
    keys({QStringLiteral("ctrl+Delete")});
    const QString confirm = findWindow(d, QStringLiteral("Confirm"));
    ASSERT_FALSE(confirm.isEmpty());
    xdotool(d, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), confirm});
    QThread::msleep(300);
    keys({QStringLiteral("Return")});
    QThread::msleep(500);
    xdotool(d, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), win});
    QThread::msleep(300);
    // Insert a new row, fill both cells, and settle it by moving up.
    keys({QStringLiteral("Insert"), QStringLiteral("Home")});
    type(QStringLiteral("Atlantis"));
    keys({QStringLiteral("Tab")});
    type(QStringLiteral("Coin"));
    keys({QStringLiteral("Up")});
    QThread::msleep(300);
    // Click the button: close the table and disconnect, which commits.
    xdotool(d, {QStringLiteral("mousemove"), QStringLiteral("--window"), win, QStringLiteral("90"), QStringLiteral("45"),
                QStringLiteral("click"), QStringLiteral("1")});
    QThread::msleep(1000);
    // Close the window: the process ends on its own with exit code 0.
    sendCloseRequest(d, win.toULong());
    ASSERT_TRUE(app.waitForFinished(30000)) << "Project1 did not end after its window was closed";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);

    const fbtest::Rows actual = countryRows(file);
    EXPECT_EQ(actual, expected) << "first row " << firstCountry.toStdString() << ", deleted "
                                << secondCountry.toStdString();
}
