#include "app/AppIcon.h"

#include <QPainter>
#include <QPixmap>

QImage applicationIconImage(int size)
{
    // A database drum with a grid beside it, drawn on a 32-unit square and scaled; the same
    // shapes in the same units as desktop/project1.svg.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 32.0;
    p.scale(s, s);
    const QPen outline(QColor(0x20, 0x40, 0x80), 1.5);
    p.setPen(outline);
    p.setBrush(QColor(0x60, 0x90, 0xd0));
    p.drawEllipse(QRectF(3, 22, 16, 8));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(3, 8, 16, 18));
    p.setPen(outline);
    p.drawLine(QPointF(3, 8), QPointF(3, 26));
    p.drawLine(QPointF(19, 8), QPointF(19, 26));
    p.drawEllipse(QRectF(3, 4, 16, 8));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(18, 14, 12, 14));
    p.drawLine(QPointF(18, 19), QPointF(30, 19));
    p.drawLine(QPointF(18, 24), QPointF(30, 24));
    p.drawLine(QPointF(24, 14), QPointF(24, 28));
    p.end();
    return image;
}

QIcon applicationIcon()
{
    // The sizes a taskbar and a title bar ask for.
    QIcon icon;
    for (int size : {16, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(applicationIconImage(size)));
    return icon;
}
