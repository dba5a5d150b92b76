// Runs the real Project1 with a client library that cannot be loaded: the "Application Error"
// box comes up with the error's class, module and message, the main window is never shown, and
// the process ends with exit code 1 once the box is dismissed.
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {
// Project1 without a display, its boxes printing what they show and closing themselves, its
// windows saying when they are shown.
QProcessEnvironment tracedEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PROJECT1_TEST_UI_TRACE"), QStringLiteral("1"));
    return env;
}
} // namespace

TEST(StartupFailureTest, MissingClientLibraryShowsApplicationErrorAndExitsWithOne)
{
    QProcess process;
    QProcessEnvironment env = tracedEnvironment();
    env.insert(QStringLiteral("PROJECT1_CLIENT_LIBRARY"), QStringLiteral("/nonexistent/libfbclient.so"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(PROJECT1_EXE), {});
    ASSERT_TRUE(process.waitForStarted(10000));
    ASSERT_TRUE(process.waitForFinished(60000)) << "Project1 did not end";
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());

    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1) << err.toStdString();
    const QRegularExpression box(QStringLiteral(
        "message box shown\ncaption: Application Error\n"
        "text: Exception EIBClientError in module Project1 at [0-9A-F]{8}\\.\n"
        "InterBase library gds32\\.dll not found in the path\\. Please install InterBase to use this functionality\\.\n"
        "\nend of message box"));
    EXPECT_TRUE(box.match(err).hasMatch()) << err.toStdString();
    EXPECT_EQ(err.count(QLatin1String("message box shown")), 1) << err.toStdString();
    EXPECT_FALSE(err.contains(QLatin1String("window shown"))) << err.toStdString();
}

TEST(StartupFailureTest, NormalStartShowsTheWindow)
{
    // The counterpart: with the library present the window is shown and no box comes up, so the
    // check above that no window is shown can fail.
    QProcess process;
    QProcessEnvironment env = tracedEnvironment();
    env.remove(QStringLiteral("PROJECT1_CLIENT_LIBRARY"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(PROJECT1_EXE), {});
    ASSERT_TRUE(process.waitForStarted(10000));
    QString err;
    for (int i = 0; i < 300 && !err.contains(QLatin1String("window shown: Form1")); ++i) {
        process.waitForReadyRead(100);
        err += QString::fromLocal8Bit(process.readAllStandardError());
    }
    EXPECT_TRUE(err.contains(QLatin1String("window shown: Form1"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QLatin1String("message box shown"))) << err.toStdString();
    process.terminate();
    process.waitForFinished(10000);
}
