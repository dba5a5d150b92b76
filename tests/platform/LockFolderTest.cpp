// The embedded engine's lock folder: a set FIREBIRD_LOCK is kept, else a private folder of the
// user's own is made under the runtime folder or the cache folder.
#include "support/EnvSetting.h"
#include "support/FolderMode.h"

#include "platform/Library.h"
#include "platform/LockFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using fbtest::folderMode;

TEST(LockFolderTest, ChosenAndMadePrivate)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString t = root.path();
    // A regular file where a folder would have to be: no user, root included, can make a folder
    // below it.
    QFile blocker(t + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder left open to others by an older version or by hand is closed again.
    ASSERT_TRUE(QDir().mkpath(t + QStringLiteral("/open/project1/firebird")));
    ASSERT_EQ(::chmod(QFile::encodeName(t + QStringLiteral("/open/project1/firebird")).constData(), 0777), 0);

    struct Case { const char* lock; const char* runtime; const char* cache; const char* expected; bool made; };
    const Case cases[] = {
        {"%t/given", "%t/run", "%t/cache", "%t/given", false},
        {nullptr, "%t/run", "%t/cache", "%t/run/project1/firebird", true},
        {"", "%t/run2", "%t/cache", "%t/run2/project1/firebird", true},
        {nullptr, nullptr, "%t/cache", "%t/cache/project1/firebird", true},
        {nullptr, "", "%t/cache2", "%t/cache2/project1/firebird", true},
        {nullptr, "%t/file/run", "%t/cache3", "%t/cache3/project1/firebird", true},
        {nullptr, "relative/run", "%t/cache4", "%t/cache4/project1/firebird", true},
        {nullptr, nullptr, nullptr, "%t/home/.cache/project1/firebird", true},
        {nullptr, nullptr, "relative/cache", "%t/home/.cache/project1/firebird", true},
        {nullptr, "%t/open", nullptr, "%t/open/project1/firebird", true},
    };
    auto expand = [&](const char* s) { return s ? QString::fromUtf8(s).replace(QStringLiteral("%t"), t).toUtf8() : QByteArray(); };
    EnvSetting home("HOME", expand("%t/home"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lock ? c.lock : "(unset)") + " / " + (c.runtime ? c.runtime : "(unset)") + " / "
                     + (c.cache ? c.cache : "(unset)"));
        EnvSetting lock("FIREBIRD_LOCK", expand(c.lock));
        EnvSetting runtime("XDG_RUNTIME_DIR", expand(c.runtime));
        EnvSetting cache("XDG_CACHE_HOME", expand(c.cache));
        const QString expected = QString::fromUtf8(expand(c.expected));
        EXPECT_EQ(prepareEmbeddedLockFolder(), expected);
        EXPECT_EQ(qEnvironmentVariable("FIREBIRD_LOCK"), expected);
        if (c.made)
            EXPECT_EQ(folderMode(expected), 0700);
        else
            EXPECT_FALSE(QFileInfo::exists(expected));
    }
    // Parents that had to be made are private as well.
    EXPECT_EQ(folderMode(t + QStringLiteral("/home/.cache")), 0700);
}

TEST(LockFolderTest, SetBeforeTheClientLibraryIsLoaded)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    EnvSetting lock("FIREBIRD_LOCK", nullptr);
    EnvSetting runtime("XDG_RUNTIME_DIR", root.path().toUtf8());
    EnvSetting library("PROJECT1_CLIENT_LIBRARY", nullptr);
    ASSERT_NE(loadLibraryByWindowsName(QStringLiteral("GDS32.DLL")), nullptr);
    EXPECT_EQ(qEnvironmentVariable("FIREBIRD_LOCK"), root.path() + QStringLiteral("/project1/firebird"));
}

// Why the folder in FIREBIRD_LOCK cannot be used, for the engine's message that names only a
// temporary folder beside it. (As root every existing folder can be written in; a file in the
// way stops anyone.)
TEST(LockFolderTest, AProblemNamesTheFolderAndWhy)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString t = root.path();
    QFile blocker(t + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct Case { QString lock; QString reason; };
    const Case cases[] = {
        {QString(), QString()},
        {t, QString()},
        {t + "/missing/deeper", "it does not exist"},
        {t + "/file", "it is not a folder"},
        {t + "/file/.cache/firebird", "it does not exist, and " + t + "/file is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lock.toStdString());
        EnvSetting lock("FIREBIRD_LOCK", c.lock.isNull() ? QByteArray() : c.lock.toUtf8());
        const QString expected = c.reason.isEmpty() ? QString()
                                                    : "The embedded engine's lock folder " + c.lock
                                                          + " (FIREBIRD_LOCK) cannot be used: " + c.reason
                                                          + ". FIREBIRD_LOCK may name a folder of your own instead";
        EXPECT_EQ(lockFolderProblem(), expected);
    }
}
