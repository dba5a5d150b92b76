#pragma once
// The database password setting: the password the connection attaches with. It comes from the
// environment (ISC_PASSWORD, the client library's own convention) or else from the per-user
// settings file ~/.config/project1/settings (a line "password=<value>"; besides it only empty lines
// and comments starting with "#"), which is refused when group or others may read it. The value is
// never logged, shown or written.

#include <QByteArray>
#include <QString>

// The setting's bytes, exactly as written (only the file's line ending removed); empty when it has
// none. EIBClientError for a settings file that is not a regular file (a FIFO, a device, a folder:
// never read, so nothing blocks), that others can read, that is larger than 64 KiB, that cannot be
// read, or that has a line the reader does not understand (named by its number).
QByteArray databasePasswordSetting();

// Where the per-user settings file is looked for.
QString settingsFilePath();
