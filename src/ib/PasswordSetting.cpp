#include "ib/PasswordSetting.h"

#include "ib/IBErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString settingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/project1/settings");
}

QByteArray databasePasswordSetting()
{
    // The environment's bytes as they are: a password need not be text in any encoding.
    const QByteArray env = qgetenv("ISC_PASSWORD");
    if (!env.isEmpty())
        return env;
    const QString path = settingsFilePath();
    QFile file(path);
    if (!file.exists())
        return {};
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther;
    if (file.permissions() & others)
        throw EIBClientError(QStringLiteral("The settings file %1 may be read by other users, so its password "
                                            "is not used. Allow only its owner to read it (chmod 600 %1)")
                                 .arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw EIBClientError(QStringLiteral("The settings file %1 cannot be read: %2").arg(path, file.errorString()));
    const QByteArray content = file.readAll();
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
