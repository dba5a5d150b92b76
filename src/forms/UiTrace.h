#pragma once
// The test trace: the switch PROJECT1_TEST_UI_TRACE=1 lets a test that runs the real program watch
// it from outside. Every message box prints its caption and text to stderr and closes itself once
// shown, a window prints its name when it is shown, and other layers print what a test waits for
// (traceUiLine) instead of sleeping for it. PROJECT1_TEST_UI_TRACE=watch prints the same, but
// leaves each box up until it is answered. Under either, the program answers a test's mark (an X
// client message sent after the test's keys) with "marked <n>" once it has handled everything
// sent before it (see UiTrace.cpp). Off, nothing is printed.

#include <QString>

// Whether the test switch is on; traceUiLine prints "PROJECT1_TEST_UI_TRACE <line>" when it is.
bool uiTraceEnabled();
void traceUiLine(const QString& line);
void traceWindowShown(const QString& windowName);
// A message box on the screen: its caption and text, as one block the test reads whole.
void traceMessageBoxShown(const QString& caption, const QString& text);
// Whether a traced message box closes itself once shown (the switch "1"), as if answered.
bool uiTraceClosesBoxes();
