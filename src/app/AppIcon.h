#pragma once
// The application icon: shown by the taskbar entry and by Form1, which has no icon of its own.

#include <QIcon>

QIcon applicationIcon();
