// The client library the fuzz target loads in place of Firebird's: it has every entry point the
// system resolves, and each call fails with "unavailable database". A description that asks to
// connect or to open a table then gets the error a real refusal gives, without any database,
// file, server or host name lookup being reached by a fuzzed name.

#include <cstdint>
#include <cstring>

namespace {

constexpr std::intptr_t argGds = 1;                 // isc_arg_gds
constexpr std::intptr_t unavailable = 335544375;    // isc_unavailable

std::intptr_t fail(std::intptr_t* status)
{
    status[0] = argGds;
    status[1] = unavailable;
    status[2] = 0;  // isc_arg_end
    return unavailable;
}

} // namespace

#define PROJECT1_FAILING_ENTRY(name) \
    extern "C" __attribute__((visibility("default"))) std::intptr_t name(std::intptr_t* status, ...) { return fail(status); }

PROJECT1_FAILING_ENTRY(isc_attach_database)
PROJECT1_FAILING_ENTRY(isc_detach_database)
PROJECT1_FAILING_ENTRY(isc_database_info)
PROJECT1_FAILING_ENTRY(isc_start_transaction)
PROJECT1_FAILING_ENTRY(isc_commit_transaction)
PROJECT1_FAILING_ENTRY(isc_commit_retaining)
PROJECT1_FAILING_ENTRY(isc_rollback_transaction)
PROJECT1_FAILING_ENTRY(isc_rollback_retaining)
PROJECT1_FAILING_ENTRY(isc_dsql_allocate_statement)
PROJECT1_FAILING_ENTRY(isc_dsql_prepare)
PROJECT1_FAILING_ENTRY(isc_dsql_describe)
PROJECT1_FAILING_ENTRY(isc_dsql_describe_bind)
PROJECT1_FAILING_ENTRY(isc_dsql_execute)
PROJECT1_FAILING_ENTRY(isc_dsql_execute2)
PROJECT1_FAILING_ENTRY(isc_dsql_exec_immed2)
PROJECT1_FAILING_ENTRY(isc_dsql_fetch)
PROJECT1_FAILING_ENTRY(isc_dsql_free_statement)
PROJECT1_FAILING_ENTRY(isc_dsql_sql_info)
PROJECT1_FAILING_ENTRY(fb_cancel_operation)

extern "C" __attribute__((visibility("default"))) std::intptr_t isc_sqlcode(const std::intptr_t*)
{
    return -904;  // unavailable resource
}

// One message per error in the status vector; 0 at its end.
extern "C" __attribute__((visibility("default"))) std::intptr_t fb_interpret(char* buffer, unsigned size,
                                                                              const std::intptr_t** vector)
{
    if ((*vector)[0] != argGds || size == 0)
        return 0;
    *vector += 2;
    const char text[] = "unavailable database";
    std::strncpy(buffer, text, size - 1);
    buffer[size - 1] = '\0';
    return std::intptr_t(std::strlen(buffer));
}
