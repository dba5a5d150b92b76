#pragma once
// Showing a message box modally. The test switch PROJECT1_TEST_UI_TRACE=1 lets a test that runs
// the real program watch it from outside: every message box prints its caption and text to
// stderr and closes itself once shown, and a window prints its name when it is shown.

#include <QString>

class QMessageBox;

int execMessageBox(QMessageBox& box);
void traceWindowShown(const QString& windowName);
