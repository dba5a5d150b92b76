#pragma once
// Who scales a window for the screen's density. One model: a window scales itself, once, as its
// description is applied (TForm's scaling step: the font by the density, the controls by the
// measured text height), and it is given the screen's real density to do so. Qt 6 would
// otherwise scale every window by the density over 96 itself (a device pixel ratio of 1.25 at
// 120 dpi) and report 96 as the logical density, so the step would see 96 and the window would
// be drawn 1.25 times its stored size. The layout is then the same whether the density comes from
// the screen (Xft.dpi, QT_FONT_DPI) or from PROJECT1_SCREEN_DPI.

// Turns Qt's own scaling by the density off (QT_ENABLE_HIGHDPI_SCALING=0) unless the user has set
// QT_ENABLE_HIGHDPI_SCALING explicitly; must run before the QGuiApplication is built. A scale
// factor the user asks Qt for (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS) is still applied by Qt,
// which then reports 96 dpi, so nothing is scaled twice.
void leaveDensityScalingToTheWindows();
