/*
 * Builds a module's components from its description. applyModuleDescription() parses the text and
 * checks that it is for the module's class, then applyObject() walks the tree: it sets an object's
 * properties, then creates, names and parents each child before descending into it. Plain values
 * are written through the Qt meta-object, events and nested properties through the component's own
 * methods. Properties that point to objects are only recorded by name during the walk and resolved
 * after it, before the loaded() calls.
 */
#include "rtl/DescriptionLoader.h"

#include "rtl/ClassRegistry.h"
#include "rtl/Description.h"
#include "rtl/Exception.h"
#include "rtl/Modules.h"

#include <QFile>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace {

ParentHook& parentHook()
{
    static ParentHook hook;
    return hook;
}

// Wants the component named already, as the message quotes its name. The last three texts go in
// through one arg() call, so a %1 inside one of them is left as it is.
[[noreturn]] void fail(const DescriptionProperty& prop, TComponent* component, const QString& what)
{
    throw EReadError(QStringLiteral("Line %1: Error reading %2.%3: %4")
                         .arg(prop.line)
                         .arg(component->name(), QString::fromLatin1(prop.name), what));
}

int findProperty(const QMetaObject* meta, const QByteArray& name)
{
    const int exact = meta->indexOfProperty(name.constData());
    if (exact >= 0)
        return exact;
    for (int i = 0; i < meta->propertyCount(); ++i)
        if (qstricmp(meta->property(i).name(), name.constData()) == 0)
            return i;
    return -1;
}

// The slot `name(TComponent*)` of the module, found without regard to case like every name here.
int findHandler(const QMetaObject* meta, const QString& name)
{
    // Starting at methodOffset() leaves out inherited methods, so a description can bind only
    // handlers declared by the module's own class.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        if (QString::fromLatin1(m.name()).compare(name, Qt::CaseInsensitive) == 0 && m.parameterCount() == 1
            && m.parameterMetaType(0) == QMetaType::fromType<TComponent*>())
            return i;
    }
    return -1;
}

void setEventProperty(TComponent* module, TComponent* component, const DescriptionProperty& prop)
{
    if (prop.value.kind != DescriptionValue::Kind::Identifier)
        fail(prop, component, QStringLiteral("Invalid property value"));
    const QString handlerName = prop.value.value.toString();
    QObject* moduleObject = module->asObject();
    const int index = findHandler(moduleObject->metaObject(), handlerName);
    if (index < 0)
        fail(prop, component, QStringLiteral("Method %1 not found").arg(handlerName));
    const QMetaMethod method = moduleObject->metaObject()->method(index);
    // The QPointer turns null when the module's object is destroyed, so a handler called after
    // that does nothing.
    QPointer<QObject> receiver(moduleObject);
    const bool known = component->setEvent(prop.name, [receiver, method](TComponent* sender) {
        if (receiver)
            method.invoke(receiver.data(), Qt::DirectConnection, Q_ARG(TComponent*, sender));
    });
    if (!known)
        fail(prop, component, QStringLiteral("Property %1 does not exist").arg(QString::fromLatin1(prop.name)));
}

// Turns a number, a set of flag names or a single name into the integer of an enum property.
// Enumeration keys must match in case, unlike property and class names.
QVariant enumValue(const QMetaProperty& meta, const DescriptionProperty& prop, TComponent* component)
{
    const QMetaEnum e = meta.enumerator();
    if (prop.value.kind == DescriptionValue::Kind::Integer) {
        // A number stands for one of the enumeration's own values (or a set of its flags): any
        // other would put a value into the property that its type cannot hold.
        bool ok = false;
        const int v = prop.value.value.toInt(&ok);
        // Flags go to key names and back: with keys for 1, 2 and 4, 6 returns as 6 and passes, 9
        // returns as 1 and fails. A plain enumeration needs a key for the very number.
        const bool known = e.isFlag() ? e.keysToValue(e.valueToKeys(v)) == v : e.valueToKey(v) != nullptr;
        if (!ok || !known)
            fail(prop, component, QStringLiteral("Invalid property value"));
        return v;
    }
    if (e.isFlag() && prop.value.kind == DescriptionValue::Kind::Set) {
        // Flags are combined: keys worth 1 and 4 give 5, and an empty set gives 0.
        int flags = 0;
        for (const QString& key : prop.value.value.toStringList()) {
            bool ok = false;
            const int v = e.keyToValue(key.toLatin1().constData(), &ok);
            if (!ok)
                fail(prop, component, QStringLiteral("Invalid property value"));
            flags |= v;
        }
        return flags;
    }
    if (prop.value.kind != DescriptionValue::Kind::Identifier)
        fail(prop, component, QStringLiteral("Invalid property value"));
    bool ok = false;
    const int v = e.keyToValue(prop.value.value.toString().toLatin1().constData(), &ok);
    if (!ok)
        fail(prop, component, QStringLiteral("Invalid property value"));
    return v;
}

