#pragma once
// The classes that module descriptions may name ("object Button1: TButton"), each with a factory
// that creates a component with a given owner. Each layer registers its own classes through an
// explicit function (e.g. registerFormsClasses()), called by the application before any module
// is created.

#include "rtl/Component.h"

#include <QString>
#include <functional>

using ComponentFactory = std::function<TComponent*(TComponent* owner)>;

void registerComponentClass(const QString& className, ComponentFactory factory);
// The factory for a class name (compared without regard to case); empty when unknown.
ComponentFactory findComponentClass(const QString& className);

template <class T>
void registerComponentClass(const QString& className)
{
    registerComponentClass(className, [](TComponent* owner) -> TComponent* { return new T(owner); });
}
