/*
 * Drives the real Project1 on a private X screen and reads back from the database what it
 * committed. A SampleDatabase builds the files and hands their location to the program through
 * environment(); startAndFocus() launches it, and input then reaches it through xdotool or as X
 * client messages. Nothing here looks inside the program: its trace lines on standard error,
 * gathered by ErrorOutput, tell when it has reacted, so the input helpers count those lines, act,
 * and wait for one more. countryRows() asks isql, a separate process, and so sees committed rows
 * only.
 */
#include "e2e/Session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>


namespace e2e {

// Xvfb picks a free display itself (-displayfd) and writes its number once it accepts clients.
// Two tests starting at once cannot take the same number, as they could when each probed the lock
// files and then started its server: the second server failed, and its readiness probe reached
// the first test's display, so both tests typed into one screen. A lock left by a killed server
// (a display that went away) is cleared by Xvfb itself. Without -noreset the server resets when
// its last client leaves, and a client that connects during the reset is refused.
VirtualDisplay::VirtualDisplay(const QString& screen)
{
    server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), screen, QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!server_.waitForStarted(5000))
        return;
    // The number may come in pieces, so reading goes on to the newline; each wait has its own 30
    // seconds, and a server that exits ends the loop too. The text "99\n" gives the name ":99",
    // while no output at all fails toInt() and leaves name_ empty, which is how callers learn that
    // there is no display.
    QByteArray out;
    while (!out.contains('\n') && server_.waitForReadyRead(30000))
        out += server_.readAllStandardOutput();
    bool ok = false;
    const int n = out.trimmed().toInt(&ok);
    if (!ok) {
        server_.kill();
        server_.waitForFinished();
        return;
    }
    name_ = QStringLiteral(":%1").arg(n);
}

VirtualDisplay::~VirtualDisplay()
{
    // After kill() the process is no longer running, and both calls return without effect.
    server_.terminate();
    server_.waitForFinished(5000);
}

void VirtualDisplay::kill()
{
    // A hard kill gives the server no chance to take leave of its clients: their connections just
    // break. Waiting here means the display is normally gone by the time the caller goes on.
    server_.kill();
    server_.waitForFinished(5000);
}

WindowManager::WindowManager(const QString& display)
{
    // Without openbox the object stays empty and running() is false; that is not treated as an
    // error.
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        return;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    wm_.setProcessEnvironment(env);
    wm_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    wm_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!wm_.waitForStarted(5000))
        return;
    // Ready once it has claimed the screen: it sets _NET_SUPPORTING_WM_CHECK on the root window.
    Display* d = XOpenDisplay(display.toLatin1().constData());
    if (!d)
        return;
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    QElapsedTimer clock;
    clock.start();
    // Ends when the property is there, after 20 seconds, or when openbox itself has exited.
    // XGetWindowProperty also returns Success for a property that does not exist, so only items >
    // 0 shows that the window manager has claimed the screen.
    while (!running_ && clock.elapsed() < 20000 && wm_.state() == QProcess::Running) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type, &format, &items,
                               &after, &data)
                == Success
            && items > 0)
            running_ = true;
        // Xlib allocates this buffer anew on each call, so it is freed in each round, whether or
        // not the property was found.
        if (data)
            XFree(data);
        if (!running_)
            QThread::msleep(100);
    }
    XCloseDisplay(d);
}

WindowManager::~WindowManager()
{
    // Covers both an openbox that was never started and one that has already ended.
    if (wm_.state() == QProcess::NotRunning)
        return;
    wm_.terminate();
    if (!wm_.waitForFinished(5000)) {
        wm_.kill();
        wm_.waitForFinished(5000);
    }
}

QString xdotool(const QString& display, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("xdotool"), args);
    // The exit code is not looked at: a failed run shows only as missing output. A run still going
    // after 30 seconds is killed when p is destroyed, and this also bounds the searches that wait
    // with --sync.
    p.waitForFinished(30000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

void pressKeys(const QString& display, const QStringList& keys)
{
    xdotool(display, QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} + keys);
}

