/*
 * Packs rows of column values into compact byte strings, reads them back, and keeps the packed
 * rows of a data set in memory. A packed row holds its key, a bitmap of null columns, and then the
 * columns in order without gaps. RowFormat knows that layout and reads from it; its Writer builds
 * a row strictly column by column, after reset() and with the key put in at any time. RowStore
 * copies finished rows into large chunks and keeps an index of pointers to them, so inserting or
 * removing a row moves pointers and no row bytes. A fetch can call reserveRoom() before a row to
 * meet the memory limit before the row is stored.
 */
#include "db/Row.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sys/mman.h>

namespace {

// The modified Julian day 0 (1858-11-17) as a Julian day number.
constexpr qint64 MjdEpoch = 2400001;
constexpr quint32 TimeUnitsPerMsec = 10;  // time storage is in units of 100 microseconds

// Columns follow each other without padding, so a number may lie at any address; memcpy reads it
// where a cast pointer would need alignment.
template <class T>
T readAs(const char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void writeAs(char* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// QTime counts milliseconds, so the last digit of the result is 0; an invalid QTime gives 0, the
// same as midnight.
quint32 timeToStorage(const QTime& t)
{
    return quint32(t.msecsSinceStartOfDay()) * TimeUnitsPerMsec;
}

// The division drops the ten-thousandths: 255092503 units come back as 07:05:09.250.
QTime timeFromStorage(quint32 units)
{
    return QTime::fromMSecsSinceStartOfDay(int(units / TimeUnitsPerMsec));
}

// Hex turns each byte into two upper-case digits, so the bytes 0A FF read "0AFF"; putString()
// reverses it.
QString decodeText(const char* p, int n, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8: return QString::fromUtf8(p, n);
    case TextEncoding::Latin1: return QString::fromLatin1(p, n);
    case TextEncoding::AnsiCodePage: return CodePage::ansi().decode(p, n);
    case TextEncoding::Hex: return QString::fromLatin1(QByteArray::fromRawData(p, n).toHex().toUpper());
    }
    return {};
}

// A Decimal gives its scaled integer as it stands, and its scale is not compared with the
// column's. The value must therefore already have the column's scale: 12.50 at scale 2 arrives as
// 1250.
qint64 integerOf(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>().value;
    return v.toLongLong();
}

}  // namespace

// 2000-01-01 has Julian day 2451545 and is stored as 51544; earlier dates than the epoch become
// negative.
qint32 dateToStorage(const QDate& d)
{
    return qint32(d.toJulianDay() - MjdEpoch);
}

QDate dateFromStorage(qint32 days)
{
    return QDate::fromJulianDay(qint64(days) + MjdEpoch);
}

// ---- time values ----

TimeValue TimeValue::fromQTime(const QTime& time)
{
    return TimeValue{timeToStorage(time)};
}

TimeValue TimeValue::fromVariant(const QVariant& value)
{
    // A value already of this type is taken directly, because the way through QTime would lose its
    // ten-thousandths.
    if (value.metaType() == QMetaType::fromType<TimeValue>())
        return *static_cast<const TimeValue*>(value.constData());
    return fromQTime(value.toTime());
}

QTime TimeValue::toQTime() const
{
    return timeFromStorage(units);
}

TimestampValue TimestampValue::fromQDateTime(const QDateTime& dateTime)
{
    return TimestampValue{dateToStorage(dateTime.date()), timeToStorage(dateTime.time())};
}

TimestampValue TimestampValue::fromVariant(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<TimestampValue>())
        return *static_cast<const TimestampValue*>(value.constData());
    return fromQDateTime(value.toDateTime());
}

QDate TimestampValue::date() const
{
    return dateFromStorage(days);
}

QDateTime TimestampValue::toQDateTime() const
{
    // UTC has no daylight-saving gaps, so every stored clock time comes back as the same clock
    // time.
    return QDateTime(dateFromStorage(days), timeFromStorage(units), Qt::UTC);
}

QString TimestampValue::toString() const
{
    return date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + formatTimeUnits(units);
}

