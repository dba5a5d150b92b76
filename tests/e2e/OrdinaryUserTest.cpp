// Runs the real Project1 as an ordinary user, one who cannot write the server package's lock
// folder /tmp/firebird: the demo database is made in that user's folders by the script ./run uses,
// the program opens the table through the embedded engine, a change typed into the grid is
// committed by closing the window with the table open, and isql-fb, run as that user, sees it.
// Run as root, the test makes an unprivileged user of its own and runs everything of the session
// as that user; otherwise it is the user running it.
#include "e2e/Session.h"
#include "support/FolderMode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

const char* const testUser = "project1-e2e";

using e2e::ErrorOutput;
using e2e::focusWindow;
using e2e::openAtFirstCurrency;
using e2e::sendCloseRequest;
using e2e::typeAndPost;
using fbtest::folderMode;
using e2e::VirtualDisplay;

// The user the session runs as. As root: an unprivileged system user of the test's own, in no
// group but its own, removed again by the destructor when this run made it.
class SessionUser {
public:
    SessionUser()
    {
        if (::geteuid() != 0) {
            const passwd* pw = ::getpwuid(::geteuid());
            name_ = pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
            uid_ = ::geteuid();
            gid_ = ::getegid();
            return;
        }
        if (!::getpwnam(testUser)) {
            QProcess add;
            add.start(QStringLiteral("useradd"), {QStringLiteral("--system"), QStringLiteral("--user-group"), QStringLiteral("--no-create-home"),
                                                  QStringLiteral("--home-dir"), QStringLiteral("/nonexistent"), QStringLiteral("--shell"),
                                                  QStringLiteral("/usr/sbin/nologin"), QString::fromLatin1(testUser)});
            if (!add.waitForFinished(30000) || add.exitCode() != 0)
                return;
            created_ = true;
        }
        if (const passwd* pw = ::getpwnam(testUser)) {
            name_ = QString::fromLatin1(testUser);
            uid_ = pw->pw_uid;
            gid_ = pw->pw_gid;
        }
    }
    ~SessionUser()
    {
        if (created_)
            QProcess::execute(QStringLiteral("userdel"), {QString::fromLatin1(testUser)});
    }
    const QString& name() const { return name_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }

    // Starts `program` as this user with exactly the environment `env` (KEY=value entries).
    void start(QProcess& process, const QString& program, const QStringList& args, const QStringList& env) const
    {
        QStringList all;
        if (::geteuid() == 0)
            all << QStringLiteral("-u") << name_ << QStringLiteral("--") << QStringLiteral("env");
        all << QStringLiteral("-i") << env << program << args;
        process.start(::geteuid() == 0 ? QStringLiteral("runuser") : QStringLiteral("env"), all);
    }

    // Runs `program` as this user to its end; its exit code, -1 when it did not finish.
    int run(const QString& program, const QStringList& args, const QStringList& env, QByteArray input = {},
            QByteArray* output = nullptr) const
    {
        QProcess p;
        p.setProcessChannelMode(output ? QProcess::SeparateChannels : QProcess::ForwardedChannels);
        start(p, program, args, env);
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(120000))
            return -1;
        if (output)
            *output = p.readAllStandardOutput() + p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private:
    QString name_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool created_ = false;
};

// Copies of the program, the demo database maker and the lock-folder script it reads beside
// itself, in a folder of their own that every user may enter; removed with this object.
class ReachableCopies {
public:
    explicit ReachableCopies(const SessionUser& user)
    {
        if (!dir_.isValid() || !QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                       QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                                       QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                                       QFileDevice::ExeOther))
            return;
        const QString sources[] = {QStringLiteral(PROJECT1_EXE), QStringLiteral(PROJECT1_SOURCE_DIR "/scripts/create-demo-database"),
                                   QStringLiteral(PROJECT1_SOURCE_DIR "/scripts/firebird-lock.sh")};
        for (const QString& source : sources) {
            const QString copy = path(QFileInfo(source).fileName());
            if (!QFile::copy(source, copy) ||
                !QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                 QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                 QFileDevice::ExeOther))
                return;
        }
        // The user must really reach them: run as that user, `test -x` says so.
        valid_ = user.run(QStringLiteral("test"), {QStringLiteral("-x"), path(QStringLiteral("Project1"))},
                          {QStringLiteral("PATH=/usr/bin:/bin")}) == 0;
    }
    bool valid() const { return valid_; }
    QString path(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }

