#pragma once
// The drive map: a database name written with a Windows drive ("c:\my_app\employee.fdb") becomes
// a host path or server location. It is applied only where a name is handed to the client library.

#include <QString>

// Where drive `letter` maps to: PROJECT1_DRIVE_<LETTER> when set; for C the default is
// $XDG_DATA_HOME/project1/drive_c ($XDG_DATA_HOME defaulting to ~/.local/share). Empty when the
// drive is not mapped.
QString driveTarget(QChar letter);

// "c:\my_app\employee.fdb" -> "<drive C>/my_app/employee.fdb" (backslashes become slashes).
// "host:path", "host/port:path" and plain paths pass unchanged, as does a drive with no target.
QString mapDatabaseName(const QString& name);
