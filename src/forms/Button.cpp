#include "forms/Button.h"

#include "forms/Contrast.h"
#include "forms/ErrorGuard.h"

#include <QKeyEvent>
#include <QPainter>

TButton::TButton(TComponent* owner) : QPushButton(nullptr), TComponent(owner)
{
    setAutoDefault(false);
    setDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    resize(75, 25);
    connect(this, &QAbstractButton::clicked, this, &TButton::fireClick);
}

TButton::~TButton()
{
    destroyComponents();
}

bool TButton::setEvent(const QByteArray& event, TNotifyEvent handler)
{
    if (event != "OnClick")
        return false;
    onClick_ = std::move(handler);
    return true;
}

void TButton::fireClick()
{
    if (onClick_)
        runGuarded([this] { onClick_(this); });
}

void TButton::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const auto modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (enter && modifiers == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

// A style's own focus mark may all but vanish in a dark palette (an outline in a highlight colour
// close to the face). The button draws its own as well, as classic desktops do: a rectangle inside
// the frame in the button's text colour, which a palette makes readable on the face (held to
// 4.5:1, with room for the style's shading of the face, should a palette fall short).
void TButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter p(this);
    const QColor face = palette().color(QPalette::Button);
    p.setPen(QPen(readableOn(palette().color(QPalette::ButtonText), face, 4.5), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(focusMarkInset, focusMarkInset, -focusMarkInset - 1, -focusMarkInset - 1));
}
