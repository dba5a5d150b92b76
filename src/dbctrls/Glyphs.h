#pragma once
// The pictures of the navigator's buttons and the grid's row marks, drawn as vectors so they stay
// sharp at any screen density.

#include "dbctrls/NavigatorButton.h"

#include <QPixmap>

class QPainter;
class QRect;

// The picture of the navigator's button `button`: black when enabled, embossed grey and white when
// disabled. Transparent background.
QPixmap navigatorGlyph(NavigatorButton button, bool enabled, qreal devicePixelRatio = 1.0);
constexpr int navigatorGlyphSize = 16;

enum class RowMark { None, Browse, Edit, Insert };
// Draws a row mark centred in `rect`.
void drawRowMark(QPainter& painter, const QRect& rect, RowMark mark, const QColor& color);
