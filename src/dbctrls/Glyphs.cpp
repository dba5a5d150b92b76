/*
 * Paints small one-colour pictures with QPainter: the navigator's glyphs onto a new transparent
 * pixmap, the grid's row marks straight onto the caller's painter. navigatorGlyph sizes its pixmap
 * by the device pixel ratio and lets the painter do the scaling, so drawPicture can use fixed 16
 * by 16 coordinates at any density. drawRowMark works instead in integer offsets from the centre
 * of the given rectangle and hands the painter back in the state it came in.
 */
#include "dbctrls/Glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRect>

namespace {
// Draws the picture of `button` in one colour on a 16x16 grid.
void drawPicture(QPainter& p, NavigatorButton button, const QColor& color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    auto triangle = [&](QPointF a, QPointF b, QPointF c) { p.drawPolygon(QPolygonF{a, b, c}); };
    switch (button) {
    case NavigatorButton::First:  // a bar, then a left-pointing triangle
        p.drawRect(QRectF(4, 3, 2, 9));
        triangle({11.5, 3}, {11.5, 12}, {7, 7.5});
        break;
    case NavigatorButton::Prior:  // a left-pointing triangle
        triangle({10, 3}, {10, 12}, {5.5, 7.5});
        break;
    case NavigatorButton::Next:  // a right-pointing triangle
        triangle({6, 3}, {6, 12}, {10.5, 7.5});
        break;
    case NavigatorButton::Last:  // a right-pointing triangle, then a bar
        triangle({4.5, 3}, {4.5, 12}, {9, 7.5});
        p.drawRect(QRectF(10, 3, 2, 9));
        break;
    case NavigatorButton::Insert:  // plus
        p.drawRect(QRectF(7, 3, 2, 10));
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case NavigatorButton::Delete:  // minus
        p.drawRect(QRectF(3, 7, 10, 2));
        break;
    case NavigatorButton::Edit:  // upward-pointing triangle
        triangle({3, 11}, {13, 11}, {8, 5});
        break;
    case NavigatorButton::Post: {  // check mark
        QPen pen(color, 2.2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF{QPointF(3.5, 8), QPointF(6.5, 11), QPointF(12.5, 4.5)});
        break;
    }
    case NavigatorButton::Cancel: {  // diagonal cross
        QPen pen(color, 2.2, Qt::SolidLine, Qt::SquareCap);
        p.setPen(pen);
        p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
        p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
        break;
    }
    case NavigatorButton::Refresh: {  // a circular arrow, open at the top right, its head pointing on round
        QPen pen(color, 2, Qt::SolidLine, Qt::FlatCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF circle(3.5, 3.5, 9, 9);
        // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock, so the
        // 80 degrees from 350 round to 70 stay open for the head.
        p.drawArc(circle, 70 * 16, 280 * 16);  // from 70 degrees round to 350 degrees
        // The head is filled without an outline: the arc's pen, 2 units wide, would swell it by
        // about one unit on each side.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        triangle({9, 1}, {9, 7.5}, {13.5, 4.5});
        break;
    }
    }
}
} // namespace

QPixmap navigatorGlyph(NavigatorButton button, const QColor& color, qreal devicePixelRatio)
{
    const int side = qRound(navigatorGlyphSize * devicePixelRatio);
    QPixmap pixmap(side, side);
    // Set before the painter opens, so that it maps the 16 by 16 grid onto the whole pixmap: at a
    // ratio of 1.5 the pixmap is 24 pixels a side and grid point 8 lands on pixel 12.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    drawPicture(p, button, color);
    return pixmap;
}

void drawRowMark(QPainter& p, const QRect& rect, RowMark mark, const QColor& color)
{
    if (mark == RowMark::None)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // The centre is rounded down for even sizes: a rectangle 10 wide starting at x 0 has its
    // centre at 4.
    const QPoint c = rect.center();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    switch (mark) {
    case RowMark::Browse: {  // solid right-pointing triangle, 4 wide and 7 high
        const QPoint pts[] = {QPoint(c.x() - 2, c.y() - 3), QPoint(c.x() - 2, c.y() + 3), QPoint(c.x() + 1, c.y())};
        // Only this mark has slanted edges; the others are built from upright one-pixel bars and
        // dots, which stay crisp without smoothing.
        p.setRenderHint(QPainter::Antialiasing, true);
        p.drawPolygon(pts, 3);
        break;
    }
    case RowMark::Edit:  // I-beam
        p.drawRect(c.x() - 2, c.y() - 4, 5, 1);
        p.drawRect(c.x(), c.y() - 4, 1, 9);
        p.drawRect(c.x() - 2, c.y() + 4, 5, 1);
        break;
    case RowMark::Insert:  // asterisk
        p.drawRect(c.x(), c.y() - 3, 1, 7);
        p.drawRect(c.x() - 3, c.y(), 7, 1);
        // The diagonal arms, two single pixels outwards in each direction; the straight arms reach
        // three.
        for (int i = 1; i <= 2; ++i) {
            p.drawRect(c.x() - i, c.y() - i, 1, 1);
            p.drawRect(c.x() + i, c.y() + i, 1, 1);
            p.drawRect(c.x() - i, c.y() + i, 1, 1);
            p.drawRect(c.x() + i, c.y() - i, 1, 1);
        }
        break;
    case RowMark::None:
        break;
    }
    p.restore();
}
