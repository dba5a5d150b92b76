/*
 * Keeps the component factories in one process-wide hash keyed by the lower-cased class name,
 * where registering a name again replaces its earlier factory.
 */
#include "rtl/ClassRegistry.h"

#include <QHash>

namespace {
QHash<QString, ComponentFactory>& registry()
{
    static QHash<QString, ComponentFactory> classes;
    return classes;
}
} // namespace

void registerComponentClass(const QString& className, ComponentFactory factory)
{
    registry().insert(className.toLower(), std::move(factory));
}

ComponentFactory findComponentClass(const QString& className)
{
    return registry().value(className.toLower());
}