void typeText(const QString& display, const QString& text)
{
    xdotool(display, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), text});
}

QString findWindow(const QString& display, const QString& title)
{
    // With --sync xdotool itself waits for a match. The title becomes an anchored regular
    // expression, "^Form1$" for "Form1", so characters special to one would act as a pattern.
    // Splitting empty output still gives one empty string, so first() is valid when nothing was
    // found.
    const QString found = xdotool(display, {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--name"), QStringLiteral("^%1$").arg(title)});
    return found.split(QLatin1Char('\n')).first();
}

namespace {
bool windowVisible(const QString& display, const QString& title)
{
    // Without --sync the search returns at once, and empty output means no such window at this
    // moment.
    return !xdotool(display, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                              QStringLiteral("^%1$").arg(title)})
                .isEmpty();
}

// Whether `visible` is what the display shows of `title` within `ms`, polled.
bool windowBecomes(const QString& display, const QString& title, bool visible, int ms)
{
    QElapsedTimer clock;
    clock.start();
    // The look comes before the clock is tested, so even `ms` = 0 gets one. Each look runs an
    // xdotool process, so the call can last somewhat longer than `ms`.
    do {
        if (windowVisible(display, title) == visible)
            return true;
        QThread::msleep(200);
    } while (clock.elapsed() < ms);
    return false;
}
} // namespace

bool windowShows(const QString& display, const QString& title, int ms)
{
    return windowBecomes(display, title, true, ms);
}

bool windowGoes(const QString& display, const QString& title, int ms)
{
    return windowBecomes(display, title, false, ms);
}

QString focusWindow(const QString& display, const QString& title)
{
    const QString window = findWindow(display, title);
    if (window.isEmpty())
        return window;
    xdotool(display, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    return window;
}

ErrorOutput::ErrorOutput(QProcess& app) : app_(app)
{
    // waitForReadyRead() reports on the current read channel only; without this, waitForTrace()
    // would wait on standard output and not wake for trace lines.
    app_.setReadChannel(QProcess::StandardError);
}

void ErrorOutput::readAvailable()
{
    // Reading takes the bytes out of the QProcess, so they are appended here, and later counts
    // still see the earlier lines.
    seen_ += app_.readAllStandardError();
}

int ErrorOutput::traceCount(const QString& line)
{
    readAvailable();
    // The newline is part of the match: "marked 1" is not found in "marked 12", and a line that
    // has only partly arrived does not count yet.
    return int(seen_.count("PROJECT1_TEST_UI_TRACE " + line.toLocal8Bit() + '\n'));
}

bool ErrorOutput::waitForTrace(const QString& line, int times, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (traceCount(line) < times) {
        const qint64 left = ms - clock.elapsed();
        // Counts once more before giving up, because a program that has just ended may have
        // printed the line as its last output.
        if (left <= 0 || app_.state() != QProcess::Running)
            return traceCount(line) >= times;
        app_.waitForReadyRead(int(std::min<qint64>(left, 200)));
    }
    return true;
}

std::string ErrorOutput::text()
{
    readAvailable();
    return seen_.toStdString();
}

bool settled(const QString& display, ErrorOutput& output, int ms)
{
    // The counter runs on through the whole test process, so no two marks are alike and the answer
    // to an earlier mark cannot be taken for this one.
    static quint32 lastMark = 0;
    const quint32 mark = ++lastMark;
    Display* d = XOpenDisplay(display.toLatin1().constData());
    if (!d)
        return false;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    // None and PointerRoot name no particular window, so there is nowhere to send the mark.
    if (focus == None || focus == PointerRoot) {
        XCloseDisplay(d);
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = focus;
    event.xclient.message_type = XInternAtom(d, "PROJECT1_TEST_UI_TRACE_MARK", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(mark);
    // With an empty event mask the X server delivers the event to the client that created the
    // window, whatever events that client has selected.
    XSendEvent(d, focus, False, NoEventMask, &event);
    // Returns once the server has processed the event. Earlier xdotool runs have finished by then,
    // so their input is already ahead of the mark.
    XSync(d, False);
    XCloseDisplay(d);
    return output.waitForTrace(QStringLiteral("marked %1").arg(mark), 1, ms);
}

namespace {
// Does `act`, then waits until the traced program says "table: Browse" once more and has settled
// (at most `ms`): after the trace line, the handler that printed it still returns to the event
// loop, and the grid may fetch the rows it shows; a key that comes while a call waits is not
// taken.
template <class Act>
bool actUntilBrowsing(const QString& display, ErrorOutput& output, int ms, Act act)
{
    const QString browsing = QStringLiteral("table: Browse");
    // Counted before acting, so a line from an earlier opening or post does not satisfy the wait:
    // with one seen already, the second is awaited. The wait for the line and the settling each
    // get the full `ms`, so the whole can take twice that.
    const int before = output.traceCount(browsing);
    act();
    if (!output.waitForTrace(browsing, before + 1, ms))
        return false;
    return settled(display, output, ms);
}
} // namespace

bool openAtFirstCurrency(const QString& display, ErrorOutput& output, int msForOpening)
{
    // The window has done all it does on showing before Enter comes.
    if (!settled(display, output, msForOpening))
        return false;
    if (!actUntilBrowsing(display, output, msForOpening, [&] { pressKeys(display, {QStringLiteral("Return")}); }))
        return false;
    // These two keys are sent without waiting for their effect; input sent later queues up behind
    // them.
    pressKeys(display, {QStringLiteral("Tab"), QStringLiteral("Right")});
    return true;
}

bool typeAndPost(const QString& display, ErrorOutput& output, const QString& text, int ms)
{
    // Down leaves the edited row, which posts it, and moves to the row below, so a following call
    // types into the next row's currency.
    return actUntilBrowsing(display, output, ms, [&] {
        typeText(display, text);
        pressKeys(display, {QStringLiteral("Down")});
    });
}

void sendCloseRequest(const QString& display, unsigned long window)
{
    Display* d = XOpenDisplay(display.toLatin1().constData());
    // A fatal assertion leaves only this function: the test is marked failed, but the caller runs
    // on.
    ASSERT_NE(d, nullptr);
    XEvent event{};
    // The message goes straight to the window in the form a window manager would use, the protocol
    // atom first and then a time, so no window manager needs to be running.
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

void addCountries(const SampleDatabase& database, int count)
{
    QProcess isql;
    QStringList args{QStringLiteral("-q"), QStringLiteral("-b")};
    // The two names differ only when the database is reached through the server, which wants a
    // login; the embedded engine opens the plain file without one.
    if (database.databaseName() != database.file())
        args << QStringLiteral("-user") << QStringLiteral("SYSDBA") << QStringLiteral("-password") << fbtest::serverPassword();
    isql.start(QStringLiteral("isql-fb"), args << database.databaseName());
    // The terminator is changed to ^ so that the semicolons inside the block do not end the
    // statement early. A count of 3 inserts X0, X1 and X2. Because of -b isql stops at the first
    // error with a nonzero exit code, which is checked below.
    isql.write(QStringLiteral("set term ^;\nexecute block as declare i int = 0; begin while (i < %1) do begin "
                              "insert into country values ('X' || :i, 'Cur'); i = i + 1; end end^\nset term ;^\ncommit;\n")
                   .arg(count)
                   .toLatin1());
    isql.closeWriteChannel();
    ASSERT_TRUE(isql.waitForFinished(300000));
    ASSERT_EQ(isql.exitCode(), 0) << isql.readAllStandardError().toStdString();
}

SampleDatabase::SampleDatabase(bool throughServer) : throughServer_(throughServer)
{
    if (!driveC_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    QProcess create;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PROJECT1_DRIVE_C"), driveC_.path());
    create.setProcessEnvironment(env);
    create.start(QStringLiteral(PROJECT1_SOURCE_DIR "/scripts/create-demo-database"), {});
    // The exit code is read only if the script has finished. On either failure valid_ stays false
    // and error_ holds what the script wrote to standard error.
    if (!create.waitForFinished(120000) || create.exitCode() != 0) {
        error_ = QString::fromLocal8Bit(create.readAllStandardError());
        return;
    }
    if (throughServer_) {
        // The server runs as user firebird and must reach and write the file.
        const auto all = QFileDevice::Permissions(0x7777);
        // QTemporaryDir makes its folder for the owner alone. Qt keeps one hex digit each for
        // owner, user, group and other, with 4 for read, 2 for write and 1 for execute: the
        // folders get 7 since they must also be entered, the file 6.
        QFile::setPermissions(driveC_.path(), all);
        QFile::setPermissions(driveC_.path() + QStringLiteral("/my_app"), all);
        QFile::setPermissions(file(), QFileDevice::Permissions(0x6666));
    }
    valid_ = true;
}

QString SampleDatabase::driveCThrough(int port) const
{
    return fbtest::loopbackName(port, driveC_.path());
}

QString startAndFocus(QProcess& app, const QString& display)
{
    app.start(QStringLiteral(PROJECT1_EXE), {});
    if (!app.waitForStarted(10000))
        return {};
    // Blocks until the window shows, at most for the 30 seconds that xdotool() allows.
    return focusWindow(display, QStringLiteral("Form1"));
}

bool endsWithin(QProcess& app, int ms)
{
    if (app.waitForFinished(ms))
        return true;
    app.kill();
    // Waits for the killed process to be gone, so that its remaining output and exit state can be
    // read.
    app.waitForFinished();
    return false;
}

QString SampleDatabase::file() const
{
    return driveC_.path() + QStringLiteral("/my_app/employee.fdb");
}

QString SampleDatabase::databaseName() const
{
    return throughServer_ ? fbtest::serverName(file()) : file();
}

QProcessEnvironment SampleDatabase::environment(const QString& display) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PROJECT1_DRIVE_C"),
               throughServer_ ? fbtest::serverName(driveC_.path()) : driveC_.path());
    if (throughServer_)
        env.insert(QStringLiteral("ISC_PASSWORD"), fbtest::serverPassword());
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // These could be inherited from the shell that runs the tests; they are removed so that they
    // do not reach Project1.
    env.remove(QStringLiteral("PROJECT1_CLIENT_LIBRARY"));
    env.remove(QStringLiteral("PROJECT1_SHOW_COMMAND"));
    return env;
}

fbtest::Rows SampleDatabase::countryRows() const
{
    QProcess isql;
    QStringList args{QStringLiteral("-q"), QStringLiteral("-b")};
    if (throughServer_)
        args << QStringLiteral("-user") << QStringLiteral("SYSDBA") << QStringLiteral("-password") << fbtest::serverPassword();
    isql.start(QStringLiteral("isql-fb"), args << databaseName());
    // Sorting by the key gives rows fixed places, so a test can compare rows[0] and rows[1] before
    // and after a session.
    isql.write("set list on;\nselect country, currency from country order by country;\n");
    isql.closeWriteChannel();
    // These checks do not leave the function, as gtest's fatal ones need a void return type; after
    // a failure, whatever output there is still gets parsed.
    EXPECT_TRUE(isql.waitForFinished(60000));
    EXPECT_EQ(isql.exitCode(), 0) << isql.readAllStandardError().toStdString();
    fbtest::Rows rows;
    // "set list on" prints each value on a line of its own: the column name, blanks, the value.
    for (const QString& line : QString::fromUtf8(isql.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // Takes all after the first blank and trims it, so a value with blanks inside stays whole:
        // "CURRENCY   New Peso" gives "New Peso". A COUNTRY line opens a row and the CURRENCY line
        // after it completes that row; the check for empty rows keeps back() valid.
        const QString value = line.section(QLatin1Char(' '), 1).trimmed();
        if (line.startsWith(QLatin1String("COUNTRY ")))
            rows.push_back({value});
        else if (line.startsWith(QLatin1String("CURRENCY ")) && !rows.empty())
            rows.back().append(value);
    }
    return rows;
}

} // namespace e2e
