#include "platform/LockFolder.h"

#include "platform/Settings.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// Why a private folder per user is safe: the lock files only coordinate processes that open the
// same database file, and the files a user's embedded engine opens are that user's own; every
// process of the user finds the same folder (this program by the rule below, isql-fb through
// scripts/firebird-lock.sh, which follows it). A process using another lock folder (a server, or
// another user's process) cannot share the file behind its back: the engine takes the database
// file with an exclusive file lock, so the second opener gets "Database already opened with engine
// instance, incompatible with current" (measured with two lock folders on one file).

namespace {

// Creates `path` and any missing parent with mode 0700, and makes sure the last one is a folder
// of this user with mode 0700. False when that cannot be had.
bool makePrivateFolder(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

// Why `path` cannot be a folder to write in: empty when it is one.
QString unusableBecause(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            return QStringLiteral("it is not a folder");
        if (::access(native.constData(), W_OK | X_OK) != 0)
            return QStringLiteral("it cannot be written in (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    if (errno != ENOENT && errno != ENOTDIR)
        return QString::fromLocal8Bit(std::strerror(errno));
    // Missing: it can be made only in the nearest folder above it that exists.
    QString above = path;
    for (;;) {
        const qsizetype slash = above.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QStringLiteral("it does not exist");
        above.truncate(slash);
        const QByteArray aboveNative = QFile::encodeName(above);
        if (::stat(aboveNative.constData(), &st) != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                continue;
            return QStringLiteral("it does not exist, and %1 cannot be read (%2)")
                .arg(above, QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (!S_ISDIR(st.st_mode))
            return QStringLiteral("it does not exist, and %1 is not a folder").arg(above);
        if (::access(aboveNative.constData(), W_OK | X_OK) != 0)
            return QStringLiteral("it does not exist, and %1 cannot be written in (%2)")
                .arg(above, QString::fromLocal8Bit(std::strerror(errno)));
        return QStringLiteral("it does not exist");
    }
}

}  // namespace

QString lockFolderProblem()
{
    const QString folder = settings::firebirdLock.text();
    if (folder.isEmpty())
        return {};
    const QString reason = unusableBecause(folder);
    if (reason.isEmpty())
        return {};
    return QStringLiteral("The embedded engine's lock folder %1 (FIREBIRD_LOCK) cannot be used: %2. FIREBIRD_LOCK may "
                          "name a folder of your own instead")
        .arg(folder, reason);
}

QString prepareEmbeddedLockFolder()
{
    const QString configured = settings::firebirdLock.text();
    if (!configured.isEmpty())
        return configured;

    const QString subfolder = QStringLiteral("/project1/firebird");
    QString folder;
    // A relative XDG base folder is invalid and ignored, as the base directory rules say.
    const QString runtimeDir = settings::runtimeDir.text();
    if (runtimeDir.startsWith(QLatin1Char('/')) && makePrivateFolder(runtimeDir + subfolder))
        folder = runtimeDir + subfolder;
    if (folder.isEmpty()) {
        QString cacheHome = settings::cacheHome.text();
        if (!cacheHome.startsWith(QLatin1Char('/')))
            cacheHome = QDir::homePath() + QStringLiteral("/.cache");
        folder = cacheHome + subfolder;
        // When even this cannot be made, the engine's own error then names this folder, which
        // tells the user where it looked.
        makePrivateFolder(folder);
    }
    settings::firebirdLock.assign(QFile::encodeName(folder));
    return folder;
}