private:
    QTemporaryDir dir_;
    bool valid_ = false;
};

}  // namespace

TEST(OrdinaryUserTest, EmbeddedSessionWithoutTheFirebirdLockFolder)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty());
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty());
    const SessionUser user;
    ASSERT_FALSE(user.name().isEmpty()) << "no unprivileged user to run the session as";
    ASSERT_NE(user.uid(), 0u);

    // The user's home: a fresh folder of the user's own. Nothing of the caller's environment
    // reaches the session, FIREBIRD_LOCK and XDG_RUNTIME_DIR included, so the engine's lock folder
    // must come from the user's cache folder.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_EQ(::chown(QFile::encodeName(home.path()).constData(), user.uid(), user.gid()), 0);
    const QStringList env = {QStringLiteral("HOME=") + home.path(), QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin"),
                             QStringLiteral("LANG=C.UTF-8")};

    // The case this is about: the engine's default lock folder exists and the user cannot write it.
    ASSERT_TRUE(QFileInfo(QStringLiteral("/tmp/firebird")).isDir())
        << "/tmp/firebird is made by the Firebird server package; start the server (./test does)";
    ASSERT_NE(user.run(QStringLiteral("test"), {QStringLiteral("-w"), QStringLiteral("/tmp/firebird")}, env), 0)
        << user.name().toStdString() << " can write /tmp/firebird (a member of the firebird group?)";

    // What the user runs, where the user can reach it: the checkout may lie in a folder that only
    // its owner may enter (root's home is mode 0700).
    const ReachableCopies tools(user);
    ASSERT_TRUE(tools.valid()) << "could not copy the program and the demo database maker for " << user.name().toStdString();

    // The demo database at the default place of drive C, as ./run makes it.
    ASSERT_EQ(user.run(tools.path(QStringLiteral("create-demo-database")), {}, env), 0);
    const QString file = home.path() + QStringLiteral("/.local/share/project1/drive_c/my_app/employee.fdb");
    ASSERT_TRUE(QFileInfo(file).isFile());
    const QString lockFolder = home.path() + QStringLiteral("/.cache/project1/firebird");
    EXPECT_EQ(folderMode(lockFolder), 0700);

    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "no virtual display";
    const QString d = display.name();
    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    ErrorOutput output(app);
    user.start(app, tools.path(QStringLiteral("Project1")), {},
               env + QStringList{QStringLiteral("DISPLAY=") + d, QStringLiteral("QT_QPA_PLATFORM=xcb"),
                                 // an error box prints itself and closes, so a failure cannot hang the test
                                 QStringLiteral("PROJECT1_TEST_UI_TRACE=1")});
    ASSERT_TRUE(app.waitForStarted(10000));
    const QString win = focusWindow(d, QStringLiteral("Form1"));
    ASSERT_FALSE(win.isEmpty());
    // Connect and open, into the first row's currency cell, type, and settle the row by moving down.
    ASSERT_TRUE(openAtFirstCurrency(d, output, 60000)) << output.text();
    ASSERT_TRUE(typeAndPost(d, output, QStringLiteral("Shells"), 60000)) << output.text();
    // Closing the window with the table open commits.
    sendCloseRequest(d, win.toULong());
    ASSERT_TRUE(app.waitForFinished(60000)) << "Project1 did not end after its window was closed";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    // The program used the user's own lock folder, and left it private.
    EXPECT_EQ(folderMode(lockFolder), 0700);

    // isql-fb as the same user, given the same lock folder, sees the committed change.
    QByteArray out;
    ASSERT_EQ(user.run(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-b"), file},
                       env + QStringList{QStringLiteral("FIREBIRD_LOCK=") + lockFolder},
                       "set list on;\nselect count(*) as changed from country where currency = 'Shells'\n"
                       "  and country = (select min(country) from country);\n",
                       &out),
              0)
        << out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(out).simplified().contains(QStringLiteral("CHANGED 1"))) << out.toStdString();
}
