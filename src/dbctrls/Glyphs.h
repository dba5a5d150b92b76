#pragma once
// The pictures of the navigator's buttons and the grid's row marks, drawn as vectors so they stay
// sharp at any screen density.

#include "dbctrls/NavigatorButton.h"

#include <QPixmap>

class QPainter;
class QRect;

// The glyph of the navigator's button `button` in one colour, which the navigator takes from its
// palette. Transparent background.
QPixmap navigatorGlyph(NavigatorButton button, const QColor& color, qreal devicePixelRatio = 1.0);
constexpr int navigatorGlyphSize = 16;

enum class RowMark { None, Browse, Edit, Insert };
// Draws a row mark centred in `rect`.
void drawRowMark(QPainter& painter, const QRect& rect, RowMark mark, const QColor& color);
