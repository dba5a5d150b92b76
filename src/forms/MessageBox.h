#pragma once
// Showing a message box modally. The test switch PROJECT1_TEST_UI_TRACE=1 lets a test that runs
// the real program watch it from outside: every message box prints its caption and text to
// stderr and closes itself once shown, a window prints its name when it is shown, and other
// layers print what a test waits for (traceUiLine) instead of sleeping for it.
// PROJECT1_TEST_UI_TRACE=watch prints the same, but leaves each box up until it is answered.

#include <QString>

class QMessageBox;

int execMessageBox(QMessageBox& box);
void traceWindowShown(const QString& windowName);
// Whether the test switch is on; traceUiLine prints "PROJECT1_TEST_UI_TRACE <line>" when it is.
bool uiTraceEnabled();
void traceUiLine(const QString& line);
