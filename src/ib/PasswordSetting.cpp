#include "ib/PasswordSetting.h"

#include "ib/IBErrors.h"
#include "platform/Settings.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString settingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/project1/settings");
}

QByteArray databasePasswordSetting()
{
    // The environment's bytes as they are: a password need not be text in any encoding.
    const QByteArray env = settings::databasePassword.bytes();
    if (!env.isEmpty())
        return env;
    const QString path = settingsFilePath();
    const QByteArray nativePath = QFile::encodeName(path);
    struct stat st {};
    if (stat(nativePath.constData(), &st) != 0 && errno == ENOENT)
        return {};
    // Opened without blocking and checked on the open file: a FIFO, a device or any other file
    // that never ends must not hang the first press, and what is checked is what is read.
    const int fd = open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw EIBClientError(QStringLiteral("The settings file %1 cannot be read: %2")
                                 .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw EIBClientError(QStringLiteral("The settings file %1 is not a regular file, so it is not read").arg(path));
    if (st.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH))
        throw EIBClientError(QStringLiteral("The settings file %1 may be read by other users, so its password "
                                            "is not used. Allow only its owner to read it (chmod 600 %1)")
                                 .arg(path));
    // A few lines are all it holds; a file far larger is not one written for this program.
    constexpr qint64 sizeLimit = 64 * 1024;
    auto tooLarge = [&] {
        return EIBClientError(QStringLiteral("The settings file %1 is larger than %2 bytes, so it is not read")
                                  .arg(path)
                                  .arg(sizeLimit));
    };
    if (st.st_size > sizeLimit)
        throw tooLarge();
    QByteArray content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EIBClientError(QStringLiteral("The settings file %1 cannot be read: %2")
                                     .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        if (n == 0)
            break;
        content.append(buffer, n);
        if (content.size() > sizeLimit)
            throw tooLarge();  // it grew after the check
    }
    // Every line is understood or refused: a line the reader skipped could be a password that
    // then silently goes unused. The refusal names the line, never its text (it may hold the
    // password).
    auto refuse = [&](int lineNumber, const QString& why) {
        throw EIBClientError(QStringLiteral("The settings file %1, line %2: %3").arg(path).arg(lineNumber).arg(why));
    };
    const QByteArray key = "password=";
    QByteArray password;
    int passwordLine = 0;
    const QList<QByteArray> lines = content.split('\n');
    for (int i = 0; i < int(lines.size()); ++i) {
        QByteArray line = lines[i];
        if (i == int(lines.size()) - 1 && line.isEmpty())
            break;  // after the last line ending
        if (line.endsWith('\r'))
            line.chop(1);  // a CR LF line ending
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.size() < key.size() || qstrnicmp(line.constData(), key.constData(), key.size()) != 0)
            refuse(i + 1, QStringLiteral("not understood. A line is \"password=\" followed by the password, "
                                         "a comment starting with \"#\", or empty; nothing may stand before them"));
        if (passwordLine)
            refuse(i + 1, QStringLiteral("a second password line (the first is line %1)").arg(passwordLine));
        passwordLine = i + 1;
        password = line.mid(key.size());  // its bytes exactly as written
    }
    return password;
}
