// The platform stand-ins: the library name map and loader, the drive map, the title rule and
// the start-up show command.
#include "support/EnvSetting.h"

#include "platform/Library.h"
#include "platform/Paths.h"
#include "platform/Title.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Feeds tables of inputs to the platform functions, compares the text or number each returns, and
// opens the installed Firebird client library for real. Where a result depends on an environment
// variable, the test first constructs an EnvSetting for it, and that object must still be alive
// when the function under test runs. Null in a setting column stands for an unset variable. The
// loader tests build on the name map: the same gds32.dll is asked for under different settings,
// and the mapped file is what gets opened.
TEST(LibraryTest, WindowsNameMapsToThisSystemsFile)
{
    struct Case { const char* name; const char* setting; const char* expected; };
    // The name matches in any case but only with its extension, so "gds32" passes through
    // unchanged. A setting is returned as written without a check that the file exists, an empty
    // one counts as unset, and names other than gds32.dll ignore it.
    const Case cases[] = {
        {"gds32.dll", nullptr, "libfbclient.so.2"},
        {"GDS32.DLL", nullptr, "libfbclient.so.2"},
        {"Gds32.Dll", nullptr, "libfbclient.so.2"},
        {"gds32.dll", "/opt/fb/libfbclient.so", "/opt/fb/libfbclient.so"},
        {"GDS32.dll", "/nonexistent/libfbclient.so", "/nonexistent/libfbclient.so"},
        {"gds32.dll", "", "libfbclient.so.2"},
        {"other.dll", "/opt/fb/libfbclient.so", "other.dll"},
        {"gds32", nullptr, "gds32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + (c.setting ? c.setting : "(unset)"));
        EnvSetting env("PROJECT1_CLIENT_LIBRARY", c.setting);
        EXPECT_EQ(libraryFileForWindowsName(QString::fromLatin1(c.name)).toStdString(), c.expected);
    }
}

TEST(LibraryTest, LoadsTheClientLibraryAndResolvesItsEntryPoints)
{
    EnvSetting env("PROJECT1_CLIENT_LIBRARY", nullptr);
    void* lib = loadLibraryByWindowsName(QStringLiteral("gds32.dll"));
    ASSERT_NE(lib, nullptr) << "libfbclient.so.2 should be installed";
    EXPECT_NE(resolveSymbol(lib, "isc_attach_database"), nullptr);
    EXPECT_EQ(resolveSymbol(lib, "no_such_entry_point"), nullptr);
    // On glibc dlsym takes a null handle to mean the libraries already loaded, where this symbol
    // could be found, so a null handle must give null by itself.
    EXPECT_EQ(resolveSymbol(nullptr, "isc_attach_database"), nullptr);
}

TEST(LibraryTest, MissingFileIsNotLoaded)
{
    // A setting that names a missing file gives null; the loader does not fall back to
    // libfbclient.so.2.
    EnvSetting env("PROJECT1_CLIENT_LIBRARY", "/nonexistent/libfbclient.so");
    EXPECT_EQ(loadLibraryByWindowsName(QStringLiteral("gds32.dll")), nullptr);
}

TEST(LibraryTest, CurrentFolderIsNeverSearched)
{
    // A copy of a real library under a bare name in the current folder must not be found.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The probe is a loadable library, so a null result later can only come from the search and
    // not from a bad file.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/lib/x86_64-linux-gnu/libfbclient.so.2"),
                            dir.filePath(QStringLiteral("libproject1probe.so"))));
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    EnvSetting env("PROJECT1_CLIENT_LIBRARY", "libproject1probe.so");
    void* lib = loadLibraryByWindowsName(QStringLiteral("gds32.dll"));
    // The current folder belongs to the whole process, so it is put back before the check and
    // before the temporary folder is removed.
    QDir::setCurrent(saved);
    EXPECT_EQ(lib, nullptr);
}

