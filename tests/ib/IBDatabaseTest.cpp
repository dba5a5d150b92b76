// The connection against real Firebird: connecting, the database error message, the parameter
// list and the password setting.
#include "IbTestModule.h"

#include "ibclient/ClientApi.h"
#include "ib/PasswordSetting.h"
#include "support/EnvSetting.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

using namespace fbtest;

// Each row fails to connect in a different way, with the exact class and text expected; afterwards
// the component must be disconnected and hold no attachment. The first two rows are refused with
// EIBClientError, the other two with Firebird's own error.
TEST(IBDatabase, ConnectFailuresLeaveStateA)
{
    TempDatabase db;
    // The file is missing from a folder that exists, since the folder is that of the temporary
    // database, so the expected error is about the file itself.
    const QString missing = QDir(QFileInfo(db.path()).path()).filePath("nonexistent.fdb");
    struct Case {
        const char* what;
        QString name;
        QStringList params;
        QString cls;
        QString message;
        int sqlCode;
        bool needsServer;
    };
    // Prefixed with "wrong" in the last row, so the password differs from the real one whatever
    // that is. That row also names a missing file on the server, and the login refusal is what
    // must be reported.
    const QString pw = serverPassword();
    const std::vector<Case> cases = {
        {"empty name", "", {"user_name=SYSDBA"}, "EIBClientError", "Database name is missing", 0, false},
        {"unknown DPB name", db.name(), {"user_name=SYSDBA", "colour=blue"}, "EIBClientError",
         "DPB Constant (colour) is unknown", 0, false},
        {"missing file", missing, {"user_name=SYSDBA"}, "EIBInterBaseError",
         QStringLiteral("I/O error during \"open\" operation for file \"%1\"\r\nError while trying to open file\r\n"
                        "No such file or directory").arg(missing), -902, false},
        {"wrong password", serverName(missing), {"user_name=SYSDBA", "password=wrong" + pw}, "EIBInterBaseError",
         "Your user name and password are not defined. Ask your database administrator to set up a Firebird login",
         -902, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Skips this row alone, so the embedded rows still run on a machine without a server.
        if (c.needsServer && !serverAvailable())
            continue;
        TIBDatabase conn(nullptr);
        conn.setDatabaseName(c.name);
        conn.setParams(c.params);
        try {
            conn.setConnected(true);
            // Unlike FAIL, this does not return from the test, so the state checks and the
            // remaining rows still run.
            ADD_FAILURE() << "connected";
        } catch (const EIBInterBaseError& e) {
            EXPECT_EQ(QString(e.className()), c.cls);
            EXPECT_EQ(e.message(), c.message);
            // The code is compared in this handler alone; an error that reaches the next one is
            // held to its class and text.
            EXPECT_EQ(e.sqlCode(), c.sqlCode);
        } catch (const Exception& e) {
            EXPECT_EQ(QString(e.className()), c.cls);
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_FALSE(conn.connected());
        EXPECT_EQ(conn.attachCount(), 0);
    }
}

// Parameters can be replaced while disconnected; during a connection the attempt throws and must
// leave the old list as it was.
TEST(IBDatabase, ParamsAreFixedWhileConnectedAndNamesIgnoreCase)
{
    TempDatabase db;
    TIBDatabase conn(nullptr);
    conn.setDatabaseName(db.name());
    // Four spellings in one list: a name in capitals, a name with an empty value, a short name in
    // lower case and one with the full isc_dpb_ prefix. The connect below must accept them all,
    // and params() must give them back unchanged.
    const QStringList lines{"USER_NAME=sysdba", "Password=", "lc_ctype=UTF8", "isc_dpb_num_buffers=100"};
    conn.setParams(lines);
    conn.setConnected(true);
    EXPECT_TRUE(conn.connected());
    QString cls;
    EXPECT_EQ(errorOf([&] { conn.setParams({"user_name=other"}); }, &cls),
              "Cannot perform operation -- DB is currently open");
    EXPECT_EQ(cls, "EIBClientError");
    EXPECT_EQ(conn.params(), lines);
    EXPECT_EQ(conn.sqlDialect(), 3);
    conn.setConnected(false);
    EXPECT_FALSE(conn.connected());
    conn.setParams({"user_name=sysdba"});
    EXPECT_EQ(conn.params(), QStringList{"user_name=sysdba"});
}

TEST(IBDatabase, MessageOfSeveralLinesKeepsItsLineBreaks)
{
    // (The login refusal of ConnectFailuresLeaveStateA shows the one trailing period removed.)
    TempDatabase db;
    // The connection itself succeeds; the missing table shows when the table is opened.
    IbModule m(db, "NO_SUCH_TABLE");
    m.db->open();
    const QString message = errorOf([&] { m.table->open(); });
    // The position refers to the select that the table generates, so a change to that statement's
    // text can move column 65.
    EXPECT_EQ(message.toStdString(), "Dynamic SQL Error\r\nSQL error code = -204\r\nTable unknown\r\nNO_SUCH_TABLE\r\nAt line 1, column 65");
}

TEST(PasswordSetting, EnvironmentThenPrivateFileOnly)
{
    QTemporaryDir home;
    EnvSetting config("XDG_CONFIG_HOME", home.path().toUtf8());
    EnvSetting pw("ISC_PASSWORD", QByteArray());
    // With neither a variable nor a file the result is an empty password, not an error.
    EXPECT_EQ(databasePasswordSetting(), QByteArray());

    QDir(home.path()).mkpath("project1");
    QFile file(home.path() + "/project1/settings");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# comment\npassword=from-file\n");
    file.close();
    // One group read bit is enough for a refusal, and the message must tell the user the chmod
    // that cures it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    QString cls;
    EXPECT_TRUE(errorOf([] { databasePasswordSetting(); }, &cls).contains("chmod 600"));
    EXPECT_EQ(cls, "EIBClientError");
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(databasePasswordSetting(), "from-file");

    // The file is still in place and readable here, so this shows that the environment wins over
    // it.
    EnvSetting pw2("ISC_PASSWORD", "from-env");
    EXPECT_EQ(databasePasswordSetting(), "from-env");
}

// Anything at the settings path that is not a regular file of at most 65536 bytes must be refused
// by name, without blocking on it or reading without end.
TEST(PasswordSetting, OnlyARegularFileOfBoundedSizeIsRead)
{
    QTemporaryDir home;
    EnvSetting config("XDG_CONFIG_HOME", home.path().toUtf8());
    EnvSetting pw("ISC_PASSWORD", QByteArray());
    QDir(home.path()).mkpath("project1");
    const QString path = home.path() + "/project1/settings";
    const QByteArray native = QFile::encodeName(path);
    struct Case {
        const char* name;
        // Returns void because the ASSERT macros inside need that; a failed one leaves the lambda,
        // not the test.
        std::function<void()> make;
        QString error;  // after the file's name
    };
    // The FIFO (0600) and the folder (0500) give no rights to group or others, so their refusal
    // must come from their kind, not their permissions. The large file is 13 + 65536 = 65549
    // bytes, and its password line comes first, so reading just the beginning would have found a
    // valid password.
    const std::vector<Case> cases = {
        {"a FIFO that no one writes", [&] { ASSERT_EQ(mkfifo(native.constData(), 0600), 0); },
         " is not a regular file, so it is not read"},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(path)); QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner); },
         " is not a regular file, so it is not read"},
        {"a link to a device that never ends", [&] { ASSERT_TRUE(QFile::link("/dev/zero", path)); },
         " is not a regular file, so it is not read"},
        {"a regular file over the limit", [&] {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("password=abc\n" + QByteArray(64 * 1024, '#'));
             file.close();
             file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
         },
         " is larger than 65536 bytes, so it is not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case made: remove() unlinks a file, a FIFO or the link itself,
        // and the folder needs the recursive removal.
        QFile::remove(path);
        QDir(path).removeRecursively();
        c.make();
        // On a thread of its own: a read that blocks fails the case instead of hanging the run.
        auto result = std::async(std::launch::async, [] {
            QString cls;
            const QString error = errorOf([] { databasePasswordSetting(); }, &cls);
            return std::make_pair(error, cls);
        });
        // The thread must be freed before going on, since get() and the future's destructor both
        // wait for it. Opening the FIFO for writing releases a reader stuck in open, and closing
        // it gives that reader end of file; O_NONBLOCK makes the open fail at once if no reader is
        // there.
        if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "reading the settings file blocked";
            const int fd = open(native.constData(), O_WRONLY | O_NONBLOCK);  // lets a blocked open go
            if (fd >= 0)
                close(fd);
        }
        const auto [error, cls] = result.get();
        EXPECT_EQ(error.toStdString(), ("The settings file " + path + c.error).toStdString());
        EXPECT_EQ(cls, "EIBClientError");
    }
    QFile::remove(path);
    QDir(path).removeRecursively();
}

