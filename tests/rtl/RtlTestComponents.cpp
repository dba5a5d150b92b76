/*
 * Setters store what they accept in plain fields, and destructors append names to one shared log
 * that tests can read.
 */
#include "RtlTestComponents.h"

#include "rtl/ClassRegistry.h"
#include "rtl/Exception.h"

Gadget::~Gadget()
{
    // Comes before the logging, so components destroyed here log their names ahead of this one.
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

void Gadget::setLimit(int value)
{
    // Checked before the assignment, so -1 throws and the old limit stays; 0 passes.
    if (value < 0)
        throw EConvertError(QStringLiteral("%1 is not a valid limit").arg(value));
    limitValue = value;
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
    // One list for the whole process; names pile up until a caller clears it.
    static QStringList log;
    return log;
}

void registerRtlTestClasses()
{
    registerComponentClass<Gadget>(QStringLiteral("TGadget"));
}
