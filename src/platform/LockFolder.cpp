#include "platform/LockFolder.h"

#include "platform/Settings.h"

#include <QDir>
#include <QFile>

#include <cerrno>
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

}  // namespace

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
