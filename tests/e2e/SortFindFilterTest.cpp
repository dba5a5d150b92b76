// Runs the real Project1 under a virtual X display and sorts, finds and filters by the keyboard as
// a person would; each time the row reached is edited, and a separate program (isql) reads back
// which rows changed. Embedded, and through the loopback server behind a relay that holds every
// packet 10 ms each way.
#include "e2e/Session.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

#include <map>

using namespace e2e;

namespace {

struct Link {
    const char* name;
    bool throughServer;
};

class SortFindFilterTest : public testing::TestWithParam<Link> {};

// Presses `keys` and waits until the traced program has printed `line` once more.
bool pressAndWait(const QString& d, ErrorOutput& output, const QStringList& keys, const QString& line)
{
    const int before = output.traceCount(line);
    pressKeys(d, keys);
    return output.waitForTrace(line, before + 1, 60000);
}

}  // namespace

TEST_P(SortFindFilterTest, KeysSortFindAndFilterAndTheRowReachedIsTheOneEdited)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty());
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty());
    if (GetParam().throughServer && !fbtest::serverAvailable())
        GTEST_SKIP() << "no loopback Firebird server";

    const SampleDatabase database(GetParam().throughServer);
    ASSERT_TRUE(database.valid()) << database.error().toStdString();
    std::map<QString, QString> currency;
    for (const QStringList& row : database.countryRows())
        currency[row.value(0)] = row.value(1);
    // The sample's currencies this walk relies on: Yen the greatest, SFranc before Pound
    // descending, four of them holding "dollar", HKDollar the greatest of those.
    ASSERT_EQ(currency["Japan"], "Yen");
    ASSERT_EQ(currency["England"], "Pound");
    ASSERT_EQ(currency["Switzerland"], "SFranc");
    ASSERT_EQ(currency["Hong Kong"], "HKDollar");

    std::unique_ptr<fbtest::TcpRelay> relay;
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "no virtual display";
    const QString d = display.name();
    QProcessEnvironment env = database.environment(d);
    if (GetParam().throughServer) {
        relay = std::make_unique<fbtest::TcpRelay>();
        relay->setDelay(std::chrono::milliseconds(10));
        env.insert(QStringLiteral("PROJECT1_DRIVE_C"), database.driveCThrough(relay->port()));
    }
    env.insert(QStringLiteral("PROJECT1_TEST_UI_TRACE"), QStringLiteral("1"));
    QProcess app;
    app.setProcessEnvironment(env);
    ErrorOutput output(app);
    const QString win = startAndFocus(app, d);
    ASSERT_FALSE(win.isEmpty()) << "Project1 did not start, or its window did not show";
    ASSERT_TRUE(openAtFirstCurrency(d, output, 60000)) << output.text();

    const QString anew = QStringLiteral("rows: anew"), moved = QStringLiteral("current: moved");
    // Sort by CURRENCY descending (the current column's sort, twice), then the first row: Yen.
    ASSERT_TRUE(pressAndWait(d, output, {QStringLiteral("ctrl+shift+s")}, anew)) << output.text();
    ASSERT_TRUE(pressAndWait(d, output, {QStringLiteral("ctrl+shift+s")}, anew)) << output.text();
    pressKeys(d, {QStringLiteral("ctrl+Home")});
    ASSERT_TRUE(typeAndPost(d, output, QStringLiteral("Sorted"), 60000)) << output.text();

    // Find "pound" in the column, forward; Esc back to the grid.
    pressKeys(d, {QStringLiteral("ctrl+f")});
    typeText(d, QStringLiteral("pound"));
    ASSERT_TRUE(pressAndWait(d, output, {QStringLiteral("Return")}, moved)) << output.text();
    pressKeys(d, {QStringLiteral("Escape")});
    ASSERT_TRUE(typeAndPost(d, output, QStringLiteral("Found"), 60000)) << output.text();

    // Another text, then Shift+F3 from the grid: backward, SFranc.
    pressKeys(d, {QStringLiteral("ctrl+f")});
    typeText(d, QStringLiteral("franc"));
    pressKeys(d, {QStringLiteral("Escape")});
    ASSERT_TRUE(pressAndWait(d, output, {QStringLiteral("shift+F3")}, moved)) << output.text();
    ASSERT_TRUE(typeAndPost(d, output, QStringLiteral("Back"), 60000)) << output.text();

    // Filter the column on "dollar" (the dialog's value field has the focus; Enter applies), then
    // the first row of the filtered, sorted rows: HKDollar.
    pressKeys(d, {QStringLiteral("ctrl+shift+f")});
    ASSERT_FALSE(focusWindow(d, QStringLiteral("Filter CURRENCY")).isEmpty()) << output.text();
    typeText(d, QStringLiteral("dollar"));
    ASSERT_TRUE(pressAndWait(d, output, {QStringLiteral("Return")}, anew)) << output.text();
    pressKeys(d, {QStringLiteral("ctrl+Home")});
    ASSERT_TRUE(typeAndPost(d, output, QStringLiteral("Filtered"), 60000)) << output.text();

    // Ctrl+Tab to the button, Space: closed and committed.
    const QString closed = QStringLiteral("table: Inactive");
    ASSERT_TRUE(pressAndWait(d, output, {QStringLiteral("ctrl+Tab"), QStringLiteral("space")}, closed)) << output.text();
    sendCloseRequest(d, win.toULong());
    ASSERT_TRUE(app.waitForFinished(60000)) << "Project1 did not end after its window was closed";
    EXPECT_EQ(app.exitCode(), 0);
    const std::string err = output.text();
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;

    std::map<QString, QString> changed;
    for (const QStringList& row : database.countryRows())
        if (row.value(1) != currency[row.value(0)])
            changed[row.value(0)] = row.value(1);
    const std::map<QString, QString> expected{
        {"Japan", "Sorted"}, {"England", "Found"}, {"Switzerland", "Back"}, {"Hong Kong", "Filtered"}};
    EXPECT_EQ(changed, expected);
}

