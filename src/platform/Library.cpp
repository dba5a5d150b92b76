#include "platform/Library.h"

#include "platform/LockFolder.h"
#include "platform/Settings.h"

#include <QFile>

#include <dlfcn.h>

QString libraryFileForWindowsName(const QString& windowsName)
{
    if (windowsName.compare(QLatin1String("gds32.dll"), Qt::CaseInsensitive) == 0) {
        const QString configured = settings::clientLibrary.text();
        return configured.isEmpty() ? QStringLiteral("libfbclient.so.2") : configured;
    }
    return windowsName;
}

void* loadLibraryByWindowsName(const QString& windowsName)
{
    const QString file = libraryFileForWindowsName(windowsName);
    if (file.isEmpty())
        return nullptr;
    if (windowsName.compare(QLatin1String("gds32.dll"), Qt::CaseInsensitive) == 0)
        prepareEmbeddedLockFolder();
    // A bare name goes through dlopen's own search (LD_LIBRARY_PATH, the cache, the system
    // folders), which never looks in the current folder; a name with a slash is that file.
    return dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_GLOBAL);
}

void* resolveSymbol(void* library, const char* name)
{
    if (!library || !name)
        return nullptr;
    return dlsym(library, name);
}
