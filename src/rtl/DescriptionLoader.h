#pragma once
// The applier: turns a module's description into its components.
//
// Each object of the description is created through the class registry, owned by the module, and
// named; when it and the enclosing object are both widgets it is placed inside that widget (the
// widget side is left to a hook that the forms layer installs, so this layer stays free of
// widgets). Properties are set through Qt's meta-object system by name:
//  - an identifier naming a Q_ENUM key, or a string, into an enum or string property;
//  - an object-valued property (a pointer to a QObject subclass) is a reference by name, recorded
//    and resolved after the whole description is read (see Modules.h);
//  - an event (OnClick = Button1Click) goes to TComponent::setEvent with a handler that calls the
//    module's slot of that name, declared as `void Button1Click(TComponent* Sender)`;
//  - a dotted name (Font.Height) goes to TComponent::setNestedProperty; "Params.Strings" sets the
//    string-list property Params;
// When the module class has a property named after a created component (a published field such as
// `TPanel* Panel1`), it is set to that component.

#include "rtl/Component.h"

#include <QString>
#include <functional>

// Places `child` inside `parent` when both are widgets; installed by the forms layer.
using ParentHook = std::function<void(TComponent* child, TComponent* parent)>;
void setParentHook(ParentHook hook);

// Reads the description of the module's class from the resource ":/descriptions/<Class>.dfm" and
// applies it: components, properties, references inside the module, loaded() of every component
// and of the module, then every pending reference of the process. A class without a description
// raises EResNotFound "Resource <Class> not found"; malformed text or an unknown class, property
// or handler raise EReadError naming the line.
void loadModuleDescription(TComponent* module);

// The same for a description given as text (for tests).
void applyModuleDescription(TComponent* module, const QString& text);
