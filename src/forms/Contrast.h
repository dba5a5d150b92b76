#pragma once
// Colours that stay readable in any palette, light or dark: the contrast ratio of two colours (the
// WCAG measure, 1 to 21), a colour held to a least contrast against its background, and a dimmed
// colour for what is disabled.

#include <QColor>

// The contrast ratio of two opaque colours: (L1 + 0.05) / (L2 + 0.05) of their relative luminances.
double contrastRatio(const QColor& a, const QColor& b);
// `preferred` where it reaches `minimum` against `background`; otherwise black or white, whichever
// contrasts more.
QColor readableOn(const QColor& preferred, const QColor& background, double minimum);
// `foreground` moved `amount` (0 to 1) of the way towards `background`: the same hue, less contrast.
QColor dimmedTowards(const QColor& foreground, const QColor& background, qreal amount);
