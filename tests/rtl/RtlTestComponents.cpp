#include "RtlTestComponents.h"

#include "rtl/ClassRegistry.h"

Gadget::~Gadget()
{
    destroyComponents();
    destructionLog() << name();
}

bool Gadget::setEvent(const QByteArray& event, TNotifyEvent handler)
{
    if (event != "OnFire")
        return false;
    onFire = std::move(handler);
    return true;
}

bool Gadget::setNestedProperty(const QByteArray& path, const QVariant& value)
{
    if (!path.startsWith("Font."))
        return false;
    nested.insert(QString::fromLatin1(path), value);
    return true;
}

TTestModule::TTestModule(TComponent* owner, ModuleKind kind) : TComponent(owner)
{
    registerModule(this, kind);
}

TTestModule::~TTestModule()
{
    unregisterModule(this);
    destroyComponents();
    destructionLog() << name();
}

QStringList& destructionLog()
{
    static QStringList log;
    return log;
}

void registerRtlTestClasses()
{
    registerComponentClass<Gadget>(QStringLiteral("TGadget"));
}
