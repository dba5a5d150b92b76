#pragma once
// The database password setting: the password the connection attaches with. It comes from the
// environment (ISC_PASSWORD, the client library's own convention) or else from the per-user
// settings file ~/.config/project1/settings (a line "password=<value>"), which is refused when
// group or others may read it. The value is never logged, shown or written.

#include <QString>

// The setting's value; empty when it has none. EIBClientError for a settings file that others
// can read.
QString databasePasswordSetting();

// Where the per-user settings file is looked for.
QString settingsFilePath();
