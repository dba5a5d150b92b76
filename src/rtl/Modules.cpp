/*
 * Keeps the process's registered modules and connects object-valued properties to components by
 * name. A reference starts in recorded(), is looked up inside its own module by
 * resolveModuleReferences(), and moves to pending() if it has a period and was not found there.
 * resolvePendingReferences() then retries it until the module it names is registered. The lists
 * are shared statics without locking, so all calls belong on one thread.
 */
#include "rtl/Modules.h"

#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <algorithm>
#include <vector>

namespace {

struct ModuleEntry {
    TComponent* module;
    ModuleKind kind;
    std::vector<std::function<void()>> onDestroyed;
};

struct Reference {
    TComponent* module;        // the module whose description named it
    // Turns null when the component is destroyed, and both resolving functions then discard the
    // entry.
    QPointer<QObject> target;  // the component whose property waits
    QByteArray property;
    QString name;
};

std::vector<ModuleEntry>& modules()
{
    static std::vector<ModuleEntry> list;
    return list;
}

// Recorded while a description is applied, not yet looked up inside their module.
std::vector<Reference>& recorded()
{
    static std::vector<Reference> list;
    return list;
}

// Naming another module that did not exist yet when looked up.
std::vector<Reference>& pending()
{
    static std::vector<Reference> list;
    return list;
}

void dropReferencesOf(std::vector<Reference>& list, TComponent* module)
{
    list.erase(std::remove_if(list.begin(), list.end(), [module](const Reference& r) { return r.module == module; }),
               list.end());
}

} // namespace

void registerModule(TComponent* module, ModuleKind kind)
{
    modules().push_back({module, kind, {}});
}

void unregisterModule(TComponent* module)
{
    dropReferencesOf(recorded(), module);
    dropReferencesOf(pending(), module);
    auto& list = modules();
    auto it = std::find_if(list.begin(), list.end(), [module](const ModuleEntry& e) { return e.module == module; });
    if (it == list.end())
        return;
    // The callbacks are moved out and the entry erased before any of them runs, so a callback can
    // no longer find this module and may change the list itself.
    std::vector<std::function<void()>> callbacks = std::move(it->onDestroyed);
    list.erase(it);
    for (auto& callback : callbacks)
        callback();
}

void onModuleDestroyed(TComponent* module, std::function<void()> callback)
{
    // For a module that is not registered the callback is silently dropped.
    for (ModuleEntry& e : modules())
        if (e.module == module)
            e.onDestroyed.push_back(std::move(callback));
}

TComponent* findModule(const QString& name)
{
    // The outer loop runs over kinds, so a window wins over a data module of the same name even if
    // registered later; within a kind the first registered wins.
    for (ModuleKind kind : {ModuleKind::Window, ModuleKind::DataModule})
        for (const ModuleEntry& e : modules())
            if (e.kind == kind && e.module->name().compare(name, Qt::CaseInsensitive) == 0)
                return e.module;
    return nullptr;
}

TComponent* resolveComponentPath(TComponent* root, const QString& path)
{
    TComponent* current = root;
    for (const QString& segment : path.split(QLatin1Char('.'))) {
        // An empty path splits into one empty segment, so it yields nullptr rather than root, as
        // does "A..B".
        if (!current || segment.isEmpty())
            return nullptr;
        current = current->findComponent(segment);
    }
    return current;
}

bool writeObjectProperty(QObject* target, const QByteArray& property, TComponent* value)
{
    const QMetaObject* meta = target->metaObject();
    const int index = meta->indexOfProperty(property.constData());
    if (index < 0)
        return false;
    const QMetaProperty prop = meta->property(index);
    const QMetaType type = prop.metaType();
    if (!type.flags().testFlag(QMetaType::PointerToQObject))
        return false;
    // A null value skips the class check and is written as a null pointer, which clears the
    // property.
    QObject* object = value ? value->asObject() : nullptr;
    if (object && type.metaObject() && !object->metaObject()->inherits(type.metaObject()))
        return false;
    // Every class with Q_OBJECT has QObject as its first base, so the pointer value is the same
    // whatever QObject-derived class the property declares.
    return prop.write(target, QVariant(type, &object));
}

void recordReference(TComponent* module, QObject* target, const QByteArray& property, const QString& name)
{
    recorded().push_back({module, target, property, name});
}

void resolveModuleReferences(TComponent* module)
{
    // Moved out of the shared list first, so no property setter runs while that list is being
    // iterated.
    std::vector<Reference> mine;
    auto& list = recorded();
    for (auto it = list.begin(); it != list.end();) {
        if (it->module == module) {
            mine.push_back(std::move(*it));
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    for (Reference& r : mine) {
        if (!r.target)
            continue;
        if (TComponent* found = resolveComponentPath(module, r.name)) {
            writeObjectProperty(r.target, r.property, found);
            continue;
        }
        // A name without a period cannot point into another module, so it is dropped here.
        if (r.name.contains(QLatin1Char('.')))
            pending().push_back(std::move(r));
    }
}

void resolvePendingReferences()
{
    // Each resolved reference leaves the list; one whose module does not exist yet stays.
    auto& list = pending();
    for (auto it = list.begin(); it != list.end();) {
        if (!it->target) {
            it = list.erase(it);
            continue;
        }
        // Only dotted names get here: "DataModul1.DataSource1" has its period at 10, giving module
        // "DataModul1" and path "DataSource1".
        const qsizetype period = it->name.indexOf(QLatin1Char('.'));
        TComponent* targetModule = findModule(it->name.left(period));
        if (!targetModule) {
            ++it;
            continue;
        }
        TComponent* found = resolveComponentPath(targetModule, it->name.mid(period + 1));
        // Once the module exists the outcome is final: a missing component or one of the wrong
        // class clears the property, and the reference is not retried.
        if (!found || !writeObjectProperty(it->target, it->property, found))
            writeObjectProperty(it->target, it->property, nullptr);
        it = list.erase(it);
    }
}

int pendingReferenceCount()
{
    return int(pending().size());
}
