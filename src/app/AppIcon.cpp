#include "app/AppIcon.h"

#include <QPainter>
#include <QPixmap>

QIcon applicationIcon()
{
    // A database drum with a grid beside it, drawn at the sizes a taskbar and a title bar ask for.
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size / 32.0;
        p.scale(s, s);
        p.setPen(QPen(QColor(0x20, 0x40, 0x80), 1.5));
        p.setBrush(QColor(0x60, 0x90, 0xd0));
        p.drawRect(QRectF(3, 8, 16, 18));
        p.drawEllipse(QRectF(3, 4, 16, 8));
        p.drawArc(QRectF(3, 22, 16, 8), 180 * 16, 180 * 16);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(18, 14, 12, 14));
        p.drawLine(QPointF(18, 19), QPointF(30, 19));
        p.drawLine(QPointF(18, 24), QPointF(30, 24));
        p.drawLine(QPointF(24, 14), QPointF(24, 28));
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
