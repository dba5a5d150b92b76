#pragma once
// The Firebird client binding: the one door to the InterBase API of the client library. The
// library is loaded once per process by its Windows name ("gds32.dll", mapped by the platform
// layer) and its entry points are resolved into one table. Above the binding nothing sees a status
// vector: every failure is an EIBInterBaseError (EIBInterBaseRoleError for -551), every handle a
// move-only RAII object. The binding knows values only in Firebird's own forms (SqlType, scaled
// integers, days and 1/10000 s); turning them into the row cache's is the components' business.
//
// Files: Functions (loading, entry points, status vector), Parameters (DPB, TPB), Handles
// (Attachment, Transaction), Statement (statements and their descriptors), CallThread (the road to
// the server and the user's wait on it; its rule is stated at its top).

#include "ibclient/Errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace ibclient {

struct Functions;
// One attachment's road to the server, shared by the attachment and the transactions and
// statements made on it. A call to a remote server made on the GUI thread while a ServerWait is
// installed goes out from a thread of the link's own, one call at a time, while the GUI thread
// waits through the ServerWait; every other call is made directly.
struct Link;

// Loads `windowsName` and resolves every entry point; EIBClientError when the library cannot be
// loaded ("InterBase library ... not found in the path ...") or lacks an entry point (named).
// Not cached: the process-wide table comes from ensureLoaded().
std::shared_ptr<const Functions> loadFunctions(const QString& windowsName);
// Loads "gds32.dll" once for the process; later calls return at once. Throws as loadFunctions.
void ensureLoaded();

// The database parameter buffer for "name=value" lines. Names are the standard DPB names
// without the isc_dpb_ prefix (user_name, password, lc_ctype, sql_role_name, num_buffers, ...),
// compared without regard to case. EIBClientError "DPB Constant (%s) is unknown" otherwise. A
// text value goes as its bytes exactly; one over 255 bytes (what an item holds) is refused.
QByteArray buildDpb(const QList<QByteArray>& params);
// Transaction parameters: concurrency, write, wait, and a lock timeout (seconds; <= 0: none).
QByteArray standardTpb(int lockTimeoutSeconds);
// Transaction parameters for reads only: read committed (newest committed versions), read-only,
// no wait. A read-only transaction starts without writing the database header, which a
// read-write start does synchronously under forced writes (milliseconds on a busy disk).
QByteArray readOnlyTpb();

enum class SqlType { Text, Varying, Short, Long, Int64, Float, Double, Date, Time, Timestamp, Blob, Boolean, Other };

struct Column {
    SqlType type = SqlType::Other;
    int subType = 0;   // text: character set id; blob: sub-type
    int scale = 0;     // as the server gives it (<= 0)
    int length = 0;    // bytes
    bool nullable = true;
    QString name, alias;
};

class Transaction;

class Attachment {
public:
    Attachment() = default;
    Attachment(Attachment&& other) noexcept;
    Attachment& operator=(Attachment&& other) noexcept;
    ~Attachment();  // detaches, ignoring errors

    void attach(const QString& databaseName, const QByteArray& dpb);
    void detach();             // throws; closed after success only
    void detachQuietly() noexcept;  // whatever happens, the handle is gone afterwards
    // After the connection was lost: detaches at once, which also releases the client's side of
    // its transactions. False when the library refused (the handle is kept then).
    bool detachAfterLoss() noexcept;
    bool attached() const { return handle_ != 0; }
    // Whether the database is reached through a network (host:path), not opened in-process.
    bool remote() const;
    int sqlDialect();          // isc_database_info
    unsigned* handle() { return &handle_; }
    // Whether the connection's character set (lc_ctype) gives text as UTF-8 (UTF8, UNICODE_FSS).
    bool utf8Text() const { return utf8Text_; }
    void setUtf8Text(bool on) { utf8Text_ = on; }
    const std::shared_ptr<Link>& link() const { return link_; }

private:
    unsigned handle_ = 0;
    bool utf8Text_ = true;
    std::shared_ptr<Link> link_;
};

