// The real Project1 as the desktop meets it: its command line with and without a display, the
// names its window gives the window manager and the taskbar (paired with the installed menu
// entry), and a window that stays inside a small screen at large scale factors.
#include "e2e/Session.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace e2e;

namespace {
// Project1's environment with no display of any kind and nothing inherited that steers Qt.
QProcessEnvironment withoutDisplay(const QString& driveC)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                             "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI", "PROJECT1_SCREEN_DPI", "PROJECT1_SHOW_COMMAND",
                             "PROJECT1_CLIENT_LIBRARY", "PROJECT1_TEST_UI_TRACE"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("PROJECT1_DRIVE_C"), driveC);
    return env;
}

struct Outcome {
    bool finished = false;
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

Outcome runToEnd(const QProcessEnvironment& env, const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PROJECT1_EXE), args);
    Outcome r;
    if (!p.waitForStarted(10000))
        return r;
    r.finished = e2e::endsWithin(p, 60000);
    r.exitCode = p.exitCode();
    r.status = p.exitStatus();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// A text property of an X window (UTF8_STRING or STRING); WM_CLASS's two parts joined by '|'.
QString windowProperty(Display* d, Window w, const char* name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success || !data)
        return {};
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(count));
    XFree(data);
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    bytes.replace('\0', '|');
    return QString::fromUtf8(bytes);
}

// The window's rectangle on the root window, in device pixels.
QRect rootRect(Display* d, Window w)
{
    XWindowAttributes a{};
    XGetWindowAttributes(d, w, &a);
    int x = 0;
    int y = 0;
    Window child = None;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    return QRect(x, y, a.width, a.height);
}
} // namespace

TEST(DesktopFacingTest, CommandLineWithoutADisplay)
{
    QTemporaryDir driveC;
    const QProcessEnvironment env = withoutDisplay(driveC.path());
    struct Case { QStringList args; int code; const char* out; const char* err; };
    const Case cases[] = {
        {{QStringLiteral("--help")}, 0, "^Usage: Project1 \\[option\\.\\.\\.\\]\n(.|\n)*  -h, --help (.|\n)*PROJECT1_DRIVE_D \\.\\.\\. PROJECT1_DRIVE_Z\n", "^$"},
        {{QStringLiteral("--version")}, 0, "^Project1 \\d+\\.\\d+\\.\\d+\n$", "^$"},
        {{QStringLiteral("--bogus")}, 2, "^$", "^Project1: unknown option '--bogus'\nTry 'Project1 --help' for more information\\.\n$"},
        {{QStringLiteral("some.fdb")}, 2, "^$", "^Project1: unexpected argument 'some\\.fdb'\n"},
        // No display: one line that says so, and exit code 1, not Qt's abort.
        {{}, 1, "^$", "^Project1: cannot open a display: [^\n]*DISPLAY is not set\\)\n$"},
        {{QStringLiteral("-display"), QStringLiteral(":0.99")}, 1, "^$", "^Project1: cannot open a display: [^\n]*:0\\.99\n$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const Outcome r = runToEnd(env, c.args);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.status, QProcess::NormalExit);
        EXPECT_EQ(r.exitCode, c.code) << r.err.toStdString();
        EXPECT_TRUE(QRegularExpression(QLatin1String(c.out)).match(r.out).hasMatch()) << r.out.toStdString();
        EXPECT_TRUE(QRegularExpression(QLatin1String(c.err)).match(r.err).hasMatch()) << r.err.toStdString();
    }
}

TEST(DesktopFacingTest, QtsOwnOptionsStillWork)
{
    QTemporaryDir driveC;
    // -platform: the window comes up without any display.
    {
        QProcessEnvironment env = withoutDisplay(driveC.path());
        env.insert(QStringLiteral("PROJECT1_TEST_UI_TRACE"), QStringLiteral("1"));
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(PROJECT1_EXE), {QStringLiteral("-platform"), QStringLiteral("offscreen")});
        ASSERT_TRUE(app.waitForStarted(10000));
        ErrorOutput output(app);
        EXPECT_TRUE(output.waitForTrace(QStringLiteral("window shown: Form1"), 1, 60000)) << output.text();
        app.terminate();
        EXPECT_TRUE(app.waitForFinished(30000));
        EXPECT_EQ(app.exitCode(), 0) << output.text();
    }
    // -display (with two dashes) and -style=: the window comes up on the display named.
    {
        VirtualDisplay display;
        ASSERT_FALSE(display.name().isEmpty()) << "no virtual display";
        QProcess app;
        app.setProcessEnvironment(withoutDisplay(driveC.path()));
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(PROJECT1_EXE), {QStringLiteral("--display"), display.name(), QStringLiteral("-style=Fusion")});
        ASSERT_TRUE(app.waitForStarted(10000));
        EXPECT_FALSE(findWindow(display.name(), QStringLiteral("Form1")).isEmpty());
        app.terminate();
        EXPECT_TRUE(app.waitForFinished(30000));
        EXPECT_EQ(app.exitCode(), 0);
    }
}

