// The real Project1 as the desktop meets it: the names its window gives the window manager and
// the taskbar (paired with the installed menu entry), and a window that stays inside a small
// screen at large scale factors.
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
