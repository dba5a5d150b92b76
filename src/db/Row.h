#pragma once
// The compact row cache. Every fetched row is one packed byte block: the row's database key, a
// null bitmap, then each column's value in its storage form (variable text as a 2-byte length and
// its bytes only), so a million rows cost close to their raw size and a fetch is one copy.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QStringEncoder>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

// How a column's value is kept inside a packed row (native byte order).
enum class Storage : std::uint8_t {
    Int16,      // 2 bytes
    Int32,      // 4 bytes
    Int64,      // 8 bytes (also decimals: the scaled integer)
    Float32,    // 4 bytes
    Float64,    // 8 bytes
    Date,       // int32: days since 1858-11-17 (the modified Julian day)
    Time,       // uint32: units of 100 microseconds since midnight
    Timestamp,  // Date then Time
    FixedText,  // exactly maxBytes bytes, blank padded
    VarText,    // uint16 length, then that many bytes (at most maxBytes)
    BlobId,     // 8 bytes: the server's blob identifier
    Boolean,    // 1 byte, 0 or 1
};

// How the bytes of a text column become characters. The bytes in the cache are always the
// ones the server sent, so an untouched value goes back exactly as it came.
enum class TextEncoding : std::uint8_t {
    Utf8,    // UTF-8 (a UTF8 connection, or a column in UTF8 / UNICODE_FSS)
    Latin1,  // one byte to a character: the bytes of a column in another character set, unchanged
    AnsiCodePage,  // character set NONE: the ANSI code page (CodePage::ansi()), every byte kept
    Hex,     // binary (OCTETS): every byte as two upper-case hex digits, blank padding is zero bytes
};

struct ColumnStorage {
    Storage storage;
    int maxBytes = 0;  // text: the column's size in bytes; others: ignored
    TextEncoding encoding = TextEncoding::Utf8;  // text only
    int scale = 0;     // integers: > 0 makes the value a Decimal with this many digits after the point
};

// A time of day to the database's precision, 1/10000 second (QTime keeps milliseconds only).
// QVariant converts it to QTime and QString ("HH:mm:ss.zzzz").
struct TimeValue {
    quint32 units = 0;  // 1/10000 s since midnight
    static TimeValue fromQTime(const QTime& time);
    // A TimeValue as it is, anything else by its QTime.
    static TimeValue fromVariant(const QVariant& value);
    QTime toQTime() const;  // milliseconds, the last digit dropped
    friend bool operator==(const TimeValue&, const TimeValue&) = default;
};
Q_DECLARE_METATYPE(TimeValue)

// A date and time to the same precision, without time zone. QVariant converts it to QDateTime
// (UTC, milliseconds) and QString.
struct TimestampValue {
    qint32 days = 0;    // since 1858-11-17
    quint32 units = 0;  // 1/10000 s since midnight
    static TimestampValue fromQDateTime(const QDateTime& dateTime);
    // A TimestampValue as it is, anything else by its QDateTime.
    static TimestampValue fromVariant(const QVariant& value);
    QDate date() const;
    QDateTime toQDateTime() const;
    QString toString() const;  // "yyyy-MM-dd " and the time as formatTimeUnits() writes it
    friend bool operator==(const TimestampValue&, const TimestampValue&) = default;
};
Q_DECLARE_METATYPE(TimestampValue)

// A date as stored (days since 1858-11-17, the database's own day count), and back.
qint32 dateToStorage(const QDate& date);
QDate dateFromStorage(qint32 days);

// "HH:mm:ss", then ".zzz" when there are milliseconds, ".zzzz" when the last digit is not zero.
QString formatTimeUnits(quint32 units);
// Registers the conversions of TimeValue and TimestampValue with QVariant (idempotent; called by
// RowFormat and the fields, so no static initialisation is relied on).
void registerRowValueTypes();

// An exact decimal: value * 10^-scale. Never a double.
struct Decimal {
    qint64 value = 0;
    int scale = 0;
    friend bool operator==(const Decimal&, const Decimal&) = default;
};
Q_DECLARE_METATYPE(Decimal)

// Describes the layout of the packed rows of one opening and reads and writes them.
// A packed row is: the key (keyLength bytes), the null bitmap (a bit per column), then each column
// in order. A null column still takes its fixed size (zeros), a null VarText a zero length.
// FixedText is read back without its trailing blanks.
// Values cross this boundary as QVariant: QString (text), int (Int16/Int32), qlonglong (Int64),
// Decimal (Int64 with a scale, chosen by the field), float/double, QDate, TimeValue,
// TimestampValue (QTime and QDateTime are taken too), QByteArray (BlobId), bool. A null value is
// an invalid QVariant. Text comes out by the column's encoding (Hex: the bytes in hex digits). A
// stored timestamp has no time zone; a QDateTime going in is stored by its own date() and time(),
// whatever its zone.
class RowFormat {
public:
    RowFormat() = default;
    RowFormat(std::vector<ColumnStorage> columns, int keyLength);

