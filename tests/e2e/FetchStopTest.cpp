// A long fetch of the real Project1 (Ctrl+End over two hundred thousand rows through a slow link)
// is stopped by real X input under a window manager: a click on the progress box's Stop button,
// Space or Return on it, Escape, or the box's own close box. Each stops the fetch at once: the
// count stops short of the table's rows and no further request reaches the server; the table
// stays open with the rows fetched, and the row posted before is committed when the window is
// closed, with exit code 0.
#include "e2e/Session.h"

#include "support/TcpRelay.h"

#include <QElapsedTimer>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <ostream>

using namespace e2e;

namespace {

enum class StopBy { Click, Space, Return, Escape, CloseBox };

const char* name(StopBy s)
{
    switch (s) {
    case StopBy::Click: return "Click";
    case StopBy::Space: return "Space";
    case StopBy::Return: return "Return";
    case StopBy::Escape: return "Escape";
    case StopBy::CloseBox: return "CloseBox";
    }
    return "";
}

void PrintTo(StopBy s, std::ostream* os)
{
    *os << name(s);
}

constexpr int addedRows = 200000;
constexpr int sampleRows = 16;

// Where the window's client area is on the screen, and its size. (xdotool's getwindowgeometry
// gets the position of a window that a window manager has put into a frame wrong, by the
// frame's border and title bar; the pointer moved to the window's own corner tells it truly.)
QRect clientArea(const QString& display, const QString& window)
{
    QHash<QString, int> g;
    const auto read = [&g](const QString& out) {
        for (const QString& line : out.split(QLatin1Char('\n')))
            g.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
    };
    read(xdotool(display, {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}));
    const QSize size(g[QStringLiteral("WIDTH")], g[QStringLiteral("HEIGHT")]);
    xdotool(display, {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("0"),
                      QStringLiteral("0")});
    read(xdotool(display, {QStringLiteral("getmouselocation"), QStringLiteral("--shell")}));
    return QRect(QPoint(g[QStringLiteral("X")], g[QStringLiteral("Y")]), size);
}

// Clicks at (x, y) of the screen.
void clickAt(const QString& display, int x, int y)
{
    xdotool(display, {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x), QString::number(y)});
    QThread::msleep(200);
    xdotool(display, {QStringLiteral("click"), QStringLiteral("1")});
}

class FetchStopTest : public testing::TestWithParam<StopBy> {};

TEST_P(FetchStopTest, RealInputStopsTheFetchAndKeepsTheTableOpen)
{
    const StopBy stopBy = GetParam();
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty());
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty());
    if (!fbtest::serverAvailable())
        GTEST_SKIP() << "no loopback Firebird server";

    const SampleDatabase database(true);
    ASSERT_TRUE(database.valid()) << database.error().toStdString();
    addCountries(database, addedRows);

    fbtest::TcpRelay relay;
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "no virtual display";
    const QString d = display.name();
    const WindowManager wm(d);
    if (stopBy == StopBy::CloseBox && !wm.running())
        GTEST_SKIP() << "no window manager (openbox) to draw the close box";
    QProcessEnvironment env = database.environment(d);
    env.insert(QStringLiteral("PROJECT1_DRIVE_C"), database.driveCThrough(relay.port()));
    env.insert(QStringLiteral("PROJECT1_TEST_UI_TRACE"), QStringLiteral("watch"));
    QProcess app;
    app.setProcessEnvironment(env);
    ErrorOutput output(app);
    const QString win = startAndFocus(app, d);
    ASSERT_FALSE(win.isEmpty()) << "Project1 did not start, or its window did not show";
    ASSERT_TRUE(openAtFirstCurrency(d, output, 60000)) << output.text();
    ASSERT_TRUE(typeAndPost(d, output, QStringLiteral("Dollar2"), 60000)) << output.text();

    // A round trip of 0.2 s, and about a thousand rows come with each: the whole fetch takes
    // some 40 s, whatever the machine.
    relay.setDelay(std::chrono::milliseconds(100));
    const int closings = output.traceCount(QStringLiteral("table: Inactive"));  // the one before the opening
    pressKeys(d, {QStringLiteral("ctrl+End")});
    const QString progressTitle = QStringLiteral("Project1");
    ASSERT_TRUE(windowShows(d, progressTitle, 30000)) << "no progress box\n" << output.text();
    const QString box = findWindow(d, progressTitle);
    QThread::msleep(1000);  // the count rises meanwhile

    switch (stopBy) {
    case StopBy::Click: {
        // Stop sits in the box's lower right corner.
        const QRect area = clientArea(d, box);
        clickAt(d, area.right() - 50, area.bottom() - 21);
        break;
    }
    case StopBy::Space: pressKeys(d, {QStringLiteral("space")}); break;
    case StopBy::Return: pressKeys(d, {QStringLiteral("Return")}); break;
    case StopBy::Escape: pressKeys(d, {QStringLiteral("Escape")}); break;
    case StopBy::CloseBox: {
        // The close box at the right end of the frame's title bar, above the client area.
        const QRect area = clientArea(d, box);
        clickAt(d, area.right() - 7, area.top() - 10);
        break;
    }
    }
    const QString stopped = QStringLiteral("fetch stopped at ");
    QElapsedTimer clock;
    clock.start();
    while (output.text().find(stopped.toStdString()) == std::string::npos && clock.elapsed() < 10000)
        app.waitForReadyRead(200);
    const std::string afterStop = output.text();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("fetch stopped at (\\d+) rows")).match(QString::fromStdString(afterStop));
    ASSERT_TRUE(m.hasMatch()) << "the fetch went on (" << relay.requests() << " requests, the box "
                              << (windowShows(d, progressTitle, 0) ? "still up" : "gone") << ")\n"
                              << afterStop;
    const int fetched = m.captured(1).toInt();
    EXPECT_GT(fetched, sampleRows);
    EXPECT_LT(fetched, sampleRows + addedRows);
    EXPECT_TRUE(windowGoes(d, progressTitle, 5000)) << "the progress box stayed";

    // Nothing more goes to the server, and the program and its table are still there.
    QThread::msleep(500);
    const int requests = relay.requests();
    QThread::msleep(1500);
    EXPECT_EQ(relay.requests(), requests) << "the fetch went on";
    ASSERT_EQ(app.state(), QProcess::Running) << output.text();
    EXPECT_EQ(output.traceCount(QStringLiteral("table: Inactive")), closings) << output.text();

    // The window's close commits the row posted before the fetch.
    relay.setDelay(std::chrono::milliseconds(0));
    sendCloseRequest(d, win.toULong());
    const bool ended = endsWithin(app, 60000);
    const std::string err = output.text();
    ASSERT_TRUE(ended) << "Project1 did not end\n" << err;
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(app.exitCode(), 0) << err;
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    relay.cut();
    const fbtest::Rows rows = database.countryRows();
    ASSERT_EQ(rows.size(), size_t(sampleRows + addedRows));
    EXPECT_EQ(rows[0][1], QStringLiteral("Dollar2"));
}

INSTANTIATE_TEST_SUITE_P(ProgressBox, FetchStopTest,
                         testing::Values(StopBy::Click, StopBy::Space, StopBy::Return, StopBy::Escape,
                                         StopBy::CloseBox),
                         [](const testing::TestParamInfo<StopBy>& info) { return std::string(name(info.param)); });

} // namespace