// Sets one property of `component` from a description value.
void setComponentProperty(TComponent* module, TComponent* component, const DescriptionProperty& prop)
{
    QObject* object = component->asObject();
    const QMetaObject* meta = object->metaObject();

    // The last test lets a real property whose name starts with On be set as a property and not be
    // taken for an event.
    if (prop.name.startsWith("On") && prop.name.size() > 2 && findProperty(meta, prop.name) < 0) {
        setEventProperty(module, component, prop);
        return;
    }

    if (prop.name.contains('.')) {
        // A string list is stored as <Name>.Strings = ( ... ).
        if (prop.name.endsWith(".Strings") && prop.value.kind == DescriptionValue::Kind::StringList) {
            // 8 is the length of .Strings, so Items.Strings gives Items. Without a string list
            // property of that name, setNestedProperty() gets the whole dotted name.
            const QByteArray base = prop.name.left(prop.name.size() - 8);
            const int index = findProperty(meta, base);
            if (index >= 0 && meta->property(index).metaType() == QMetaType::fromType<QStringList>()) {
                if (!meta->property(index).write(object, prop.value.value))
                    fail(prop, component, QStringLiteral("Invalid property value"));
                return;
            }
        }
        if (!component->setNestedProperty(prop.name, prop.value.value))
            fail(prop, component, QStringLiteral("Property %1 does not exist").arg(QString::fromLatin1(prop.name)));
        return;
    }

    const int index = findProperty(meta, prop.name);
    if (index < 0)
        fail(prop, component, QStringLiteral("Property %1 does not exist").arg(QString::fromLatin1(prop.name)));
    const QMetaProperty property = meta->property(index);
    if (!property.isWritable())
        fail(prop, component, QStringLiteral("Property %1 is read-only").arg(QString::fromLatin1(prop.name)));

    // The object named may not exist yet, so only its name is recorded, with the property's
    // declared spelling.
    if (property.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
        if (prop.value.kind != DescriptionValue::Kind::Identifier)
            fail(prop, component, QStringLiteral("Invalid property value"));
        recordReference(module, object, property.name(), prop.value.value.toString());
        return;
    }

    QVariant value = prop.value.value;
    // A bare name is text only for a QString property. Elsewhere it is refused before conversion:
    // QVariant would make true of Visible = Maybe, as it does of any string but an empty one, 0 or
    // false.
    if (property.isEnumType())
        value = enumValue(property, prop, component);
    else if (prop.value.kind == DescriptionValue::Kind::Identifier && property.metaType() != QMetaType::fromType<QString>())
        fail(prop, component, QStringLiteral("Invalid property value"));
    if (!value.isValid() || !value.canConvert(property.metaType()) || !property.write(object, value))
        fail(prop, component, QStringLiteral("Invalid property value"));
}

void applyObject(TComponent* module, TComponent* component, const DescriptionObject& obj)
{
    for (const DescriptionProperty& prop : obj.properties) {
        // A setter may refuse a well-formed value (Connected = True when the server refuses the
        // connection): its error, too, names the line and the property, with the setter's text.
        try {
            setComponentProperty(module, component, prop);
        } catch (const EReadError&) {
            throw;
        } catch (const Exception& e) {
            fail(prop, component, e.message());
        }
    }
    for (const DescriptionObject& childObj : obj.children) {
        const ComponentFactory factory = findComponentClass(childObj.className);
        if (!factory)
            throw EReadError(QStringLiteral("Line %1: Class %2 not found").arg(childObj.line).arg(childObj.className));
        // The module owns every component created here, however deep its object is nested, so
        // names must be unique across the module, and a child left behind by an error below is
        // still deleted with it. The nesting itself only reaches the parent hook.
        TComponent* child = factory(module);
        try {
            child->setName(childObj.name);
        } catch (const Exception& e) {
            throw EReadError(QStringLiteral("Line %1: %2").arg(childObj.line).arg(e.message()));
        }
        // The module's published field of this name, if it has one, points at the component.
        writeObjectProperty(module->asObject(), childObj.name.toLatin1(), child);
        // The hook runs before the child's own properties are applied, so their setters come after
        // it.
        if (parentHook())
            parentHook()(child, component);
        applyObject(module, child, childObj);
    }
}

// Reaches nested components too, since applyObject() makes the module their direct owner.
void callLoaded(TComponent* component)
{
    // A copy: loaded() may not add components, but stay safe if it does.
    const std::vector<TComponent*> owned = component->components();
    for (TComponent* c : owned)
        c->loaded();
}

} // namespace

void setParentHook(ParentHook hook)
{
    parentHook() = std::move(hook);
}

void applyModuleDescription(TComponent* module, const QString& text)
{
    // The whole text is parsed first, so a malformed one raises its error before the module is
    // changed.
    const DescriptionObject root = readDescription(text);
    const QString className = QString::fromLatin1(module->asObject()->metaObject()->className());
    if (root.className.compare(className, Qt::CaseInsensitive) != 0)
        throw EReadError(QStringLiteral("Line %1: The description is of class %2, not %3")
                             .arg(root.line)
                             .arg(root.className, className));
    try {
        module->setName(root.name);
    } catch (const Exception& e) {
        throw EReadError(QStringLiteral("Line %1: %2").arg(root.line).arg(e.message()));
    }
    applyObject(module, module, root);
    // The order matters: loaded() may rely on the module's references, and the module's own call
    // comes after those of its components.
    resolveModuleReferences(module);
    callLoaded(module);
    module->loaded();
    resolvePendingReferences();
}

void loadModuleDescription(TComponent* module)
{
    // The object's actual class names the resource, so a TForm1 reads TForm1.dfm.
    const QString className = QString::fromLatin1(module->asObject()->metaObject()->className());
    QFile file(QStringLiteral(":/descriptions/%1.dfm").arg(className));
    if (!file.open(QIODevice::ReadOnly))
        throw EResNotFound(QStringLiteral("Resource %1 not found").arg(className));
    applyModuleDescription(module, QString::fromUtf8(file.readAll()));
}
