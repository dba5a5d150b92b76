#pragma once
// What the end-to-end tests need to run the real Project1 as a person would: a virtual X display,
// the sample database on drive C (a file the embedded engine opens, or the same file through the
// loopback server), keys and clicks through the X server, and a separate program (isql) that
// reads back what was committed.

#include "support/FirebirdFixture.h"  // the Rows type only

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

namespace e2e {

// An Xvfb server on a free display that Xvfb picks itself, stopped by the destructor (or by kill(), as a
// display that goes away); its screen `screen` (width x height x depth).
class VirtualDisplay {
public:
    explicit VirtualDisplay(const QString& screen = QStringLiteral("1024x768x24"));
    ~VirtualDisplay();
    const QString& name() const { return name_; }
    void kill();

private:
    QProcess server_;
    QString name_;
};

// A window manager (openbox) on the display while it lives, so that windows get frames with
// close boxes and the keyboard focus as on a desktop; nothing when openbox is not installed.
class WindowManager {
public:
    explicit WindowManager(const QString& display);
    ~WindowManager();
    bool running() const { return running_; }

private:
    QProcess wm_;
    bool running_ = false;
};

// Runs xdotool on the display; returns its standard output.
QString xdotool(const QString& display, const QStringList& args);
// Presses `keys` (xdotool key names, e.g. "ctrl+Delete") and types `text` on the display, 60 ms
// apart, as a person at the keyboard would.
void pressKeys(const QString& display, const QStringList& keys);
void typeText(const QString& display, const QString& text);
// The first visible window whose title is exactly `title`, once there is one; empty when none.
QString findWindow(const QString& display, const QString& title);
// Whether a visible window titled exactly `title` shows within `ms` (polled, never blocking).
bool windowShows(const QString& display, const QString& title, int ms);
// Whether no visible window titled exactly `title` is left within `ms`.
bool windowGoes(const QString& display, const QString& title, int ms);
// findWindow(), then gives that window the keyboard focus; empty when none. The keys sent after it
// reach the program after the focus change, as the X server hands a client its events in order.
QString focusWindow(const QString& display, const QString& title);
// Project1's standard error as it comes, kept whole for the checks at the end. Under the test
// switch (PROJECT1_TEST_UI_TRACE=1 or watch) the program prints "PROJECT1_TEST_UI_TRACE <line>"
// lines, among them the table's state after an opening, a post or a closing ("table: Browse").
class ErrorOutput {
public:
    explicit ErrorOutput(QProcess& app);
    // How often the trace line has been printed so far.
    int traceCount(const QString& line);
    // Waits at most `ms` until the trace line has been printed `times` times in all.
    bool waitForTrace(const QString& line, int times, int ms);
    // Everything printed until now; after the process ended, all of it.
    std::string text();

private:
    void readAvailable();
    QProcess& app_;
    QByteArray seen_;
};

// Waits (at most `ms`) until the traced program has handled everything sent to the display so
// far, and all that followed from it: a numbered mark goes to the window that has the keyboard
// focus, after the keys and clicks sent before, and the program says "marked <n>" once it has
// taken it and has nothing left to do. False when it did not say so in time.
bool settled(const QString& display, ErrorOutput& output, int ms);
// Enter on the window's button (focused at start) connects and opens; as soon as the traced
// program says the table is open and has settled (at most `msForOpening`), Tab moves into the
// grid on the first row and Right to its currency cell. False when it did not say so in time.
bool openAtFirstCurrency(const QString& display, ErrorOutput& output, int msForOpening);
// Types `text` into the current cell and posts it with Down; true once the traced program says
// the row was posted (within `ms`).
bool typeAndPost(const QString& display, ErrorOutput& output, const QString& text, int ms);
// Asks a window to close as a window manager's close box does (WM_DELETE_WINDOW).
void sendCloseRequest(const QString& display, unsigned long window);

// Drive C of one run with the sample database made by the same script that ./run uses. With
// `throughServer` Project1 reaches it as 127.0.0.1/<port>:<file> (drive C maps to a server location)
// and logs in with the loopback server's password.
// Starts Project1 as `app` (its environment already set) and focuses its window on `display`;
// the window's id, empty when the program did not start or its window did not show.
QString startAndFocus(QProcess& app, const QString& display);
// Waits up to `ms` for `app` to end; kills it when it has not, so that a failing test leaves
// nothing running. Whether it ended by itself.
bool endsWithin(QProcess& app, int ms);

class SampleDatabase {
public:
    explicit SampleDatabase(bool throughServer = false);
    bool valid() const { return valid_; }
    QString error() const { return error_; }
    // The file on disk, and the name isql opens it by.
    QString file() const;
    QString databaseName() const;
    // Settings for Project1 on `display` (xcb), with this drive C and the password it needs.
    QProcessEnvironment environment(const QString& display) const;
    // Drive C as the server location behind a relay on the loopback `port` (host/port:folder), for
    // PROJECT1_DRIVE_C when the program is to reach this database through the relay.
    QString driveCThrough(int port) const;
    // The table as a separate program (isql) sees it: (country, currency) rows in key order. The
    // check runs in its own process, so the test process never holds the database open itself.
    fbtest::Rows countryRows() const;

private:
    QTemporaryDir driveC_;
    bool throughServer_;
    bool valid_ = false;
    QString error_;
};

// Adds `count` rows ('X0', 'X1', ...) to the sample database's COUNTRY through isql.
void addCountries(const SampleDatabase& database, int count);

} // namespace e2e