TEST(DesktopFacingTest, TaskbarNamesTheApplicationAndTheMenuEntryPairsWithTheWindow)
{
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "no virtual display";
    QTemporaryDir driveC;
    QProcessEnvironment env = withoutDisplay(driveC.path());
    env.insert(QStringLiteral("DISPLAY"), display.name());
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QStringLiteral(PROJECT1_EXE), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    const QString win = findWindow(display.name(), QStringLiteral("Form1"));
    ASSERT_FALSE(win.isEmpty());

    Display* d = XOpenDisplay(display.name().toLatin1().constData());
    ASSERT_NE(d, nullptr);
    const Window w = Window(win.toULong());
    EXPECT_EQ(windowProperty(d, w, "_NET_WM_NAME").toStdString(), "Form1");
    EXPECT_EQ(windowProperty(d, w, "_NET_WM_ICON_NAME").toStdString(), "Project1");
    const QString wmClass = windowProperty(d, w, "WM_CLASS");
    XCloseDisplay(d);

    // The menu entry names the window's class, which a desktop compares case by case.
    QFile entry(QStringLiteral(PROJECT1_SOURCE_DIR "/src/app/desktop/project1.desktop.in"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QRegularExpressionMatch startup =
        QRegularExpression(QStringLiteral("^StartupWMClass=(.*)$"), QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(entry.readAll()));
    ASSERT_TRUE(startup.hasMatch());
    EXPECT_EQ(wmClass.section(QLatin1Char('|'), 1).toStdString(), startup.captured(1).toStdString()) << wmClass.toStdString();

    app.terminate();
    EXPECT_TRUE(app.waitForFinished(30000));
}

TEST(DesktopFacingTest, TheWindowOpensInsideASmallScreenAtAnyScale)
{
    // 640x480 at scale 1 holds the designed window (484x384 inside the design frame); at 1.5 and
    // 2 it would be 726x576 and 968x768 device pixels, so it is made as large as fits.
    struct Case { const char* scale; QSize designed; };
    const Case cases[] = {{"1", QSize(484, 384)}, {"1.5", QSize(726, 576)}, {"2", QSize(968, 768)}};
    const QRect screen(0, 0, 640, 480);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        VirtualDisplay display(QStringLiteral("640x480x24"));
        ASSERT_FALSE(display.name().isEmpty()) << "no virtual display";
        QTemporaryDir driveC;
        QProcessEnvironment env = withoutDisplay(driveC.path());
        env.insert(QStringLiteral("DISPLAY"), display.name());
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(c.scale));
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(PROJECT1_EXE), {});
        ASSERT_TRUE(app.waitForStarted(10000));
        const QString win = findWindow(display.name(), QStringLiteral("Form1"));
        ASSERT_FALSE(win.isEmpty());

        Display* d = XOpenDisplay(display.name().toLatin1().constData());
        ASSERT_NE(d, nullptr);
        const QRect rect = rootRect(d, Window(win.toULong()));
        XCloseDisplay(d);
        // No window manager here: the window is its own frame.
        EXPECT_TRUE(screen.contains(rect)) << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
        if (screen.contains(QRect(QPoint(0, 0), c.designed)))
            EXPECT_EQ(rect.size(), c.designed);
        else
            EXPECT_GT(rect.width() * rect.height(), screen.width() * screen.height() / 2) << "fitted, not shrunk away";

        app.terminate();
        EXPECT_TRUE(app.waitForFinished(30000));
        EXPECT_EQ(app.exitCode(), 0);
    }
}
