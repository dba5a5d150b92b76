// Reads the real Project1 through the accessibility bus as a screen reader does: the program runs
// under a virtual X display with Qt's AT-SPI bridge on, a session bus of the test's own carries the
// accessibility bus, and a small reader (screen_reader.py, on pyatspi) records the events the
// program sends and answers questions about its accessible tree. Keys and clicks go through the X
// server. What is checked is what a blind user would hear: focus reported only where the keyboard
// is, the grid named for its table and saying when it is closed, the cell editor named for its
// cell, the current cell selected, and what each navigator button does.
#include "e2e/Session.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

using namespace e2e;

namespace {

// Debian's own Python, which the pyatspi package is installed for.
const QString python = QStringLiteral("/usr/bin/python3");

// A session bus of the test's own: the accessibility bus launcher (at-spi2-core) is started on it
// on demand, and goes when it goes.
class SessionBus {
public:
    SessionBus()
    {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(10000))
            return;
        QByteArray out;
        while (!out.contains('\n') && daemon_.waitForReadyRead(30000))
            out += daemon_.readAllStandardOutput();
        address_ = QString::fromLocal8Bit(out).trimmed();
    }
    ~SessionBus()
    {
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

// The reader: one command a line, one JSON answer a line.
class Reader {
public:
    explicit Reader(const QProcessEnvironment& env)
    {
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(python, {QStringLiteral(PROJECT1_SOURCE_DIR "/tests/e2e/screen_reader.py")});
        ready_ = process_.waitForStarted(10000) && answer().value(QStringLiteral("ready")).toBool();
    }
    ~Reader()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool ready() const { return ready_; }

    QJsonObject ask(const QString& command)
    {
        process_.write(command.toUtf8() + '\n');
        return answer();
    }
    // The events since the last mark.
    QJsonArray events() { return ask(QStringLiteral("events")).value(QStringLiteral("events")).toArray(); }
    QJsonObject find(const QString& role, const QString& name = {})
    {
        return ask(QStringLiteral("find %1 %2").arg(role, name)).value(QStringLiteral("object")).toObject();
    }

private:
    QJsonObject answer()
    {
        QElapsedTimer clock;
        clock.start();
        while (!process_.canReadLine() && clock.elapsed() < 120000 && process_.state() == QProcess::Running)
            process_.waitForReadyRead(1000);
        return QJsonDocument::fromJson(process_.readLine()).object();
    }

    QProcess process_;
    bool ready_ = false;
};

QStringList stateList(const QJsonObject& object)
{
    QStringList states;
    for (const QJsonValue& s : object.value(QStringLiteral("states")).toArray())
        states << s.toString();
    return states;
}

// The focus events among `events` ("focus:"), each as "role 'name'" with the cell's place.
QStringList focusEvents(const QJsonArray& events)
{
    QStringList focus;
    for (const QJsonValue& v : events) {
        const QJsonObject e = v.toObject();
        if (e.value(QStringLiteral("type")).toString() != QLatin1String("focus:"))
            continue;
        QString text = QStringLiteral("%1 '%2'").arg(e.value(QStringLiteral("role")).toString(),
                                                     e.value(QStringLiteral("name")).toString());
        if (e.contains(QStringLiteral("row")))
            text += QStringLiteral(" at %1,%2").arg(e.value(QStringLiteral("row")).toInt()).arg(e.value(QStringLiteral("column")).toInt());
        focus << text;
    }
    return focus;
}

QJsonObject lastFocusEvent(const QJsonArray& events)
{
    QJsonObject last;
    for (const QJsonValue& v : events)
        if (v.toObject().value(QStringLiteral("type")).toString() == QLatin1String("focus:"))
            last = v.toObject();
    return last;
}

// Every event, one a line: type, role and name.
std::string eventLines(const QJsonArray& events)
{
    std::string lines;
    for (const QJsonValue& v : events) {
        const QJsonObject e = v.toObject();
        lines += QStringLiteral("%1 %2 %3 '%4'\n")
                     .arg(e.value(QStringLiteral("type")).toString())
                     .arg(e.value(QStringLiteral("detail1")).toInt())
                     .arg(e.value(QStringLiteral("role")).toString(), e.value(QStringLiteral("name")).toString())
                     .toStdString();
    }
    return lines;
}

// Polls `done` for at most `ms`.
bool waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QThread::msleep(100);
    }
    return true;
}