TEST(PathsTest, DriveMap)
{
    struct Case { const char* name; const char* expected; };
    EnvSetting driveC("PROJECT1_DRIVE_C", "/data/drive_c");
    EnvSetting driveD("PROJECT1_DRIVE_D", "dbhost:/srv/firebird/");
    EnvSetting driveE("PROJECT1_DRIVE_E", nullptr);
    // Only a single letter before the colon is a drive, so "localhost:" and "1:" stay as they are.
    // The rest keeps its case while backslashes become slashes, and a trailing slash in the
    // setting is not doubled: d:\db\employee.fdb gives dbhost:/srv/firebird/db/employee.fdb. Drive
    // E has no setting, so its name comes back untouched, backslashes included.
    const Case cases[] = {
        {"c:\\my_app\\employee.fdb", "/data/drive_c/my_app/employee.fdb"},
        {"C:\\MY_APP\\Employee.FDB", "/data/drive_c/MY_APP/Employee.FDB"},
        {"c:/my_app/employee.fdb", "/data/drive_c/my_app/employee.fdb"},
        {"c:employee.fdb", "/data/drive_c/employee.fdb"},
        {"d:\\db\\employee.fdb", "dbhost:/srv/firebird/db/employee.fdb"},
        {"e:\\db\\employee.fdb", "e:\\db\\employee.fdb"},
        {"localhost:/tmp/employee.fdb", "localhost:/tmp/employee.fdb"},
        {"dbhost/3051:/srv/employee.fdb", "dbhost/3051:/srv/employee.fdb"},
        {"127.0.0.1:employee", "127.0.0.1:employee"},
        {"/tmp/employee.fdb", "/tmp/employee.fdb"},
        {"employee.fdb", "employee.fdb"},
        {"1:\\x.fdb", "1:\\x.fdb"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mapDatabaseName(QString::fromLatin1(c.name)).toStdString(), c.expected);
    }
}

TEST(PathsTest, DriveCToServerLocation)
{
    EnvSetting driveC("PROJECT1_DRIVE_C", "dbhost:/srv/firebird");
    EXPECT_EQ(mapDatabaseName(QStringLiteral("c:\\my_app\\employee.fdb")),
              QStringLiteral("dbhost:/srv/firebird/my_app/employee.fdb"));
}

TEST(PathsTest, DriveCDefaultsUnderTheDataHome)
{
    // Unlike drive E above, drive C without a setting still maps, to a folder under the data home.
    EnvSetting driveC("PROJECT1_DRIVE_C", nullptr);
    {
        EnvSetting dataHome("XDG_DATA_HOME", "/xdg/data");
        EXPECT_EQ(mapDatabaseName(QStringLiteral("c:\\my_app\\employee.fdb")),
                  QStringLiteral("/xdg/data/project1/drive_c/my_app/employee.fdb"));
    }
    EnvSetting dataHome("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(mapDatabaseName(QStringLiteral("c:\\my_app\\employee.fdb")),
              QDir::homePath() + QStringLiteral("/.local/share/project1/drive_c/my_app/employee.fdb"));
}

TEST(TitleTest, TitleFromExecutablePath)
{
    struct Case { const char* path; const char* expected; };
    // The title is the part after the last slash or backslash, cut at its first dot, with every
    // letter but the first lowered. The first letter is kept as it is, so "mIxEd" gives "mixed"
    // and not "Mixed"; the dot in the folder "x.y" plays no part.
    const Case cases[] = {
        {"Sample.Test.exe", "Sample"},
        {"DEMO.exe", "Demo"},
        {"C:\\Program Files\\My.App\\PROJECT1.EXE", "Project1"},
        {"/usr/local/bin/Project1", "Project1"},
        {"/opt/x.y/mIxEd", "mixed"},
        {"a", "a"},
        {".hidden", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(applicationTitleFromPath(QString::fromLatin1(c.path)).toStdString(), c.expected);
    }
}

TEST(TitleTest, ShowCommandFromSetting)
{
    struct Case { const char* setting; int expected; };
    // Blanks around a number are accepted and 0 is a value of its own; text that is not wholly a
    // number, such as "3x", gives the default of 10.
    const Case cases[] = {
        {nullptr, 10}, {"", 10}, {"3", 3}, {"7", 7}, {" 1 ", 1}, {"0", 0}, {"max", 10}, {"3x", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        EnvSetting env("PROJECT1_SHOW_COMMAND", c.setting);
        EXPECT_EQ(startupShowCommand(), c.expected);
    }
}
