#pragma once
// What a Windows process is given at start: the application title derived from its executable's
// name, and the show command it was started with.

#include <QString>

// The title rule: the directories are stripped, the rest is cut at its first period, and every
// character but the first is put in lower case ("Sample.Test.exe" -> "Sample", "DEMO" -> "Demo").
QString applicationTitleFromPath(const QString& exePath);

// The start-up show command: PROJECT1_SHOW_COMMAND when it is set and an integer, else 10
// (the default, normal). 3 starts maximised, 7 minimised.
int startupShowCommand();

enum : int { ShowMaximized = 3, ShowMinNoActive = 7, ShowDefault = 10 };