    int columnCount() const { return int(columns_.size()); }
    const ColumnStorage& column(int i) const { return columns_[size_t(i)]; }
    int keyLength() const { return keyLength_; }

    bool isNull(const char* row, int column) const;
    QByteArray key(const char* row) const;
    // The raw bytes of a column (for text: without the length prefix); empty when null.
    QByteArray rawValue(const char* row, int column) const;
    // Where a column's value lies in a row, in its storage form (VarText: at its length).
    const char* columnData(const char* row, int column) const { return row + columnOffset(row, column); }
    // The value of a column (an integer column with a scale comes out as a Decimal).
    QVariant value(const char* row, int column) const;
    // Total size of a packed row.
    int rowSize(const char* row) const;
    // The size of the longest row this format can pack.
    int maxRowSize() const;

    // Builds one packed row column by column, in column order, then the key.
    class Writer {
    public:
        explicit Writer(const RowFormat& format);
        void reset();
        // Room for a row of `bytes` bytes, so that packing one allocates nothing.
        void reserve(int bytes) { row_.reserve(bytes); }
        void putNull();
        void putBytes(const void* data, int length);  // fixed-size storages, in native form
        void putText(const char* data, int length);   // FixedText / VarText
        void putValue(const QVariant& value);         // converts by the column's storage
        void putStored(const char* row);              // copies the column as `row` (same format) has it
        void putKey(const QByteArray& key);
        const QByteArray& row() const { return row_; }

    private:
        char* grow(int length);
        void markNull(int column);
        void putString(QStringView text);  // FixedText / VarText, encoded straight into the row

        const RowFormat& format_;
        QByteArray row_;
        int column_ = 0;
        QStringEncoder utf8_{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    };

    QByteArray encode(const std::vector<QVariant>& values, const QByteArray& key) const;
    std::vector<QVariant> decode(const char* row) const;

    // Bytes before the first column: the key, then the null bitmap.
    int headerSize() const { return keyLength_ + bitmapBytes_; }
    // Bytes a fixed-size storage takes; for VarText the length prefix only.
    static int storageSize(const ColumnStorage& column);

private:
    int columnOffset(const char* row, int column) const;

    std::vector<ColumnStorage> columns_;
    int keyLength_ = 0;
    int bitmapBytes_ = 0;
    // Offsets of the columns up to the first variable-length one are the same in every row.
    std::vector<int> fixedOffsets_;
};

// The rows of one opening, in display order. Rows live in large chunks; the index holds their
// places, so deleting a row or placing a posted one costs an index move, never a copy of rows.
class RowStore {
public:
    int count() const { return int(index_.size()); }
    const char* row(int i) const { return index_[size_t(i)]; }
    void append(const QByteArray& packed);
    void insert(int i, const QByteArray& packed);
    // A new row no longer than the one it replaces (`oldSize` bytes) is written over it in place;
    // a longer one goes to new room, the old block staying unused until the store is cleared.
    void replace(int i, const QByteArray& packed, int oldSize = 0);
    void remove(int i);
    void clear();
    // Bytes held by rows and index (for the memory figures of the benchmark).
    std::size_t bytesUsed() const;

    // Room for one more row of up to `rowBytes` bytes, so that the next append() of such a row
    // allocates nothing; and, held beside it, headroom for what follows a fetch (the view's
    // rows, a message, a commit), which grows with the rows. std::bad_alloc when memory (or the
    // limit below) cannot give it: the rows held so far stay whole.
    void reserveRoom(int rowBytes);
    // Gives the headroom back, so that what follows the fetch has it.
    void releaseHeadroom();
    // A ceiling on what the row cache may hold, index, rows and headroom together, as a process
    // with little memory would have it; 0 (the default) for none.
    static void setByteLimit(std::size_t bytes);

private:
    const char* store(const QByteArray& packed);
    void checkLimit(std::size_t more) const;

    static constexpr std::size_t ChunkSize = 1 << 20;
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t chunkCapacity_ = 0;  // of the last chunk
    std::size_t chunkUsed_ = 0;      // of the last chunk
    std::size_t chunkBytes_ = 0;     // all chunks together
    std::vector<const char*> index_;
    // The headroom is address space mapped apart from the allocator and never touched: it makes
    // no page and leaves the allocator's own thresholds alone (a freed 16 MB block would raise
    // them, and the rows' chunks would then fault in pages the headroom had taken), yet it counts
    // against the process's address-space limit, which is what runs out.
    struct Reserved {
        void* at = nullptr;
        std::size_t bytes = 0;
        Reserved() = default;
        Reserved(const Reserved&) = delete;
        Reserved& operator=(const Reserved&) = delete;
        ~Reserved() { release(); }
        void release();
    } headroom_;
};
