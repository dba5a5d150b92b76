/*
 * Maps the strings TDBNavigator and TDBGrid to their C++ classes, one registration call for each.
 */
#include "dbctrls/DbCtrlsClasses.h"

#include "dbctrls/DBGrid.h"
#include "dbctrls/DBNavigator.h"
#include "rtl/ClassRegistry.h"

void registerDbCtrlsClasses()
{
    registerComponentClass<TDBNavigator>(QStringLiteral("TDBNavigator"));
    registerComponentClass<TDBGrid>(QStringLiteral("TDBGrid"));
}
