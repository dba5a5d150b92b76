#pragma once
// The permission bits of a folder, for tests of folders that must stay private.
#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace fbtest {

// The permission bits of `path`, or -1 when it is not a folder.
inline int folderMode(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return -1;
    return int(st.st_mode & 07777);
}

} // namespace fbtest
