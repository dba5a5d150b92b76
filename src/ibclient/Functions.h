#pragma once
// Inside the binding only (with ibase.h, which nothing above the binding includes): the client
// library's entry points, resolved once per process, and the status vector turned into an
// exception.

#include "ibclient/Errors.h"

#include <ibase.h>

#include <cstdint>

namespace ibclient {

struct Functions {
    decltype(&isc_attach_database) attach_database = nullptr;
    decltype(&isc_detach_database) detach_database = nullptr;
    decltype(&isc_database_info) database_info = nullptr;
    decltype(&isc_start_transaction) start_transaction = nullptr;
    decltype(&isc_commit_transaction) commit_transaction = nullptr;
    decltype(&isc_commit_retaining) commit_retaining = nullptr;
    decltype(&isc_rollback_transaction) rollback_transaction = nullptr;
    decltype(&isc_rollback_retaining) rollback_retaining = nullptr;
    decltype(&isc_dsql_allocate_statement) dsql_allocate_statement = nullptr;
    decltype(&isc_dsql_prepare) dsql_prepare = nullptr;
    decltype(&isc_dsql_describe) dsql_describe = nullptr;
    decltype(&isc_dsql_describe_bind) dsql_describe_bind = nullptr;
    decltype(&isc_dsql_execute) dsql_execute = nullptr;
    decltype(&isc_dsql_execute2) dsql_execute2 = nullptr;
    decltype(&isc_dsql_exec_immed2) dsql_exec_immed2 = nullptr;
    decltype(&isc_dsql_fetch) dsql_fetch = nullptr;
    decltype(&isc_dsql_free_statement) dsql_free_statement = nullptr;
    decltype(&isc_dsql_sql_info) dsql_sql_info = nullptr;
    decltype(&isc_sqlcode) sqlcode = nullptr;
    decltype(&fb_interpret) interpret = nullptr;
    decltype(&fb_cancel_operation) cancel_operation = nullptr;
};

// The process-wide table; valid once ensureLoaded() has succeeded.
const Functions& fn();
// Whether the table has been loaded (a handle can exist only then).
bool functionsLoaded();

// The status vector's text (the fb_interpret lines), SQL code and every GDS code, copied out.
EIBInterBaseError makeError(const ISC_STATUS* status);
// Throws the status vector's error: EIBInterBaseRoleError for SQL code -551, else EIBInterBaseError.
[[noreturn]] void raise(const ISC_STATUS* status);

inline void check(const ISC_STATUS* status)
{
    if (status[0] == 1 && status[1] != 0)
        raise(status);
}

// An unsigned little-endian integer of the server's information buffers (at most 4 bytes read).
std::uint32_t littleEndian(const char* p, int length);

}  // namespace ibclient
