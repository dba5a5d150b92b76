#pragma once
// TButton: a push button. OnClick fires on a mouse click, on Space released and on Enter pressed
// without Shift, Ctrl or Alt while it has the focus; Escape does not press it. Never the default
// button.

#include "forms/Controls.h"
#include "rtl/Component.h"

#include <QPushButton>

class TButton : public QPushButton, public TComponent, public ControlProperties<TButton> {
    Q_OBJECT
    Q_PROPERTY(int Left READ x WRITE setLeft)
    Q_PROPERTY(int Top READ y WRITE setTop)
    Q_PROPERTY(int Width READ width WRITE setWidth)
    Q_PROPERTY(int Height READ height WRITE setHeight)
    Q_PROPERTY(QString Align MEMBER align_)
    Q_PROPERTY(int TabOrder MEMBER tabOrder_)
    Q_PROPERTY(QString Caption READ text WRITE setText)
public:
    // The focus mark's distance from the button's edges.
    static constexpr int focusMarkInset = 3;

    explicit TButton(TComponent* owner);
    ~TButton() override;
    QObject* asObject() override { return this; }
    bool setEvent(const QByteArray& event, TNotifyEvent handler) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The style's drawing, then the focus mark in the palette's colours.
    void paintEvent(QPaintEvent* event) override;

private:
    void fireClick();

    TNotifyEvent onClick_;
};
