#pragma once
// Showing a message box modally, seen by the test trace (forms/UiTrace.h) when that is on.

class QMessageBox;

int execMessageBox(QMessageBox& box);
