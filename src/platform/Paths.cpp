/*
 * Turns a database name that starts with a Windows drive into a path or server location:
 * mapDatabaseName splits off the letter, driveTarget finds where it leads, and the two parts are
 * joined with forward slashes.
 */
#include "platform/Paths.h"

#include "platform/Settings.h"

#include <QDir>

QString driveTarget(QChar letter)
{
    const settings::Setting* setting = settings::drive(letter);
    const QString configured = setting ? setting->text() : QString();
    if (!configured.isEmpty())
        return configured;
    // A and B have no setting and arrive here like any unset drive; only C has a default.
    if (letter.toUpper() != QLatin1Char('C'))
        return {};
    QString dataHome = settings::dataHome.text();
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return dataHome + QStringLiteral("/project1/drive_c");
}

QString mapDatabaseName(const QString& name)
{
    // A drive name is one ASCII letter and a colon; anything longer before the colon is a host.
    if (name.size() < 2 || name.at(1) != QLatin1Char(':'))
        return name;
    const QChar letter = name.at(0);
    if (!(letter >= QLatin1Char('a') && letter <= QLatin1Char('z'))
        && !(letter >= QLatin1Char('A') && letter <= QLatin1Char('Z')))
        return name;
    QString target = driveTarget(letter);
    if (target.isEmpty())
        return name;
    QString rest = name.mid(2);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // With C set to /srv/fb/, "c:\data\x.fdb" becomes /srv/fb plus /data/x.fdb; chopping the slash
    // keeps the join from doubling it.
    while (target.endsWith(QLatin1Char('/')) && target.size() > 1)
        target.chop(1);
    if (!rest.startsWith(QLatin1Char('/')))
        rest.prepend(QLatin1Char('/'));
    return target + rest;
}
