// The database parameter buffer (DPB) and the transaction parameter buffers (TPB).
#include "ibclient/ClientApi.h"
#include "ibclient/Functions.h"

namespace ibclient {

namespace {

// Ties a parameter name, in lower case and without the isc_dpb_ prefix, to its code and to the
// kind that decides how buildDpb() encodes the value.
struct Dpb {
    const char* name;
    int code;
    enum Kind { String, Number, Flag } kind;
};

// The standard database parameter names a parameter line may use.
constexpr Dpb dpbNames[] = {
    {"user_name", isc_dpb_user_name, Dpb::String},
    {"password", isc_dpb_password, Dpb::String},
    {"password_enc", isc_dpb_password_enc, Dpb::String},
    {"sys_user_name", isc_dpb_sys_user_name, Dpb::String},
    {"lc_ctype", isc_dpb_lc_ctype, Dpb::String},
    {"lc_messages", isc_dpb_lc_messages, Dpb::String},
    {"sql_role_name", isc_dpb_sql_role_name, Dpb::String},
    {"sql_dialect", isc_dpb_sql_dialect, Dpb::Number},
    {"num_buffers", isc_dpb_num_buffers, Dpb::Number},
    {"page_size", isc_dpb_page_size, Dpb::Number},
    {"force_write", isc_dpb_force_write, Dpb::Number},
    {"no_reserve", isc_dpb_no_reserve, Dpb::Number},
    {"connect_timeout", isc_dpb_connect_timeout, Dpb::Number},
    {"dummy_packet_interval", isc_dpb_dummy_packet_interval, Dpb::Number},
    {"sweep_interval", isc_dpb_sweep_interval, Dpb::Number},
    {"set_page_buffers", isc_dpb_set_page_buffers, Dpb::Number},
    {"no_garbage_collect", isc_dpb_no_garbage_collect, Dpb::Flag},
    {"garbage_collect", isc_dpb_garbage_collect, Dpb::Flag},
    {"no_db_triggers", isc_dpb_no_db_triggers, Dpb::Number},
    {"working_directory", isc_dpb_working_directory, Dpb::String},
    {"process_name", isc_dpb_process_name, Dpb::String},
    {"process_id", isc_dpb_process_id, Dpb::Number},
    {"set_db_sql_dialect", isc_dpb_set_db_sql_dialect, Dpb::Number},
    {"set_db_readonly", isc_dpb_set_db_readonly, Dpb::Number},
    {"set_db_charset", isc_dpb_set_db_charset, Dpb::String},
    {"activate_shadow", isc_dpb_activate_shadow, Dpb::Flag},
    {"delete_shadow", isc_dpb_delete_shadow, Dpb::Flag},
    {"damaged", isc_dpb_damaged, Dpb::Flag},
    {"online", isc_dpb_online, Dpb::Flag},
    {"shutdown", isc_dpb_shutdown, Dpb::Number},
    {"shutdown_delay", isc_dpb_shutdown_delay, Dpb::Number},
    {"dbkey_scope", isc_dpb_dbkey_scope, Dpb::Number},
    {"overwrite", isc_dpb_overwrite, Dpb::Number},
    {"sec_attach", isc_dpb_sec_attach, Dpb::Number},
};

// A 4-byte parameter value: its length, then the value little-endian, as DPB and TPB take it.
void appendInt32(QByteArray& buffer, qint32 n)
{
    buffer.append(char(4));
    // Shifting keeps the byte order independent of the machine: 2048 (0x800) goes out as 0, 8, 0,
    // 0 after the length byte 4.
    for (int i = 0; i < 4; ++i)
        buffer.append(char((n >> (8 * i)) & 0xff));
}

}  // namespace

// Writes the version byte, then a code, a length byte and the value for each non-blank line, in
// the order of the lines. A repeated name is written again, not merged. An unknown name or a
// string over 255 bytes throws, so no partial buffer is returned.
QByteArray buildDpb(const QList<QByteArray>& params)
{
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    for (const QByteArray& line : params) {
        if (line.trimmed().isEmpty())
            continue;
        // Only the first '=' separates, so user_name=a=b gives the value a=b. Without one the
        // whole line is the name and the value is empty, which is enough for a flag.
        const qsizetype eq = line.indexOf('=');
        const QString name = QString::fromUtf8(eq < 0 ? line : line.left(eq)).trimmed();
        // The value stays untrimmed here because spaces may belong to a string such as a password;
        // numbers are trimmed when they are converted.
        const QByteArray value = eq < 0 ? QByteArray() : line.mid(eq + 1);
        // The lookup ignores case and the optional prefix, so ISC_DPB_Num_Buffers finds
        // num_buffers, while name keeps the line's own spelling for the error texts.
        QString key = name.toLower();
        if (key.startsWith(QLatin1String("isc_dpb_")))
            key = key.mid(8);
        const Dpb* found = nullptr;
        for (const Dpb& d : dpbNames)
            if (key == QLatin1String(d.name))
                found = &d;
        if (!found)
            throw EIBClientError(QStringLiteral("DPB Constant (%1) is unknown").arg(name));
        dpb.append(char(found->code));
        switch (found->kind) {
        case Dpb::String:
            // One length byte: a longer value cannot be carried, and a cut one would be wrong.
            if (value.size() > 255)
                throw EIBClientError(QStringLiteral("The connection parameter %1 is %2 bytes long; a connection "
                                                    "parameter holds at most 255 bytes")
                                         .arg(name)
                                         .arg(value.size()));
            dpb.append(char(value.size()));
            dpb.append(value);
            break;
        case Dpb::Number:
            appendInt32(dpb, value.trimmed().toInt());
            break;
        case Dpb::Flag:
            // A flag counts by being present: its length is 0 and whatever followed the '=' is
            // ignored.
            dpb.append(char(0));
            break;
        }
    }
    return dpb;
}

// A snapshot transaction that may write and waits on a lock conflict. With a timeout of 10 the
// buffer ends in the timeout code and 4, 10, 0, 0, 0; with zero or less no limit is written.
QByteArray standardTpb(int lockTimeoutSeconds)
{
    QByteArray tpb;
    tpb.append(char(isc_tpb_version3));
    tpb.append(char(isc_tpb_concurrency));
    tpb.append(char(isc_tpb_write));
    tpb.append(char(isc_tpb_wait));
    if (lockTimeoutSeconds > 0) {
        tpb.append(char(isc_tpb_lock_timeout));
        appendInt32(tpb, lockTimeoutSeconds);
    }
    return tpb;
}

// Read committed with record versions: a reader gets the last committed version of a record even
// while another transaction holds a newer uncommitted one. isc_tpb_rec_version qualifies the
// isolation code before it.
QByteArray readOnlyTpb()
{
    QByteArray tpb;
    tpb.append(char(isc_tpb_version3));
    tpb.append(char(isc_tpb_read_committed));
    tpb.append(char(isc_tpb_rec_version));
    tpb.append(char(isc_tpb_read));
    tpb.append(char(isc_tpb_nowait));
    return tpb;
}

}  // namespace ibclient
