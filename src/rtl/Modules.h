#pragma once
// The modules of the process (windows and data modules) and the references by name that wait for
// a module not created yet ("DataModul1.DataSource1" named by a control of Form1).
//
// A reference is recorded while a description is applied; once the description has been read it
// is looked up inside the module being loaded; one that does not resolve there and contains a
// period stays pending. After each module load every pending reference of the process is tried, in
// the order recorded: the target module is looked up by name without regard to case, among the
// windows first, then among the data modules. A destroyed module's pending references are dropped.

#include "rtl/Component.h"

#include <QByteArray>
#include <QString>
#include <functional>

class QObject;

enum class ModuleKind { Window, DataModule };

// A window or data module registers itself when it is made and leaves when it is destroyed.
void registerModule(TComponent* module, ModuleKind kind);
// Drops the module's pending references and runs the callbacks given with onModuleDestroyed.
void unregisterModule(TComponent* module);
// A callback run when the module leaves (e.g. to reset a module reference such as Form1).
void onModuleDestroyed(TComponent* module, std::function<void()> callback);

// An existing module by name (without regard to case): windows first, then data modules.
TComponent* findModule(const QString& name);

// A dotted path inside a component: first segment owned by `root`, each further one owned by the
// previous component. nullptr when any segment is missing.
TComponent* resolveComponentPath(TComponent* root, const QString& path);

// Sets the object-valued property `property` of `target` to `value` (nullptr clears it); false
// when there is no such object-valued property or `value` is not of its class.
bool writeObjectProperty(QObject* target, const QByteArray& property, TComponent* value);

// A reference recorded by `module` while its description was applied: property `property` of
// `target` names `name`.
void recordReference(TComponent* module, QObject* target, const QByteArray& property, const QString& name);
// Resolves the references recorded by `module` inside it; the rest that name another module
// become pending.
void resolveModuleReferences(TComponent* module);
// Tries every pending reference of the process (after each module load).
void resolvePendingReferences();
// How many references are pending (for tests).
int pendingReferenceCount();