QString formatTimeUnits(quint32 units)
{
    const quint32 seconds = units / 10000, fraction = units % 10000;
    QString text = QStringLiteral("%1:%2:%3")
                       .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                       .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                       .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // A fraction of 2503 shows as ".2503", 2500 as ".250", and 0 adds nothing. The fourth digit
    // appears only when it is not zero.
    if (fraction % 10)
        text += QStringLiteral(".%1").arg(fraction, 4, 10, QLatin1Char('0'));
    else if (fraction)
        text += QStringLiteral(".%1").arg(fraction / 10, 3, 10, QLatin1Char('0'));
    return text;
}

// Lets QVariant convert the row value types in calls such as toTime() or toString(). The static
// initializer runs the registration once, even with several threads, since Qt refuses a second
// converter for the same pair of types.
void registerRowValueTypes()
{
    static const bool done = [] {
        QMetaType::registerConverter<TimeValue, QTime>(&TimeValue::toQTime);
        QMetaType::registerConverter<TimeValue, QString>([](const TimeValue& t) { return formatTimeUnits(t.units); });
        QMetaType::registerConverter<TimestampValue, QDateTime>(&TimestampValue::toQDateTime);
        QMetaType::registerConverter<TimestampValue, QDate>(&TimestampValue::date);
        QMetaType::registerConverter<TimestampValue, QString>(&TimestampValue::toString);
        return true;
    }();
    (void)done;
}

// ---- RowFormat ----

RowFormat::RowFormat(std::vector<ColumnStorage> columns, int keyLength)
    : columns_(std::move(columns)), keyLength_(keyLength), bitmapBytes_((int(columns_.size()) + 7) / 8)
{
    registerRowValueTypes();
    int offset = headerSize();
    // Offsets are fixed up to and including the first VarText column; what follows depends on that
    // text's length in each row. With a 9-byte header and the columns Int32, VarText, Int16, the
    // list is 9, 13.
    for (const ColumnStorage& c : columns_) {
        fixedOffsets_.push_back(offset);
        if (c.storage == Storage::VarText)
            break;
        offset += storageSize(c);
    }
}

int RowFormat::maxRowSize() const
{
    int size = headerSize();
    for (const ColumnStorage& column : columns_)
        size += storageSize(column) + (column.storage == Storage::VarText ? column.maxBytes : 0);
    return size;
}

// For VarText this is only the 2-byte length prefix; the bytes of the text come on top and differ
// by row.
int RowFormat::storageSize(const ColumnStorage& column)
{
    switch (column.storage) {
    case Storage::Int16: return 2;
    case Storage::Int32: return 4;
    case Storage::Int64: return 8;
    case Storage::Float32: return 4;
    case Storage::Float64: return 8;
    case Storage::Date: return 4;
    case Storage::Time: return 4;
    case Storage::Timestamp: return 8;
    case Storage::FixedText: return column.maxBytes;
    case Storage::VarText: return 2;
    case Storage::BlobId: return 8;
    case Storage::Boolean: return 1;
    }
    return 0;
}

// `column` must exist in the format. The cost grows with the number of columns between the first
// VarText and the one asked for.
int RowFormat::columnOffset(const char* row, int column) const
{
    if (column < int(fixedOffsets_.size()))
        return fixedOffsets_[size_t(column)];
    // Walk from the first variable-length column.
    int i = int(fixedOffsets_.size()) - 1;
    int offset = fixedOffsets_.back();
    // Continuing from offset 13 with a text of 3 bytes, the next column starts at 13 + 2 + 3 = 18.
    for (; i < column; ++i) {
        const ColumnStorage& c = columns_[size_t(i)];
        if (c.storage == Storage::VarText)
            offset += 2 + readAs<quint16>(row + offset);
        else
            offset += storageSize(c);
    }
    return offset;
}

// A set bit means null. Column 10 is bit 2 of the bitmap's second byte.
bool RowFormat::isNull(const char* row, int column) const
{
    const auto bits = reinterpret_cast<const unsigned char*>(row + keyLength_);
    return (bits[column / 8] >> (column % 8)) & 1;
}

QByteArray RowFormat::key(const char* row) const
{
    return QByteArray(row, keyLength_);
}

// Gives the stored bytes undecoded, FixedText with its padding. A null column and a VarText of
// length 0 both come back empty; isNull() tells them apart.
QByteArray RowFormat::rawValue(const char* row, int column) const
{
    if (isNull(row, column))
        return {};
    const ColumnStorage& c = columns_[size_t(column)];
    const char* p = row + columnOffset(row, column);
    if (c.storage == Storage::VarText)
        return QByteArray(p + 2, readAs<quint16>(p));
    return QByteArray(p, storageSize(c));
}

