/*
 * Paints a bevelled panel and lays out the aligned children inside it. Each setter that changes
 * the bevels or border lays the children out again and then requests a repaint, while a resize
 * only needs the layout. Painting and layout compute the same insets separately, so a change to
 * one must be matched in the other.
 */
#include "forms/Panel.h"

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

namespace {
bool isBevel(const QString& bevel)
{
    // Any name except bvNone counts as a bevel, and drawBevel paints it raised unless it is
    // bvLowered.
    return bevel.compare(QLatin1String("bvNone"), Qt::CaseInsensitive) != 0;
}

// A frame `width` pixels wide: light above and left, dark below and right (raised), or the
// reverse (lowered).
void drawBevel(QPainter& p, QRect& r, const QString& bevel, int width, const QPalette& palette)
{
    if (!isBevel(bevel))
        return;
    const bool lowered = bevel.compare(QLatin1String("bvLowered"), Qt::CaseInsensitive) == 0;
    const QColor topLeft = lowered ? palette.color(QPalette::Dark) : palette.color(QPalette::Light);
    const QColor bottomRight = lowered ? palette.color(QPalette::Light) : palette.color(QPalette::Dark);
    // Each ring shrinks the caller's rectangle, so what is drawn next starts inside it. The size
    // test ends the loop early for huge widths: a panel 41 pixels high takes at most 21 rings.
    for (int i = 0; i < width && r.width() > 0 && r.height() > 0; ++i) {
        p.setPen(topLeft);
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
        p.setPen(bottomRight);
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        r.adjust(1, 1, -1, -1);
    }
}
} // namespace

TPanel::TPanel(TComponent* owner) : QWidget(nullptr), TComponent(owner)
{
    setFocusPolicy(Qt::NoFocus);
    resolveFace();
    resize(185, 41);
}

TPanel::~TPanel()
{
    destroyComponents();
}

void TPanel::setAlign(const QString& align)
{
    align_ = align;
    // The whole parent is laid out, since the space this panel takes moves its aligned siblings.
    if (parentWidget())
        alignControls(parentWidget());
}

void TPanel::setCaption(const QString& caption)
{
    caption_ = caption;
    update();
}

void TPanel::setBevelOuter(const QString& bevel)
{
    bevelOuter_ = bevel;
    alignControls(this);
    update();
}

void TPanel::setBevelInner(const QString& bevel)
{
    bevelInner_ = bevel;
    alignControls(this);
    update();
}

void TPanel::setBevelWidth(int width)
{
    // The upper limit keeps the sum of two bevels and a border, at most three times maxBound,
    // within int.
    bevelWidth_ = std::clamp(width, 1, maxBound);
    alignControls(this);
    update();
}

void TPanel::setBorderWidth(int width)
{
    borderWidth_ = std::clamp(width, 0, maxBound);
    alignControls(this);
    update();
}

void TPanel::setColor(const QString& color)
{
    color_ = color;
    resolveFace();
    update();
}

void TPanel::resolveFace()
{
    face_ = colorFromVclName(color_);
}

int TPanel::bevelInset() const
{
    // With a raised outer bevel of 1, no inner bevel and a border of 2 the inset is 3, leaving 179
    // by 35 of a 185 by 41 panel.
    return (isBevel(bevelOuter_) ? bevelWidth_ : 0) + (isBevel(bevelInner_) ? bevelWidth_ : 0) + borderWidth_;
}

QRect TPanel::alignClientRect() const
{
    const int inset = bevelInset();
    return rect().adjusted(inset, inset, -inset, -inset);
}

void TPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), face_.isValid() ? face_ : palette().color(QPalette::Button));
    QRect r = rect();
    drawBevel(p, r, bevelOuter_, bevelWidth_, palette());
    // The border lies between the two bevels, and the caption is centred in what remains.
    r.adjust(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
    drawBevel(p, r, bevelInner_, bevelWidth_, palette());
    if (!caption_.isEmpty()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r, Qt::AlignCenter, caption_);
    }
}

void TPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    alignControls(this);
}

void TPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        resolveFace();
    QWidget::changeEvent(event);
}
