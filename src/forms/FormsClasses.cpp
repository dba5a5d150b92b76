/*
 * Registers the panel and button classes by name and installs the hook that nests described
 * widgets.
 */
#include "forms/FormsClasses.h"

#include "forms/Button.h"
#include "forms/Panel.h"
#include "rtl/ClassRegistry.h"
#include "rtl/DescriptionLoader.h"

#include <QWidget>

void registerFormsClasses()
{
    registerComponentClass<TPanel>(QStringLiteral("TPanel"));
    registerComponentClass<TButton>(QStringLiteral("TButton"));
    // A control described inside another control (or the window) sits in it.
    setParentHook([](TComponent* child, TComponent* parent) {
        auto* childWidget = qobject_cast<QWidget*>(child->asObject());
        auto* parentWidget = qobject_cast<QWidget*>(parent->asObject());
        // Passing flags to setParent replaces them all, so only the window type bits are cleared:
        // the child is embedded, not top-level.
        if (childWidget && parentWidget)
            childWidget->setParent(parentWidget, childWidget->windowFlags() & ~Qt::WindowType_Mask);
    });
}