class Transaction {
public:
    Transaction() = default;
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&& other) noexcept;
    ~Transaction();  // rolls back, ignoring errors

    void start(Attachment& db, const QByteArray& tpb);
    void commit();
    void commitRetaining();
    void rollback();
    void rollbackRetaining();
    void rollbackQuietly() noexcept;  // the handle is gone afterwards
    // Drops the handle without a call: its attachment was detached after the connection was lost.
    void forget() noexcept { handle_ = 0; }
    bool active() const { return handle_ != 0; }
    unsigned* handle() { return &handle_; }
    // Whether a statement other than a select ran successfully in it since it started: changes
    // that are lost when it does not commit.
    bool changed() const { return handle_ != 0 && changed_; }
    void noteChange() { changed_ = true; }

private:
    unsigned handle_ = 0;
    bool changed_ = false;
    std::shared_ptr<Link> link_;
};

// One prepared statement with its input and output buffers. The output buffers are laid out
// once at prepare; fetch() fills them and columnData()/columnNull() read them in place.
class Statement {
public:
    Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    ~Statement();  // frees the statement, ignoring errors

    // Allocates and prepares `sql` (positional "?" parameters) in `tr`.
    void prepare(Attachment& db, Transaction& tr, const QString& sql, int dialect);
    // Runs `sql`, a select without parameters that gives exactly one row, once in `tr`: the
    // statement, its execution and its row travel in one round trip. The row is asked for in the
    // forms `outputs` gives (Long; Varying of `length` bytes in character set `subType`) and read
    // with rowbinding::columnValue() afterwards. Nothing stays prepared.
    void executeOnce(Attachment& db, Transaction& tr, const QString& sql, int dialect, const std::vector<Column>& outputs);
    const std::vector<Column>& columns() const;

    // Asks the server to convert column `i` to DOUBLE PRECISION on output.
    void coerceToDouble(int i);
    // Asks for output column `i` in the type, scale, length and character set in which column
    // `j` of `model` is given, so that both fill the same row layout byte for byte.
    void describeOutputLike(int i, const Statement& model, int j);

    // The parameters as the server described them (type, character set, blob sub-type).
    const std::vector<Column>& params() const;

    // Parameters by value, copied into the statement's own buffer (kept across executes): null,
    // an integer with `scale` digits after the point, a double, a boolean, a date (days since
    // 1858-11-17), a time (1/10000 s since midnight), a timestamp (the two), a blob id (8 bytes),
    // octets (a database key), or text already encoded as the parameter's character set takes it
    // (it is tagged with the set the parameter was described in).
    void setParamNull(int i);
    void setParamInt64(int i, qint64 value, int scale = 0);
    void setParamDouble(int i, double value);
    void setParamBoolean(int i, bool value);
    void setParamDate(int i, qint32 days);
    void setParamTime(int i, quint32 units);
    void setParamTimestamp(int i, qint32 days, quint32 units);
    void setParamBlobId(int i, const QByteArray& id);
    void setParamBytes(int i, const QByteArray& bytes);
    void setParamText(int i, const char* data, qsizetype length);
    // Binds parameter `i` to a value in Firebird's native form where it lies: no copy, so the
    // bytes must stay in place until the execute. `length` is the value's size (Varying: the room
    // declared, the 2-byte prefix at `data` tells the length); `scale` the digits after the point
    // of an integer. Text is tagged with the character set the parameter was described in, the
    // one its bytes came in; a blob id with the parameter's sub-type.
    void setParamInPlace(int i, SqlType type, int scale, const char* data, int length);
    // Octets where they lie (a database key in a cached row), no copy.
    void setParamOctetsInPlace(int i, const char* data, int length);

    // Opens the cursor of a select; a statement with a returning clause has its one output row
    // in the output buffers afterwards (columnData(), columnNull()), in the same round trip. An
    // update or delete that matched no row returns every value null, its database key too.
    void execute(Transaction& tr);
    // Runs a select that gives at most one row and takes its row with the execute's answer, in
    // one round trip (no cursor stays open); false when no row matched, every column null then.
    bool executeForRow(Transaction& tr);
    // Fetches the next row into the output buffers; false at the end.
    bool fetch();
    void closeCursor() noexcept;
    // Rows inserted, updated and deleted by the last execute.
    int affectedRows();
    // Drops the statement without calling the library (after a lost connection).
    void forget() noexcept;
    void free() noexcept;

    // Output in place, in the form columns() describes: VARYING data begins with its 2-byte
    // length, TEXT is columns()[i].length bytes.
    const char* columnData(int i) const;
    bool columnNull(int i) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace ibclient
