#pragma once
// Small components and modules for the rtl tests: one of each property kind the applier writes,
// and a destruction log.

#include "rtl/Component.h"
#include "rtl/Modules.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class Gadget : public QObject, public TComponent {
    Q_OBJECT
public:
    enum TMode { mdNone, mdFast, mdSlow };
    Q_ENUM(TMode)
    Q_PROPERTY(int Number MEMBER number)
    Q_PROPERTY(QString Text MEMBER text)
    Q_PROPERTY(bool Flag MEMBER flag)
    Q_PROPERTY(double Ratio MEMBER ratio)
    Q_PROPERTY(TMode Mode MEMBER mode)
    Q_PROPERTY(QStringList Options MEMBER options)
    Q_PROPERTY(QStringList Lines MEMBER lines)
    Q_PROPERTY(QVariantList Items MEMBER items)
    Q_PROPERTY(Gadget* Link MEMBER link)
    Q_PROPERTY(int Limit READ limit WRITE setLimit)

public:
    explicit Gadget(TComponent* owner) : TComponent(owner) {}
    ~Gadget() override;
    QObject* asObject() override { return this; }
    bool setEvent(const QByteArray& event, TNotifyEvent handler) override;
    bool setNestedProperty(const QByteArray& path, const QVariant& value) override;
    void loaded() override { ++loadedCalls; }
    int limit() const { return limitValue; }
    // Refuses a negative value with an error of its own, as a setter that acts at once may.
    void setLimit(int value);

    int number = 0;
    QString text;
    bool flag = false;
    double ratio = 0;
    TMode mode = mdNone;
    QStringList options;
    QStringList lines;
    QVariantList items;
    Gadget* link = nullptr;
    int limitValue = 0;
    QVariantMap nested;
    TNotifyEvent onFire;
    int loadedCalls = 0;
};

// A module with a published field and a handler.
class TTestModule : public QObject, public TComponent {
    Q_OBJECT
    Q_PROPERTY(Gadget* Gadget1 MEMBER Gadget1)
    Q_PROPERTY(int Height MEMBER height)
public:
    explicit TTestModule(TComponent* owner = nullptr, ModuleKind kind = ModuleKind::DataModule);
    ~TTestModule() override;
    QObject* asObject() override { return this; }

    Gadget* Gadget1 = nullptr;
    int height = 0;
    QList<TComponent*> fired;

public slots:
    void Gadget1Fire(TComponent* Sender) { fired << Sender; }
};

// Another module class for cross-module tests.
class TOtherModule : public TTestModule {
    Q_OBJECT
public:
    using TTestModule::TTestModule;
};

// Names of destroyed components, in order.
QStringList& destructionLog();
void registerRtlTestClasses();