QVariant RowFormat::value(const char* row, int column) const
{
    if (isNull(row, column))
        return {};
    const ColumnStorage& c = columns_[size_t(column)];
    const char* p = row + columnOffset(row, column);
    // Any integer storage with a scale becomes a Decimal: 1250 with scale 2 stands for 12.50.
    // Without a scale, the width of the storage decides between int and qlonglong.
    auto integer = [scale = c.scale](qint64 v, bool wide) -> QVariant {
        if (scale > 0)
            return QVariant::fromValue(Decimal{v, scale});
        return wide ? QVariant(qlonglong(v)) : QVariant(int(v));
    };
    switch (c.storage) {
    case Storage::Int16: return integer(readAs<qint16>(p), false);
    case Storage::Int32: return integer(readAs<qint32>(p), false);
    case Storage::Int64: return integer(readAs<qint64>(p), true);
    case Storage::Float32: return QVariant(readAs<float>(p));
    case Storage::Float64: return QVariant(readAs<double>(p));
    case Storage::Date: return QVariant(dateFromStorage(readAs<qint32>(p)));
    case Storage::Time: return QVariant::fromValue(TimeValue{readAs<quint32>(p)});
    case Storage::Timestamp: return QVariant::fromValue(TimestampValue{readAs<qint32>(p), readAs<quint32>(p + 4)});
    case Storage::FixedText: {
        // A text of blanks alone ends as an empty string, which is still not null.
        int n = c.maxBytes;
        // Binary values keep every byte; text loses the blank padding.
        while (c.encoding != TextEncoding::Hex && n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
            --n;
        return QVariant(decodeText(p, n, c.encoding));
    }
    case Storage::VarText: return QVariant(decodeText(p + 2, readAs<quint16>(p), c.encoding));
    case Storage::BlobId: return QVariant(QByteArray(p, 8));
    case Storage::Boolean: return QVariant(*p != 0);
    }
    return {};
}

// A row doesn't record its own length; the end of its last column gives it.
int RowFormat::rowSize(const char* row) const
{
    if (columns_.empty())
        return headerSize();
    const int last = columnCount() - 1;
    const ColumnStorage& c = columns_[size_t(last)];
    const int offset = columnOffset(row, last);
    if (c.storage == Storage::VarText)
        return offset + 2 + readAs<quint16>(row + offset);
    return offset + storageSize(c);
}

// Columns beyond the end of `values` are written as null, and surplus values are ignored.
QByteArray RowFormat::encode(const std::vector<QVariant>& values, const QByteArray& key) const
{
    Writer w(*this);
    for (int i = 0; i < columnCount(); ++i)
        w.putValue(i < int(values.size()) ? values[size_t(i)] : QVariant());
    w.putKey(key);
    return w.row();
}

std::vector<QVariant> RowFormat::decode(const char* row) const
{
    std::vector<QVariant> values;
    values.reserve(columns_.size());
    for (int i = 0; i < columnCount(); ++i)
        values.push_back(value(row, i));
    return values;
}

// ---- RowFormat::Writer ----

RowFormat::Writer::Writer(const RowFormat& format) : format_(format)
{
    reset();
}

void RowFormat::Writer::reset()
{
    // resize() keeps the capacity, so a writer reused for every fetched row allocates only once.
    const int header = format_.headerSize();
    row_.resize(header);
    // The buffer still holds the previous row's header. Without clearing it, old null marks would
    // stay set, as markNull() only ever sets bits.
    std::memset(row_.data(), 0, size_t(header));
    column_ = 0;
}

// The new bytes are not initialized, so the caller must fill all of them or cut the row again. The
// pointer holds only until the next grow(), which may move the buffer.
char* RowFormat::Writer::grow(int length)
{
    const qsizetype old = row_.size();
    row_.resize(old + length);
    return row_.data() + old;
}

void RowFormat::Writer::markNull(int column)
{
    auto bits = reinterpret_cast<unsigned char*>(row_.data() + format_.keyLength());
    bits[column / 8] |= (unsigned char)(1u << (column % 8));
}

// A null column still takes its storage, filled with zeros, so that the offsets of later columns
// stay right. For VarText the zeros are a length of 0.
void RowFormat::Writer::putNull()
{
    if (column_ >= format_.columnCount())
        return;
    const ColumnStorage& c = format_.column(column_);
    const int size = RowFormat::storageSize(c);
    std::memset(grow(size), 0, size_t(size));
    markNull(column_);
    ++column_;
}

void RowFormat::Writer::putBytes(const void* data, int length)
{
    if (column_ >= format_.columnCount())
        return;
    const ColumnStorage& c = format_.column(column_);
    // putText() moves on to the next column itself, hence the return before the increment below.
    if (c.storage == Storage::VarText || c.storage == Storage::FixedText) {
        putText(static_cast<const char*>(data), length);
        return;
    }
    const int size = RowFormat::storageSize(c);
    char* p = grow(size);
    // Longer data is cut to the column's size and shorter data is filled up with zeros.
    const int n = std::min(size, length);
    std::memcpy(p, data, size_t(n));
    if (n < size)
        std::memset(p + n, 0, size_t(size - n));
    ++column_;
}

void RowFormat::Writer::putText(const char* data, int length)
{
    if (column_ >= format_.columnCount())
        return;
    const ColumnStorage& c = format_.column(column_);
    if (c.storage == Storage::FixedText) {
        const int n = std::min(length, c.maxBytes);
        char* p = grow(c.maxBytes);
        std::memcpy(p, data, size_t(n));
        // Text is padded with blanks, which value() strips again; binary data is padded with zero
        // bytes, which value() keeps.
        std::memset(p + n, c.encoding == TextEncoding::Hex ? 0 : ' ', size_t(c.maxBytes - n));
    } else {
        // The length prefix has 16 bits, so 65535 bytes is the most it can describe.
        const int n = std::min(length, 0xFFFF);
        char* p = grow(2 + n);
        writeAs<quint16>(p, quint16(n));
        std::memcpy(p + 2, data, size_t(n));
    }
    ++column_;
}

void RowFormat::Writer::putValue(const QVariant& value)
{
    if (column_ >= format_.columnCount())
        return;
    // Only a QVariant without a value is null here. An empty QString is a value and is stored as
    // empty text.
    if (!value.isValid() || value.isNull()) {
        putNull();
        return;
    }
    const ColumnStorage& c = format_.column(column_);
    switch (c.storage) {
    // The casts check no range, so a value has to fit its column before it gets here.
    case Storage::Int16: { const qint16 v = qint16(integerOf(value)); putBytes(&v, 2); return; }
    case Storage::Int32: { const qint32 v = qint32(integerOf(value)); putBytes(&v, 4); return; }
    case Storage::Int64: { const qint64 v = integerOf(value); putBytes(&v, 8); return; }
    case Storage::Float32: { const float v = value.toFloat(); putBytes(&v, 4); return; }
    case Storage::Float64: { const double v = value.toDouble(); putBytes(&v, 8); return; }
    case Storage::Date: { const qint32 v = dateToStorage(value.toDate()); putBytes(&v, 4); return; }
    case Storage::Time: { const quint32 v = TimeValue::fromVariant(value).units; putBytes(&v, 4); return; }
    case Storage::Timestamp: {
        // Days come first and time units second, the order in which value() reads them back.
        const TimestampValue ts = TimestampValue::fromVariant(value);
        char buf[8];
        writeAs<qint32>(buf, ts.days);
        writeAs<quint32>(buf + 4, ts.units);
        putBytes(buf, 8);
        return;
    }
    case Storage::FixedText:
    case Storage::VarText:
        if (value.metaType() == QMetaType::fromType<QString>())
            putString(*static_cast<const QString*>(value.constData()));
        else
            putString(value.toString());
        return;
    case Storage::BlobId: {
        const QByteArray id = value.toByteArray();
        putBytes(id.constData(), int(id.size()));
        return;
    }
    case Storage::Boolean: { const char v = value.toBool() ? 1 : 0; putBytes(&v, 1); return; }
    }
}

// Copies one column from a packed row without decoding it, so nothing is lost in conversion. `row`
// must have the same format and must not lie in this writer's own buffer, which grow() may move.
void RowFormat::Writer::putStored(const char* row)
{
    if (column_ >= format_.columnCount())
        return;
    if (format_.isNull(row, column_)) {
        putNull();
        return;
    }
    const ColumnStorage& c = format_.column(column_);
    const char* p = row + format_.columnOffset(row, column_);
    const int size = c.storage == Storage::VarText ? 2 + readAs<quint16>(p) : RowFormat::storageSize(c);
    std::memcpy(grow(size), p, size_t(size));
    ++column_;
}

// Expects a text column that is still to be written; putValue() has checked both.
void RowFormat::Writer::putString(QStringView text)
{
    const ColumnStorage& c = format_.column(column_);
    if (c.encoding != TextEncoding::Utf8) {
        QByteArray bytes;
        if (c.encoding == TextEncoding::AnsiCodePage) {
            // The field refuses what the page cannot hold; should such text come here anyway,
            // it goes as UTF-8 rather than lose the value.
            if (!CodePage::ansi().encode(text, &bytes))
                bytes = text.toUtf8();
        } else {
            // Hex text becomes half as many bytes: "0AFF" is stored as two.
            bytes = c.encoding == TextEncoding::Latin1 ? text.toLatin1() : QByteArray::fromHex(text.toLatin1());
        }
        putText(bytes.constData(), int(bytes.size()));
        return;
    }
    // This is an upper bound, not the real length. Encoding straight into the row needs no
    // temporary byte array, but the row has to be cut back afterwards.
    const qsizetype room = utf8_.requiredSpace(text.size());
    if (c.storage == Storage::FixedText) {
        // The whole text is encoded before it is cut, so the space must hold the larger of the
        // encoder's bound and the column.
        char* p = grow(int(std::max<qsizetype>(room, c.maxBytes)));
        const int n = std::min(int(utf8_.appendToBuffer(p, text) - p), c.maxBytes);
        std::memset(p + n, ' ', size_t(c.maxBytes - n));
        row_.resize(p - row_.constData() + c.maxBytes);
    } else {
        char* p = grow(int(2 + room));
        const int n = std::min(int(utf8_.appendToBuffer(p + 2, text) - (p + 2)), 0xFFFF);
        writeAs<quint16>(p, quint16(n));
        // Drops the part of the bound that the encoder didn't use; the next column has to start
        // right after the text.
        row_.resize(p - row_.constData() + 2 + n);
    }
    ++column_;
}

// Writes into the space that reset() set aside, so it may come before, between or after the
// columns. A short key is filled with zeros and a long one is cut.
void RowFormat::Writer::putKey(const QByteArray& key)
{
    const int n = std::min(int(key.size()), format_.keyLength());
    std::memcpy(row_.data(), key.constData(), size_t(n));
    if (n < format_.keyLength())
        std::memset(row_.data() + n, 0, size_t(format_.keyLength() - n));
}

// ---- RowStore ----

namespace {
// One limit serves all stores, but each store compares only its own memory with it; 0 means no
// limit. It is atomic so that it can be set while another thread fetches.
std::atomic<std::size_t> rowCacheLimit{0};

// What a fetch keeps free for its aftermath: a fixed part for a message and a commit, and for
// each row held four times its index entry (the view's header keeps a record of each row, and
// growing it copies it once).
std::size_t headroomFor(std::size_t indexCapacity)
{
    // With 8-byte pointers and an index of 1024 entries, this is 16 MiB + 32 KiB.
    return (std::size_t(16) << 20) + 4 * indexCapacity * sizeof(const char*);
}
} // namespace

void RowStore::setByteLimit(std::size_t bytes)
{
    rowCacheLimit = bytes;
}

// `more` is what the caller is about to allocate. Going over the limit raises the same exception
// as real lack of memory, so callers need to handle just one case.
void RowStore::checkLimit(std::size_t more) const
{
    const std::size_t limit = rowCacheLimit;
    if (limit != 0 && chunkBytes_ + index_.capacity() * sizeof(const char*) + headroom_.bytes + more > limit)
        throw std::bad_alloc();
}

// Once this returns, append() of a row of up to `rowBytes` bytes needs no new memory: the index
// has a free entry and the last chunk enough space. If it throws, the rows already stored are
// untouched.
void RowStore::reserveRoom(int rowBytes)
{
    const std::size_t size = std::size_t(std::max(rowBytes, 0));
    if (index_.size() == index_.capacity()) {
        // The index doubles: its new block and the old one live side by side a moment.
        const std::size_t capacity = std::max<std::size_t>(1024, index_.capacity() * 2);
        // The old index is still counted in checkLimit(), so growing from 1024 to 2048 entries is
        // checked with 3072.
        checkLimit(capacity * sizeof(const char*));
        index_.reserve(capacity);
    }
    // A row never spans two chunks; the rest of the old chunk stays unused. A row larger than
    // ChunkSize gets a chunk of its own size.
    if (chunks_.empty() || chunkUsed_ + size > chunkCapacity_) {
        const std::size_t capacity = std::max(ChunkSize, size);
        checkLimit(capacity);
        chunks_.push_back(std::make_unique_for_overwrite<char[]>(capacity));
        chunkCapacity_ = capacity;
        chunkUsed_ = 0;
        chunkBytes_ += capacity;
    }
    const std::size_t wanted = headroomFor(index_.capacity());
    if (headroom_.bytes < wanted) {
        // The old reservation goes first, or the check would count both. If the check then throws,
        // no headroom is held.
        releaseHeadroom();
        checkLimit(wanted);
        // A PROT_NONE mapping takes up address space but no physical memory, so it counts towards
        // a limit on the process's address space and gives that space back when released.
        void* at = mmap(nullptr, wanted, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED)
            throw std::bad_alloc();
        headroom_.at = at;
        headroom_.bytes = wanted;
    }
}

// Resetting both members makes a second call harmless and takes the headroom out of the sum in
// checkLimit().
void RowStore::Reserved::release()
{
    if (at)
        munmap(at, bytes);
    at = nullptr;
    bytes = 0;
}

void RowStore::releaseHeadroom()
{
    headroom_.release();
}

// Chunks are never moved or resized, so the returned pointer holds until clear(). checkLimit() is
// not called here, so an insert or an edit is not refused because of the limit.
const char* RowStore::store(const QByteArray& packed)
{
    const std::size_t size = std::size_t(packed.size());
    if (chunks_.empty() || chunkUsed_ + size > chunkCapacity_) {
        const std::size_t capacity = std::max(ChunkSize, size);
        chunks_.push_back(std::make_unique_for_overwrite<char[]>(capacity));
        chunkCapacity_ = capacity;
        chunkUsed_ = 0;
        chunkBytes_ += capacity;
    }
    char* p = chunks_.back().get() + chunkUsed_;
    std::memcpy(p, packed.constData(), size);
    chunkUsed_ += size;
    return p;
}

void RowStore::append(const QByteArray& packed)
{
    index_.push_back(store(packed));
}

// `i` may equal the number of rows, which appends.
void RowStore::insert(int i, const QByteArray& packed)
{
    index_.insert(index_.begin() + i, store(packed));
}

void RowStore::replace(int i, const QByteArray& packed, int oldSize)
{
    // `oldSize` must be the packed size of the row now at `i`. A row that doesn't grow is
    // overwritten in place, so pointers handed out earlier show the new contents. A longer one
    // gets a new place, and its old bytes stay unused until clear().
    if (packed.size() <= oldSize) {
        // The chunks are ours and writable; the index only hands rows out read-only.
        std::memcpy(const_cast<char*>(index_[size_t(i)]), packed.constData(), size_t(packed.size()));
        return;
    }
    index_[size_t(i)] = store(packed);
}

// Only the index entry goes; the row's bytes remain in their chunk and still count in bytesUsed().
void RowStore::remove(int i)
{
    index_.erase(index_.begin() + i);
}

void RowStore::clear()
{
    index_.clear();
    // clear() on a vector keeps its capacity, which would still count towards the limit.
    index_.shrink_to_fit();
    chunks_.clear();
    chunkCapacity_ = chunkUsed_ = chunkBytes_ = 0;
    releaseHeadroom();
}

// Unlike checkLimit(), this leaves out the headroom, which holds no rows.
std::size_t RowStore::bytesUsed() const
{
    // Whole chunks count, even their unused tail, and the index's full capacity: what is held.
    return chunkBytes_ + index_.capacity() * sizeof(const char*);
}
