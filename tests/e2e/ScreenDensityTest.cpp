// The real Project1 on an X screen of a higher density, told as a desktop tells it (QT_FONT_DPI, or
// Xft.dpi in the screen's resources): the window scales its controls itself and keeps its stored
// outer size, so Qt must not draw it scaled a second time. Without a window manager the frame is
// the design one (4 pixels a side, 30 on top), so the window itself is 484 by 384 device pixels.
#include "e2e/Session.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace e2e;

namespace {
// Sets the screen's X resources as a desktop's settings daemon does (xrdb).
void setScreenResources(const QString& display, const QByteArray& resources)
{
    Display* d = XOpenDisplay(display.toLatin1().constData());
    ASSERT_NE(d, nullptr);
    XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "RESOURCE_MANAGER", False), XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.constData()), int(resources.size()));
    XSync(d, False);
    XCloseDisplay(d);
}
} // namespace

TEST(ScreenDensityTest, TheWindowKeepsItsSizeAtTheScreensDensity)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty());
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty());
    struct Case { const char* name; const char* fontDpi; QByteArray resources; };
    const Case cases[] = {
        {"96 dpi", nullptr, {}},
        {"QT_FONT_DPI=120", "120", {}},
        {"Xft.dpi 144", nullptr, "Xft.dpi:\t144\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualDisplay display;
        ASSERT_FALSE(display.name().isEmpty()) << "no virtual display";
        if (!c.resources.isEmpty())
            setScreenResources(display.name(), c.resources);
        QTemporaryDir driveC;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.name());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("PROJECT1_DRIVE_C"), driveC.path());
        // The program's own choice is under test, not one inherited from this test process.
        for (const char* name : {"QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                                 "PROJECT1_SCREEN_DPI", "PROJECT1_SHOW_COMMAND", "PROJECT1_CLIENT_LIBRARY"})
            env.remove(QString::fromLatin1(name));
        if (c.fontDpi)
            env.insert(QStringLiteral("QT_FONT_DPI"), QString::fromLatin1(c.fontDpi));
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(PROJECT1_EXE), {});
        ASSERT_TRUE(app.waitForStarted(10000));

        const QString win = findWindow(display.name(), QStringLiteral("Form1"));
        ASSERT_FALSE(win.isEmpty());
        const QString geometry = xdotool(display.name(), {QStringLiteral("getwindowgeometry"), win});
        const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Geometry: (\\d+x\\d+)")).match(geometry);
        ASSERT_TRUE(size.hasMatch()) << geometry.toStdString();
        EXPECT_EQ(size.captured(1).toStdString(), "484x384");

        app.terminate();  // SIGTERM ends it as closing the window does
        EXPECT_TRUE(app.waitForFinished(30000));
        EXPECT_EQ(app.exitCode(), 0);
    }
}
