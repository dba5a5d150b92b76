/*
 * Enters TDataSource in the class registry under its own class name.
 */
#include "db/DbClasses.h"

#include "db/DataSource.h"
#include "rtl/ClassRegistry.h"

void registerDbClasses()
{
    registerComponentClass<TDataSource>(QStringLiteral("TDataSource"));
}
