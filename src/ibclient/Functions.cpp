// Loading the client library and resolving its entry points; the status vector as an exception.
#include "ibclient/Functions.h"

#include "ibclient/ClientApi.h"
#include "platform/Library.h"

#include <QStringList>

#include <mutex>

namespace ibclient {

namespace {

// One table of library entry points serves the whole process: ensureLoaded() fills it through
// loadFunctions(), and the binding's calls read it through fn(). It is assigned only after every
// name has resolved, so it is either null or complete. Turning a status vector into an exception
// also goes through the table, for the SQL code and the message text, so makeError() and raise()
// need a successful load first.
std::shared_ptr<const Functions> g_functions;
// Threads that race for the first load wait here for the one running it, so none returns with the
// table half set.
std::once_flag g_loadOnce;

}  // namespace

const Functions& fn()
{
    return *g_functions;
}

bool functionsLoaded()
{
    return g_functions != nullptr;
}

EIBInterBaseError makeError(const ISC_STATUS* status)
{
    const int sqlCode = fn().sqlcode(status);
    std::vector<long> codes;
    // The vector is a run of type and value pairs, except that a cstring takes three slots. For
    // {gds, 335544726, cstring, 5, pointer, end} the code is collected, then the extra step passes
    // the 5; without it the pointer would be read as the next type.
    for (const ISC_STATUS* p = status; *p != isc_arg_end;) {
        const ISC_STATUS arg = *p++;
        if (arg == isc_arg_gds)
            codes.push_back(long(*p));
        if (arg == isc_arg_cstring)
            ++p;  // length, then pointer
        ++p;
    }
    QStringList lines;
    // fb_interpret moves this cursor on by one message per call and returns 0 after the last, so
    // `status` itself stays put.
    const ISC_STATUS* cursor = status;
    char line[1024];
    while (fn().interpret(line, sizeof line, &cursor) > 0)
        lines << QString::fromUtf8(line);
    QString text = lines.join(QStringLiteral("\r\n"));
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return EIBInterBaseError(text, sqlCode, std::move(codes));
}

[[noreturn]] void raise(const ISC_STATUS* status)
{
    // The error is built again as the role class because throwing `e` would give handlers only its
    // base type.
    EIBInterBaseError e = makeError(status);
    if (e.sqlCode() == -551)
        throw EIBInterBaseRoleError(e.message(), e.sqlCode(), e.gdsCodes());
    throw e;
}

// An unsigned little-endian integer of the server's information buffers (at most 4 bytes read).
std::uint32_t littleEndian(const char* p, int length)
{
    std::uint32_t v = 0;
    // Bytes 2C 01 with length 2 give 0x2C + 0x100 = 300. The unsigned char cast keeps a byte of
    // 0x80 or more from spreading sign bits upwards; a length of 0 gives 0.
    for (int i = 0; i < length && i < 4; ++i)
        v |= std::uint32_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

std::shared_ptr<const Functions> loadFunctions(const QString& windowsName)
{
    void* lib = loadLibraryByWindowsName(windowsName);
    if (!lib)
        throw EIBClientError(QStringLiteral("InterBase library %1 not found in the path. Please install "
                                            "InterBase to use this functionality").arg(windowsName));
    auto f = std::make_shared<Functions>();
    auto resolve = [&](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(resolveSymbol(lib, name));
        if (!slot)
            throw EIBClientError(QStringLiteral("The InterBase library %1 has no entry point %2")
                                     .arg(windowsName, QString::fromLatin1(name)));
    };
    resolve(f->attach_database, "isc_attach_database");
    resolve(f->detach_database, "isc_detach_database");
    resolve(f->database_info, "isc_database_info");
    resolve(f->start_transaction, "isc_start_transaction");
    resolve(f->commit_transaction, "isc_commit_transaction");
    resolve(f->commit_retaining, "isc_commit_retaining");
    resolve(f->rollback_transaction, "isc_rollback_transaction");
    resolve(f->rollback_retaining, "isc_rollback_retaining");
    resolve(f->dsql_allocate_statement, "isc_dsql_allocate_statement");
    resolve(f->dsql_prepare, "isc_dsql_prepare");
    resolve(f->dsql_describe, "isc_dsql_describe");
    resolve(f->dsql_describe_bind, "isc_dsql_describe_bind");
    resolve(f->dsql_execute, "isc_dsql_execute");
    resolve(f->dsql_execute2, "isc_dsql_execute2");
    resolve(f->dsql_exec_immed2, "isc_dsql_exec_immed2");
    resolve(f->dsql_fetch, "isc_dsql_fetch");
    resolve(f->dsql_free_statement, "isc_dsql_free_statement");
    resolve(f->dsql_sql_info, "isc_dsql_sql_info");
    resolve(f->sqlcode, "isc_sqlcode");
    resolve(f->interpret, "fb_interpret");
    resolve(f->cancel_operation, "fb_cancel_operation");
    return f;
}

void ensureLoaded()
{
    // A failed load leaves the flag unset, so a later creation tries again.
    std::call_once(g_loadOnce, [] { g_functions = loadFunctions(QStringLiteral("gds32.dll")); });
}

}  // namespace ibclient
