#include "platform/Title.h"

#include "platform/Settings.h"

#include <algorithm>

QString applicationTitleFromPath(const QString& exePath)
{
    // Both separators count: the name may come as a Windows path or as this system's path.
    const qsizetype slash = std::max(exePath.lastIndexOf(QLatin1Char('/')), exePath.lastIndexOf(QLatin1Char('\\')));
    QString title = exePath.mid(slash + 1);
    const qsizetype period = title.indexOf(QLatin1Char('.'));
    if (period >= 0)
        title.truncate(period);
    if (title.size() > 1)
        title = title.left(1) + title.mid(1).toLower();
    return title;
}

int startupShowCommand()
{
    return settings::showCommand.number().value_or(ShowDefault);
}
