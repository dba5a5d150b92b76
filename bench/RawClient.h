#pragma once
// The benchmarks' baseline: the client library called directly, with no layer of ours between.
// Shared by every benchmark so that each compares against the same loop.
#include <ibase.h>

#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <type_traits>
#include <vector>

namespace bench {

struct Raw {
    decltype(&isc_attach_database) attach;
    decltype(&isc_detach_database) detach;
    decltype(&isc_start_transaction) start;
    decltype(&isc_commit_transaction) commit;
    decltype(&isc_dsql_execute_immediate) immediate;
    decltype(&isc_dsql_allocate_statement) allocate;
    decltype(&isc_dsql_prepare) prepare;
    decltype(&isc_dsql_execute) execute;
    decltype(&isc_dsql_execute2) execute2;
    decltype(&isc_dsql_fetch) fetch;
    decltype(&isc_dsql_free_statement) freeStatement;
    decltype(&isc_dsql_sql_info) sqlInfo;
    decltype(&isc_print_status) printStatus;
};

inline Raw raw;

// Resolves `raw` from the client library; a missing library ends the run.
inline void loadRaw()
{
    void* lib = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!lib) {
        std::fprintf(stderr, "libfbclient.so.2 not found\n");
        std::exit(1);
    }
    auto get = [lib](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(lib, name));
    };
    get(raw.attach, "isc_attach_database");
    get(raw.detach, "isc_detach_database");
    get(raw.start, "isc_start_transaction");
    get(raw.commit, "isc_commit_transaction");
    get(raw.immediate, "isc_dsql_execute_immediate");
    get(raw.allocate, "isc_dsql_allocate_statement");
    get(raw.prepare, "isc_dsql_prepare");
    get(raw.execute, "isc_dsql_execute");
    get(raw.execute2, "isc_dsql_execute2");
    get(raw.fetch, "isc_dsql_fetch");
    get(raw.freeStatement, "isc_dsql_free_statement");
    get(raw.sqlInfo, "isc_dsql_sql_info");
    get(raw.printStatus, "isc_print_status");
}

// A failed call ends the run with the library's message.
inline void check(const ISC_STATUS* s, const char* what)
{
    if (s[0] == 1 && s[1]) {
        std::fprintf(stderr, "%s failed:\n", what);
        raw.printStatus(s);
        std::exit(1);
    }
}

// An XSQLDA with a buffer and a null flag per variable.
struct Sqlda {
    std::vector<char> mem;
    XSQLDA* p;
    std::vector<std::vector<char>> buffers;
    std::vector<short> nulls;
    explicit Sqlda(int n) : mem(XSQLDA_LENGTH(n)), p(reinterpret_cast<XSQLDA*>(mem.data()))
    {
        p->version = SQLDA_VERSION1;
        p->sqln = short(n);
    }
    // After a prepare has described the columns: gives each its buffer (VARCHAR with its 2-byte
    // length) and null flag.
    void bindOutput()
    {
        buffers.resize(size_t(p->sqld));
        nulls.resize(size_t(p->sqld));
        for (int i = 0; i < p->sqld; ++i) {
            XSQLVAR& v = p->sqlvar[i];
            buffers[size_t(i)].resize(size_t(v.sqllen) + 2);
            v.sqldata = buffers[size_t(i)].data();
            v.sqlind = &nulls[size_t(i)];
        }
    }
    // Input: parameter `i` as text (the server converts it), or as octets (a key).
    void setText(int i, const QByteArray& text, bool octets = false)
    {
        p->sqld = std::max<short>(p->sqld, short(i + 1));
        buffers.resize(size_t(p->sqld));
        nulls.resize(size_t(p->sqld));
        buffers[size_t(i)].assign(text.begin(), text.end());
        XSQLVAR& v = p->sqlvar[i];
        v.sqltype = SQL_TEXT | 1;
        v.sqlsubtype = octets ? 1 : 0;
        v.sqlscale = 0;
        v.sqllen = short(text.size());
        v.sqldata = buffers[size_t(i)].data();
        nulls[size_t(i)] = 0;
        for (int k = 0; k < p->sqld; ++k)
            p->sqlvar[k].sqlind = &nulls[size_t(k)];
    }
};

} // namespace bench
