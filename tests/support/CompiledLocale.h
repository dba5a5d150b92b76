#pragma once
// A C library locale compiled for the test run with localedef into a folder of its own, which
// LOCPATH then names: no system locale needs to be installed.

#include <QString>

// The folder holding `name` ("tr_TR.UTF-8", made from tr_TR and UTF-8), made once per process;
// empty with `why` set when localedef or the locale's sources (package locales) are missing.
QString compiledLocaleFolder(const QString& name, QString* why);