// An empty error in a row means the content is accepted and the password compared; otherwise the
// refusal is compared. The second half follows the password on into the connection parameters.
TEST(PasswordSetting, EveryLineIsUnderstoodOrRefusedAndThePasswordKeepsItsBytes)
{
    QTemporaryDir home;
    EnvSetting config("XDG_CONFIG_HOME", home.path().toUtf8());
    EnvSetting pw("ISC_PASSWORD", QByteArray());
    QDir(home.path()).mkpath("project1");
    const QString path = home.path() + "/project1/settings";
    struct Case {
        const char* name;
        QByteArray content;
        QByteArray password;  // when accepted
        QString error;        // else: what the refusal says after the file's name
    };
    const std::vector<Case> cases = {
        {"comment, empty line, CR LF ending", "# mine\n\npassword=abc\r\n", "abc", {}},
        {"last line without an ending", "password=abc", "abc", {}},
        {"blanks and '=' belong to the password", "password= a=b \n", " a=b ", {}},
        {"bytes that are not UTF-8", "password=\x9a\xff\xc3\n", "\x9a\xff\xc3", {}},
        {"a name in capitals", "PASSWORD=abc\n", "abc", {}},
        {"no password line", "# none\n", "", {}},
        {"a blank before the name", "# mine\n password=abc\n", {}, ", line 2: not understood."},
        {"a line of another kind", "user=sysdba\npassword=abc\n", {}, ", line 1: not understood."},
        {"a second password line", "password=a\n\npassword=b\n", {}, ", line 3: a second password line (the first is line 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QByteArray password;
        QString cls;
        const QString error = errorOf([&] { password = databasePasswordSetting(); }, &cls);
        if (c.error.isEmpty()) {
            EXPECT_EQ(error, QString());
            // Compared as hex, so that bytes that are not valid text still show exactly in a
            // failure message.
            EXPECT_EQ(password.toHex().toStdString(), c.password.toHex().toStdString());
        } else {
            EXPECT_TRUE(error.startsWith("The settings file " + path + c.error)) << error.toStdString();
            // Two of the refused rows hold the password abc, which the message must not quote.
            EXPECT_FALSE(error.contains("abc"));
            EXPECT_EQ(cls, "EIBClientError");
        }
    }

    // The connection parameters carry a password's bytes exactly, or refuse what one item
    // cannot hold.
    const QByteArray longest(255, 'p');
    const QByteArray odd("\x9a\xff", 2);
    // The password comes last in the list, so its item ends the block: one length byte, then the
    // bytes themselves. 255 is the largest length that byte can hold; the two odd bytes must
    // follow a length of 2 unconverted.
    EXPECT_TRUE(ibclient::buildDpb({"user_name=SYSDBA", "password=" + longest}).endsWith(char(255) + longest));
    EXPECT_TRUE(ibclient::buildDpb({"user_name=SYSDBA", "password=" + odd}).endsWith(char(2) + odd));
    TempDatabase db;
    QFile file(path);
    // Truncating keeps the owner-only permissions that the loop gave this file, so they are not
    // set again.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // 255 bytes plus the "q" make 256, one more than an item can hold. The parameters below have
    // no password line and the variable is empty, so open() takes this one from the file.
    file.write("password=" + longest + "q\n");
    file.close();
    TIBDatabase conn(nullptr);
    conn.setDatabaseName(db.name());
    conn.setParams({"user_name=SYSDBA"});
    QString cls;
    EXPECT_EQ(errorOf([&] { conn.open(); }, &cls),
              "The connection parameter password is 256 bytes long; a connection parameter holds at most 255 bytes");
    EXPECT_EQ(cls, "EIBClientError");
    EXPECT_FALSE(conn.connected());
}

// A first open without any password setting is refused and leaves the list alone; with the
// variable set, open() adds a password line to the list, and the login succeeds.
TEST(PasswordSetting, PutInPlaceBeforeTheFirstConnectAndCarriesTheLogin)
{
    if (!serverAvailable())
        GTEST_SKIP() << "no loopback Firebird server";
    TempDatabase db(Location::Server);
    QTemporaryDir home;
    // Points at an empty folder, so no settings file of the user running the test can supply a
    // password.
    EnvSetting config("XDG_CONFIG_HOME", home.path().toUtf8());
    {
        // No value: the list holds the user name alone, and the server refuses the login.
        EnvSetting pw("ISC_PASSWORD", QByteArray());
        TIBDatabase conn(nullptr);
        conn.setDatabaseName(db.name());
        conn.setParams({"user_name=SYSDBA"});
        EXPECT_TRUE(errorOf([&] { conn.open(); }).startsWith("Your user name and password are not defined"));
        EXPECT_EQ(conn.params(), QStringList{"user_name=SYSDBA"});
    }
    EnvSetting pw("ISC_PASSWORD", serverPassword().toUtf8());
    TIBDatabase conn(nullptr);
    conn.setDatabaseName(db.name());
    conn.setParams({"user_name=SYSDBA"});
    conn.open();
    EXPECT_TRUE(conn.connected());
    EXPECT_EQ(conn.params(), (QStringList{"user_name=SYSDBA", "password=" + serverPassword()}));
}

// Sends a made-up password down both roads, the setting and a parameter line. The server refuses
// it each time, which gives an error text to search, and then the files written during the test
// are searched as well.
TEST(PasswordSetting, NeverInAnErrorTextNorInAnyFile)
{
    if (!serverAvailable())
        GTEST_SKIP() << "no loopback Firebird server";
    TempDatabase db(Location::Server);
    QTemporaryDir home;
    EnvSetting homeDir("HOME", home.path().toUtf8());
    EnvSetting config("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    EnvSetting data("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    EnvSetting cache("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    // One second early, so that a file time coarser than the clock does not hide a file written
    // right at the start.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
    // The time in milliseconds makes the text differ from run to run, so a file left by an earlier
    // run does not match.
    const QString secret = QStringLiteral("P1-secret-%1").arg(QDateTime::currentMSecsSinceEpoch());
    struct Case {
        const char* road;
        QByteArray setting;  // ISC_PASSWORD
        QStringList params;
    };
    const std::vector<Case> cases = {
        {"password setting", secret.toUtf8(), {"user_name=SYSDBA"}},
        {"password line", QByteArray(), {"user_name=SYSDBA", "password=" + secret}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        EnvSetting pw("ISC_PASSWORD", c.setting);
        TIBDatabase conn(nullptr);
        conn.setDatabaseName(db.name());
        conn.setParams(c.params);
        const QString message = errorOf([&] { conn.open(); });
        EXPECT_TRUE(message.startsWith("Your user name and password are not defined")) << message.toStdString();
        EXPECT_FALSE(message.contains(secret)) << message.toStdString();
    }
    // Files written meanwhile: under the home folder, in the working and temporary folders, and
    // the client library's log.
    QStringList files;
    auto collect = [&](const QString& dir, bool deep) {
        QDirIterator it(dir, QDir::Files | QDir::Hidden, deep ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            // Keeps files changed since the start and smaller than 64 MiB (64 << 20 bytes),
            // because each one is read whole into memory below.
            if (info.lastModified() >= start && info.size() < (64 << 20))
                files << info.filePath();
        }
    };
    // The home folder belongs to this test and is searched in depth; the working and temporary
    // folders are shared, so just their top level is.
    collect(home.path(), true);
    collect(QDir::currentPath(), false);
    collect(QDir::tempPath(), false);
    // Added without the time and size tests; a path that cannot be opened is skipped below, so a
    // machine without this log still passes.
    files << "/var/log/firebird/firebird3.0.log";
    for (const QString& path : files) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(f.readAll().contains(secret.toUtf8())) << path.toStdString();
        }
    }
}
