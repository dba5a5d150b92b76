#pragma once
// TDataModule: a module without a window that holds non-visual components. Its size and place
// are designer data without effect at run time. It never becomes the main window.

#include "rtl/Component.h"

#include <QObject>

class TDataModule : public QObject, public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Left MEMBER designLeft_)
    Q_PROPERTY(int Top MEMBER designTop_)
    Q_PROPERTY(int Width MEMBER designWidth_)
    Q_PROPERTY(int Height MEMBER designHeight_)
    Q_PROPERTY(bool OldCreateOrder MEMBER oldCreateOrder_)
public:
    explicit TDataModule(TComponent* owner);
    ~TDataModule() override;
    QObject* asObject() override { return this; }

private:
    int designLeft_ = 0;
    int designTop_ = 0;
    int designWidth_ = 0;
    int designHeight_ = 0;
    bool oldCreateOrder_ = false;
};
