/*
 * Ties each InterBase component class to a string equal to its C++ name, by which it is
 * registered.
 */
#include "ib/IbClasses.h"

#include "ib/IBDatabase.h"
#include "ib/IBTable.h"
#include "ib/IBTransaction.h"
#include "rtl/ClassRegistry.h"

void registerIbClasses()
{
    registerComponentClass<TIBDatabase>(QStringLiteral("TIBDatabase"));
    registerComponentClass<TIBTransaction>(QStringLiteral("TIBTransaction"));
    registerComponentClass<TIBTable>(QStringLiteral("TIBTable"));
}