INSTANTIATE_TEST_SUITE_P(Links, SortFindFilterTest,
                         testing::Values(Link{"Embedded", false}, Link{"ServerThroughDelayingRelay", true}),
                         [](const testing::TestParamInfo<Link>& info) { return std::string(info.param.name); });

// The pointer's way to a sort: a real click on a column's title sorts by it, a second click turns
// the order round; the first row is then the greatest currency, and a change typed there reaches it.
TEST(SortFindFilterByPointer, ClicksOnATitleSortAndTheRowReachedIsTheOneEdited)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty());
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty());
    const SampleDatabase database(false);
    ASSERT_TRUE(database.valid()) << database.error().toStdString();
    std::map<QString, QString> currency;
    for (const QStringList& row : database.countryRows())
        currency[row.value(0)] = row.value(1);
    ASSERT_EQ(currency["Japan"], "Yen");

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

    // The CURRENCY title lies at about (240, 124) of the window at 96 dpi. The second click lands
    // 20 pixels to the left, so that the two are not taken for a double click.
    const QString anew = QStringLiteral("rows: anew");
    for (const int x : {240, 220}) {
        const int before = output.traceCount(anew);
        xdotool(d, {QStringLiteral("mousemove"), QStringLiteral("--window"), win, QString::number(x), QStringLiteral("124"),
                    QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(output.waitForTrace(anew, before + 1, 60000)) << output.text();
    }
    pressKeys(d, {QStringLiteral("ctrl+Home")});
    ASSERT_TRUE(typeAndPost(d, output, QStringLiteral("Clicked"), 60000)) << output.text();

    const QString closed = QStringLiteral("table: Inactive");
    const int before = output.traceCount(closed);
    pressKeys(d, {QStringLiteral("ctrl+Tab"), QStringLiteral("space")});
    ASSERT_TRUE(output.waitForTrace(closed, before + 1, 60000)) << output.text();
    sendCloseRequest(d, win.toULong());
    ASSERT_TRUE(app.waitForFinished(60000)) << "Project1 did not end after its window was closed";
    EXPECT_EQ(app.exitCode(), 0);

    std::map<QString, QString> changed;
    for (const QStringList& row : database.countryRows())
        if (row.value(1) != currency[row.value(0)])
            changed[row.value(0)] = row.value(1);
    EXPECT_EQ(changed, (std::map<QString, QString>{{"Japan", "Clicked"}}));
}
