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

QString databasePasswordSetting()
{
    const QString env = qEnvironmentVariable("ISC_PASSWORD");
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
        return {};
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
        if (line.startsWith(QLatin1String("password="), Qt::CaseInsensitive))
            return line.mid(9);
    }
    return {};
}
