#include "forms/Button.h"

#include "forms/ErrorGuard.h"

#include <QKeyEvent>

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