std::string joined(const QStringList& list)
{
    return list.join(QStringLiteral(" | ")).toStdString();
}

} // namespace

TEST(ScreenReaderTest, FocusFollowsTheKeyboardAndTheGridAndItsEditorSayWhereTheyAre)
{
    for (const char* tool : {"Xvfb", "xdotool", "dbus-daemon"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) << tool;
    ASSERT_TRUE(QFile::exists(python));
    ASSERT_TRUE(QFile::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher"))) << "at-spi2-core";

    const SampleDatabase database;
    ASSERT_TRUE(database.valid()) << database.error().toStdString();
    const fbtest::Rows rows = database.countryRows();
    ASSERT_GE(rows.size(), 2u);

    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "no virtual display";
    const QString d = display.name();
    SessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "no session bus";

    QProcessEnvironment env = database.environment(d);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // The trace tells when the table opened or changed state; boxes wait for an answer.
    env.insert(QStringLiteral("PROJECT1_TEST_UI_TRACE"), QStringLiteral("watch"));
    // The reader is Debian's Python with its own modules, whatever Python the test was started from.
    QProcessEnvironment readerEnv = env;
    readerEnv.remove(QStringLiteral("PYTHONPATH"));
    readerEnv.remove(QStringLiteral("PYTHONHOME"));

    Reader reader(readerEnv);
    ASSERT_TRUE(reader.ready()) << "the reader did not start";
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(PROJECT1_EXE), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    // A failed check leaves no program behind.
    struct EndAtExit {
        QProcess& app;
        ~EndAtExit()
        {
            if (app.state() != QProcess::NotRunning) {
                app.kill();
                app.waitForFinished(10000);
            }
        }
    } endAtExit{app};
    ErrorOutput output(app);
    ASSERT_TRUE(reader.ask(QStringLiteral("app Project1 120")).value(QStringLiteral("ok")).toBool())
        << "Project1 never appeared on the accessibility bus";
    const QString win = focusWindow(d, QStringLiteral("Form1"));
    ASSERT_FALSE(win.isEmpty());

    // The navigator's buttons say what they do.
    const struct {
        const char* name;
        const char* description;
    } buttons[] = {
        {"First", "Go to the first row"},
        {"Prior", "Go to the previous row"},
        {"Next", "Go to the next row"},
        {"Last", "Go to the last row"},
        {"Insert", "Insert a new row before the current one"},
        {"Delete", "Delete the current row"},
        {"Edit", "Edit the current row"},
        {"Post", "Save the changes to the current row"},
        {"Cancel", "Cancel the changes to the current row"},
        {"Refresh", "Read the rows again from the database"},
    };
    for (const auto& b : buttons) {
        const QJsonObject button = reader.find(QStringLiteral("push_button"), QLatin1String(b.name));
        EXPECT_EQ(button.value(QStringLiteral("description")).toString().toStdString(), b.description) << b.name;
    }

    // Closed, the grid says so instead of offering one blank cell.
    EXPECT_EQ(reader.find(QStringLiteral("table")).value(QStringLiteral("name")).toString().toStdString(),
              "COUNTRY (closed)");

    // Space on the button opens the table; the keyboard stays on the button and no cell is
    // reported focused.
    reader.ask(QStringLiteral("mark"));
    const QString browsing = QStringLiteral("table: Browse");
    pressKeys(d, {QStringLiteral("space")});
    ASSERT_TRUE(output.waitForTrace(browsing, 1, 120000)) << output.text();
    ASSERT_TRUE(waitUntil([&] { return reader.find(QStringLiteral("table")).value(QStringLiteral("name")).toString() == QLatin1String("COUNTRY"); }, 30000))
        << "the open grid is not named for its table";
    // Last and Refresh on the navigator (which never takes the focus) move the grid's current row
    // while the keyboard is on the button: still no cell is reported focused.
    auto clickNavigator = [&](int button) {
        // The navigator stands at (17, 81) in the window, ten buttons of 24 pixels, 25 high.
        xdotool(d, {QStringLiteral("mousemove"), QStringLiteral("--window"), win, QString::number(17 + 24 * button + 12),
                    QStringLiteral("93"), QStringLiteral("click"), QStringLiteral("1")});
    };
    auto enabled = [&](const char* name) {
        return stateList(reader.find(QStringLiteral("push_button"), QLatin1String(name))).contains(QLatin1String("enabled"));
    };
    clickNavigator(3);  // Last
    ASSERT_TRUE(waitUntil([&] { return !enabled("Last"); }, 60000)) << "Last did not reach the last row";
    clickNavigator(9);  // Refresh, then First: once First is disabled, both were done
    clickNavigator(0);
    ASSERT_TRUE(waitUntil([&] { return !enabled("First"); }, 60000)) << "First did not reach the first row";
    QStringList focus = focusEvents(reader.events());
    EXPECT_TRUE(focus.filter(QRegularExpression(QStringLiteral("^table cell"))).isEmpty())
        << "focus reported on a cell: " << joined(focus);
    // Nor does the current cell say it is focused while the keyboard is on the button.
    const auto cellStates = [&](int row, int column) {
        return stateList(reader.ask(QStringLiteral("cell %1 %2").arg(row).arg(column)).value(QStringLiteral("object")).toObject());
    };
    EXPECT_FALSE(cellStates(0, 0).contains(QLatin1String("focused"))) << joined(cellStates(0, 0));

    // Space again closes the table: again no cell is reported, and the grid says it is closed.
    reader.ask(QStringLiteral("mark"));
    pressKeys(d, {QStringLiteral("space")});
    ASSERT_TRUE(output.waitForTrace(QStringLiteral("table: Inactive"), 1, 120000)) << output.text();
    ASSERT_TRUE(waitUntil([&] { return reader.find(QStringLiteral("table")).value(QStringLiteral("name")).toString() == QLatin1String("COUNTRY (closed)"); }, 30000));
    focus = focusEvents(reader.events());
    EXPECT_TRUE(focus.filter(QRegularExpression(QStringLiteral("^table cell"))).isEmpty())
        << "focus reported on a cell: " << joined(focus);

    // Opened again, Tab takes the keyboard into the grid: the focus ends on the first cell, which
    // is reported selected.
    pressKeys(d, {QStringLiteral("space")});
    ASSERT_TRUE(output.waitForTrace(browsing, 2, 120000)) << output.text();
    // The grid has fetched the rows it shows before the keyboard comes in.
    ASSERT_TRUE(waitUntil([&] {
        const QJsonObject table = reader.find(QStringLiteral("table"));
        return table.value(QStringLiteral("name")).toString() == QLatin1String("COUNTRY")
               && table.value(QStringLiteral("rows")).toInt() >= 2;
    }, 30000));
    reader.ask(QStringLiteral("mark"));
    pressKeys(d, {QStringLiteral("Tab")});
    ASSERT_TRUE(reader.ask(QStringLiteral("wait-focus table_cell 30")).value(QStringLiteral("ok")).toBool());
    QJsonObject cell = lastFocusEvent(reader.events());
    EXPECT_EQ(cell.value(QStringLiteral("role")).toString().toStdString(), "table cell");
    EXPECT_EQ(cell.value(QStringLiteral("name")).toString(), rows[0][0]);
    EXPECT_EQ(cell.value(QStringLiteral("row")).toInt(-1), 0);
    EXPECT_EQ(cell.value(QStringLiteral("column")).toInt(-1), 0);
    EXPECT_TRUE(stateList(cell).contains(QLatin1String("selected"))) << joined(stateList(cell));

    // Tab and Shift+Tab: one focus event a step, on the cell the step reaches.
    struct Step {
        const char* key;
        int column;
    };
    for (const Step step : {Step{"Tab", 1}, Step{"shift+Tab", 0}, Step{"Tab", 1}}) {
        reader.ask(QStringLiteral("mark"));
        pressKeys(d, {QLatin1String(step.key)});
        ASSERT_TRUE(reader.ask(QStringLiteral("wait-focus table_cell 30")).value(QStringLiteral("ok")).toBool()) << step.key;
        focus = focusEvents(reader.events());
        EXPECT_EQ(focus, QStringList{QStringLiteral("table cell '%1' at 0,%2").arg(rows[0][step.column]).arg(step.column)})
            << step.key << ": " << joined(focus);
    }

    // Enter opens the editor: a text field named for its column and row.
    reader.ask(QStringLiteral("mark"));
    pressKeys(d, {QStringLiteral("Return")});
    ASSERT_TRUE(reader.ask(QStringLiteral("wait-focus text 30")).value(QStringLiteral("ok")).toBool());
    const QJsonObject editor = lastFocusEvent(reader.events());
    EXPECT_EQ(editor.value(QStringLiteral("name")).toString().toStdString(), "CURRENCY, row 1");
    EXPECT_EQ(editor.value(QStringLiteral("text")).toString(), rows[0][1]);

    // Typed text dropped by Escape: the editor says the value is back, and the focus returns to
    // the cell, which reads the value.
    typeText(d, QStringLiteral("xyz"));
    ASSERT_TRUE(output.waitForTrace(QStringLiteral("table: Edit"), 1, 30000)) << output.text();
    reader.ask(QStringLiteral("mark"));
    pressKeys(d, {QStringLiteral("Escape")});
    ASSERT_TRUE(reader.ask(QStringLiteral("wait-focus table_cell 30")).value(QStringLiteral("ok")).toBool());
    const QJsonArray escaped = reader.events();
    bool restoredSaid = false;
    for (const QJsonValue& v : escaped) {
        const QJsonObject e = v.toObject();
        if (e.value(QStringLiteral("type")).toString() == QLatin1String("object:text-changed:insert")
            && e.value(QStringLiteral("role")).toString() == QLatin1String("text")
            && e.value(QStringLiteral("changed")).toString() == rows[0][1])
            restoredSaid = true;
    }
    EXPECT_TRUE(restoredSaid) << QJsonDocument(escaped).toJson().toStdString();
    cell = lastFocusEvent(escaped);
    EXPECT_EQ(focusEvents({cell}), QStringList{QStringLiteral("table cell '%1' at 0,1").arg(rows[0][1])})
        << joined(focusEvents(escaped));

    // Enter opens the editor and Enter closes it: the focus is reported on the cell again, not on
    // the table.
    pressKeys(d, {QStringLiteral("Escape")});  // the row that Escape left in edit goes back to browsing
    pressKeys(d, {QStringLiteral("Return")});
    ASSERT_TRUE(reader.ask(QStringLiteral("wait-focus text 30")).value(QStringLiteral("ok")).toBool());
    reader.ask(QStringLiteral("mark"));
    pressKeys(d, {QStringLiteral("Return")});
    ASSERT_TRUE(reader.ask(QStringLiteral("wait-focus table_cell 30")).value(QStringLiteral("ok")).toBool());
    focus = focusEvents(reader.events());
    ASSERT_FALSE(focus.isEmpty());
    EXPECT_EQ(focus.back(), QStringLiteral("table cell '%1' at 0,1").arg(rows[0][1])) << joined(focus);

    // One focus event for each key, on what has the keyboard after it: the editor (named for its
    // cell, its text the cell's value) while it is open, else the cell. The cell under the open
    // editor does not say it is focused; the cell the grid's keyboard is on does.
    struct Move {
        const char* key;
        int column;   // the current column after the key
        bool editor;  // the editor is open after the key
    };
    const QString columnTitles[] = {QStringLiteral("COUNTRY"), QStringLiteral("CURRENCY")};
    for (const Move move : {Move{"shift+Tab", 0, false}, Move{"Return", 0, true}, Move{"Tab", 1, false},
                            Move{"Return", 1, true}, Move{"Escape", 1, false}, Move{"Return", 1, true},
                            Move{"Return", 1, false}}) {
        const QString where = QStringLiteral("%1 to column %2%3").arg(QLatin1String(move.key)).arg(move.column)
                                  .arg(move.editor ? QStringLiteral(" (editor)") : QString());
        reader.ask(QStringLiteral("mark"));
        pressKeys(d, {QLatin1String(move.key)});
        ASSERT_TRUE(reader.ask(move.editor ? QStringLiteral("wait-focus text 30") : QStringLiteral("wait-focus table_cell 30"))
                        .value(QStringLiteral("ok")).toBool()) << where.toStdString();
        const QJsonArray events = reader.events();
        const QString expected = move.editor
            ? QStringLiteral("text '%1, row 1'").arg(columnTitles[move.column])
            : QStringLiteral("table cell '%1' at 0,%2").arg(rows[0][move.column]).arg(move.column);
        EXPECT_EQ(joined(focusEvents(events)), expected.toStdString()) << where.toStdString();
        if (move.editor)
            EXPECT_EQ(lastFocusEvent(events).value(QStringLiteral("text")).toString(), rows[0][move.column]) << where.toStdString();
        EXPECT_EQ(cellStates(0, move.column).contains(QLatin1String("focused")), !move.editor)
            << where.toStdString() << ": " << joined(cellStates(0, move.column));
    }

    // A refused post (the key of another row) shows an error box; when it is answered, the focus
    // is reported where the keyboard is again: on the cell or its editor, not on the whole table.
    pressKeys(d, {QStringLiteral("shift+Tab")});
    typeText(d, rows[1][0]);
    pressKeys(d, {QStringLiteral("Down")});
    ASSERT_TRUE(output.waitForTrace(QStringLiteral("message box shown"), 1, 60000)) << output.text();
    // The box is answered with Enter; the window gets the keyboard back as a window manager gives
    // it (the virtual display has none), once the box is gone.
    ASSERT_FALSE(focusWindow(d, QStringLiteral("Project1")).isEmpty()) << "no error box";
    reader.ask(QStringLiteral("mark"));
    pressKeys(d, {QStringLiteral("Return")});
    const auto focusedAfterBox = [&] {
        const QString role = lastFocusEvent(reader.events()).value(QStringLiteral("role")).toString();
        return role == QLatin1String("table cell") || role == QLatin1String("text") || role == QLatin1String("table");
    };
    ASSERT_TRUE(waitUntil([&] {
        xdotool(d, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), win});
        return waitUntil(focusedAfterBox, 2000);
    }, 30000)) << eventLines(reader.events());
    focus = focusEvents(reader.events());
    EXPECT_TRUE(focus.back() == QStringLiteral("table cell '%1' at 0,0").arg(rows[1][0])
                || focus.back() == QStringLiteral("text 'COUNTRY, row 1'"))
        << joined(focus);

    // The edit is dropped and the window closed.
    pressKeys(d, {QStringLiteral("Escape"), QStringLiteral("Escape")});
    ASSERT_TRUE(output.waitForTrace(browsing, 3, 30000)) << output.text();
    sendCloseRequest(d, win.toULong());
    ASSERT_TRUE(app.waitForFinished(60000)) << "Project1 did not end after its window was closed";
    EXPECT_EQ(app.exitCode(), 0);
}
