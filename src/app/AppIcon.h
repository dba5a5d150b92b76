#pragma once
// The application icon: shown by the taskbar entry and by Form1, which has no icon of its own, and
// rendered at build time into the icon theme sizes that are installed with the program.

#include <QIcon>
#include <QImage>

// The icon drawn at size x size pixels on a transparent ground. Needs no application object, so
// the build can render it; desktop/project1.svg is the same drawing for the scalable size.
QImage applicationIconImage(int size);

QIcon applicationIcon();
