#pragma once
// The errors of the InterBase components: the binding's (ibclient/Errors.h), and the components'
// own checks.

#include "ibclient/Errors.h"

// A row that an update or delete was to change was not found (0 rows affected).
PROJECT1_EXCEPTION(EIBRowNotFound, EIBError)
