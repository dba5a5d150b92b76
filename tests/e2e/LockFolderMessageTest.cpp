// The embedded engine cannot have the lock folder the program chose for it (the home folder is
// not one a folder can be made in, and no runtime folder is set): the first press shows the
// engine's error with a line that names the folder the program wanted and why it cannot be used.
// (For a home folder that cannot be written in, the engine names only a temporary folder beside
// it, "firebird.tmp.XXXXXX"; a file in the way stops root too, who runs this test.)
#include "e2e/Session.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace e2e;

TEST(LockFolderMessageTest, TheErrorNamesTheWantedFolderAndWhy)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty());
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty());
    const SampleDatabase database;
    ASSERT_TRUE(database.valid()) << database.error().toStdString();
    // A file where the home folder should be: no folder can be made below it, by anyone.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString home = root.path() + QStringLiteral("/home");
    QFile file(home);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "no virtual display";
    const QString d = display.name();
    QProcessEnvironment env = database.environment(d);
    env.insert(QStringLiteral("HOME"), home);
    // The password setting is given, so the settings file below the home folder is not looked for.
    env.insert(QStringLiteral("ISC_PASSWORD"), QStringLiteral("masterkey"));
    for (const char* name : {"FIREBIRD_LOCK", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("PROJECT1_TEST_UI_TRACE"), QStringLiteral("1"));
    QProcess app;
    app.setProcessEnvironment(env);
    ErrorOutput output(app);
    const QString win = startAndFocus(app, d);
    ASSERT_FALSE(win.isEmpty()) << "Project1 did not start, or its window did not show";
    pressKeys(d, {QStringLiteral("Return")});
    ASSERT_TRUE(output.waitForTrace(QStringLiteral("message box shown"), 1, 60000)) << output.text();
    sendCloseRequest(d, win.toULong());
    const bool ended = endsWithin(app, 60000);
    const QString err = QString::fromStdString(output.text());
    ASSERT_TRUE(ended) << err.toStdString();
    EXPECT_EQ(app.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("The embedded engine's lock folder %1/.cache/project1/firebird (FIREBIRD_LOCK) "
                                            "cannot be used: it does not exist, and %1 is not a folder.")
                                 .arg(home)))
        << err.toStdString();
}
