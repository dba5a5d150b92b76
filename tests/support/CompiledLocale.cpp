/*
 * Compiles a locale on first request into a temporary folder shared by the whole process, and
 * returns that folder, or an empty string with the reason in why. A compiled LC_CTYPE marks
 * success and the map keeps failures, so neither is tried twice.
 */
#include "support/CompiledLocale.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <map>

QString compiledLocaleFolder(const QString& name, QString* why)
{
    static QTemporaryDir dir;
    static std::map<QString, QString> failures;
    const QString target = dir.filePath(name);
    if (QFile::exists(target + QStringLiteral("/LC_CTYPE")))
        return dir.path();
    if (failures.count(name)) {
        *why = failures[name];
        return {};
    }
    // A reference into the map, so the text assigned below is also what later calls get.
    QString& failure = failures[name];
    if (QStandardPaths::findExecutable(QStringLiteral("localedef")).isEmpty()) {
        failure = QStringLiteral("localedef is missing (package libc-bin)");
    } else {
        QProcess localedef;
        // "de_DE.UTF-8" is split into the source "de_DE" and the charmap "UTF-8".
        localedef.start(QStringLiteral("localedef"), {QStringLiteral("-i"), name.section(u'.', 0, 0), QStringLiteral("-f"),
                                                      name.section(u'.', 1), target});
        // localedef exits 1 for mere warnings; the compiled locale is what counts.
        if (!localedef.waitForFinished(120000) || !QFile::exists(target + QStringLiteral("/LC_CTYPE")))
            failure = QStringLiteral("localedef could not make %1 (package locales holds its sources): %2")
                          .arg(name, QString::fromLocal8Bit(localedef.readAllStandardError()));
        else
            return dir.path();
    }
    *why = failure;
    return {};
}
