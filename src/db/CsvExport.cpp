#include "db/CsvExport.h"

#include "db/DataSet.h"
#include "db/DelimitedText.h"
#include "platform/CodePage.h"

#include <QIODevice>

#include <charconv>
#include <cstring>
#include <memory>

// A million rows spend most of their formatting time in QVariant and QString when each value
// goes the fields' way (decode into a QString, format, encode back to UTF-8). So the values the
// kinds below cover are written straight from the packed row into a UTF-8 buffer, in the very
// text the fields' edit text gives: the same digits, the same ISO dates and times, text bytes
// copied as they are where their UTF-8 is certain. Anything else (a pending row, a blob, text
// whose bytes need a code page or are not clean UTF-8) takes the fields' way.

namespace {

template <class T>
T readAs(const char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The bytes on their way to the device, handed over in pieces of about `FlushAt`.
class Output {
public:
    explicit Output(QIODevice& device) : device_(device), buffer_(std::make_unique<char[]>(capacity_)) {}

    // Room for `n` more bytes; write them at the pointer returned, then commit() how many were written.
    char* room(std::size_t n)
    {
        if (used_ + n > capacity_) {
            flush();
            if (n > capacity_) {
                capacity_ = n;
                buffer_ = std::make_unique<char[]>(capacity_);
            }
        }
        return buffer_.get() + used_;
    }
    void commit(char* end) { used_ = std::size_t(end - buffer_.get()); }
    void put(char c)
    {
        *room(1) = c;
        ++used_;
    }
    void put(const char* data, std::size_t n)
    {
        std::memcpy(room(n), data, n);
        used_ += n;
    }
    void put(const QString& text)
    {
        const QByteArray bytes = text.toUtf8();
        put(bytes.constData(), std::size_t(bytes.size()));
    }
    void flushIfFull()
    {
        if (used_ >= FlushAt)
            flush();
    }
    void flush()
    {
        if (used_ == 0)
            return;
        if (device_.write(buffer_.get(), qint64(used_)) != qint64(used_))
            throw EDatabaseError(QStringLiteral("Cannot write the file: %1").arg(device_.errorString()));
        used_ = 0;
    }

private:
    static constexpr std::size_t FlushAt = 64 * 1024;
    QIODevice& device_;
    std::size_t capacity_ = FlushAt + 4096;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

// Writes `v` with at least `width` digits, zeros in front.
char* putNumber(char* p, quint64 v, int width = 1)
{
    char digits[20];
    int n = 0;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    while (n < width)
        digits[n++] = '0';
    while (n)
        *p++ = digits[--n];
    return p;
}

// The date of a day count since 1858-11-17 in the proleptic Gregorian calendar, as QDate reckons.
void civilFromDays(qint64 days, qint64* year, int* month, int* day)
{
    const qint64 z = days - 40587 + 719468;  // days since 0000-03-01 (1970-01-01 is day 40587)
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    *day = int(doy - (153 * mp + 2) / 5 + 1);
    *month = int(mp < 10 ? mp + 3 : mp - 9);
    *year = yoe + era * 400 + (*month <= 2 ? 1 : 0);
}

// "yyyy-MM-dd"; false (nothing written) for a year QDate would not write in four digits.
bool putDate(char*& p, qint32 days)
{
    qint64 year = 0;
    int month = 0, day = 0;
    civilFromDays(days, &year, &month, &day);
    if (year < 1 || year > 9999)
        return false;
    p = putNumber(p, quint64(year), 4);
    *p++ = '-';
    p = putNumber(p, quint64(month), 2);
    *p++ = '-';
    p = putNumber(p, quint64(day), 2);
    return true;
}

// As formatTimeUnits() writes it: "HH:mm:ss", ".zzz" when there are milliseconds, ".zzzz" when
// the last digit is not zero.
char* putTime(char* p, quint32 units)
{
    const quint32 seconds = units / 10000, fraction = units % 10000;
    p = putNumber(p, seconds / 3600, 2);
    *p++ = ':';
    p = putNumber(p, seconds / 60 % 60, 2);
    *p++ = ':';
    p = putNumber(p, seconds % 60, 2);
    if (fraction % 10) {
        *p++ = '.';
        p = putNumber(p, fraction, 4);
    } else if (fraction) {
        *p++ = '.';
        p = putNumber(p, fraction / 10, 3);
    }
    return p;
}

bool isAscii(const unsigned char* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] >= 0x80)
            return false;
    return true;
}

// Whether `p` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF),
// which a QString takes and gives back byte for byte. A leading byte order mark is left to the
// fields' way.
bool isCleanUtf8(const unsigned char* p, int n)
{
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return false;
    int i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (i + more >= n)
            return false;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return false;
        for (int k = 2; k <= more; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        i += more + 1;
    }
    return true;
}

// One column as the export writes it.
class ColumnText {
public:
    ColumnText(TDataSet& dataSet, TField* field) : dataSet_(dataSet), field_(field), column_(field->column())
    {
        const ColumnStorage& storage = dataSet.rowLayout().column(column_);
        storage_ = storage.storage;
        storageScale_ = storage.scale;
        maxBytes_ = storage.maxBytes;
        encoding_ = storage.encoding;
        way_ = chooseWay(field->kind(), storage);
    }

    // Writes the value of display row `row`, packed as `packed` (null: the pending row).
    void write(Output& out, int row, const char* packed) const
    {
        const RowFormat& layout = dataSet_.rowLayout();
        if (!packed || way_ == Way::Field) {
            writeByField(out, row);
            return;
        }
        if (layout.isNull(packed, column_))
            return;  // an empty field
        const char* p = layout.columnData(packed, column_);
        switch (way_) {
        case Way::Integer: {
            const qint64 v = storage_ == Storage::Int16 ? readAs<qint16>(p)
                           : storage_ == Storage::Int32 ? readAs<qint32>(p)
                                                        : readAs<qint64>(p);
            char* at = out.room(24);
            out.commit(std::to_chars(at, at + 24, v).ptr);
            return;
        }
        case Way::Decimal: {
            const qint64 v = storage_ == Storage::Int16 ? readAs<qint16>(p)
                           : storage_ == Storage::Int32 ? readAs<qint32>(p)
                                                        : readAs<qint64>(p);
            writeDecimal(out, v);
            return;
        }
        case Way::Float: {
            char* at = out.room(32);
            const std::to_chars_result r = storage_ == Storage::Float32
                ? std::to_chars(at, at + 32, readAs<float>(p), std::chars_format::general)
                : std::to_chars(at, at + 32, readAs<double>(p), std::chars_format::general);
            out.commit(r.ptr);
            return;
        }
        case Way::Date: {
            char* at = out.room(16);
            if (!putDate(at, readAs<qint32>(p)))
                return writeByField(out, row);
            out.commit(at);
            return;
        }
        case Way::Time: {
            char* at = out.room(32);
            out.commit(putTime(at, readAs<quint32>(p)));
            return;
        }
        case Way::Timestamp: {
            char* at = out.room(48);
            if (!putDate(at, readAs<qint32>(p)))
                return writeByField(out, row);
            *at++ = ' ';
            out.commit(putTime(at, readAs<quint32>(p + 4)));
            return;
        }
        case Way::Boolean:
            if (*p)
                out.put("True", 4);
            else
                out.put("False", 5);
            return;
        case Way::Text: {
            int n = 0;
            if (storage_ == Storage::VarText) {
                n = readAs<quint16>(p);
                p += 2;
            } else {
                n = maxBytes_;
                if (encoding_ != TextEncoding::Hex)
                    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
                        --n;
            }
            if (!writeText(out, p, n))
                writeByField(out, row);
            return;
        }
        case Way::Field:
            break;
        }
    }

private:
    enum class Way { Field, Integer, Decimal, Float, Date, Time, Timestamp, Boolean, Text };

    static bool isInteger(Storage s) { return s == Storage::Int16 || s == Storage::Int32 || s == Storage::Int64; }

    Way chooseWay(FieldKind kind, const ColumnStorage& storage) const
    {
        switch (kind) {
        case FieldKind::Integer:
        case FieldKind::LargeInt:
            return isInteger(storage.storage) && storage.scale == 0 ? Way::Integer : Way::Field;
        case FieldKind::Decimal: return isInteger(storage.storage) ? Way::Decimal : Way::Field;
        case FieldKind::Float:
            return storage.storage == Storage::Float32 || storage.storage == Storage::Float64 ? Way::Float : Way::Field;
        case FieldKind::Date: return storage.storage == Storage::Date ? Way::Date : Way::Field;
        case FieldKind::Time: return storage.storage == Storage::Time ? Way::Time : Way::Field;
        case FieldKind::DateTime: return storage.storage == Storage::Timestamp ? Way::Timestamp : Way::Field;
        case FieldKind::Boolean: return storage.storage == Storage::Boolean ? Way::Boolean : Way::Field;
        case FieldKind::String:
        case FieldKind::FixedChar:
            if (storage.storage != Storage::VarText && storage.storage != Storage::FixedText)
                return Way::Field;
            // Text of the code page goes straight only where the page reads ASCII as ASCII.
            if (storage.encoding == TextEncoding::AnsiCodePage && !asciiIsAscii(CodePage::ansi()))
                return Way::Field;
            return Way::Text;
        default: return Way::Field;
        }
    }

    static bool asciiIsAscii(const CodePage& page)
    {
        char bytes[128];
        for (int i = 0; i < 128; ++i)
            bytes[i] = char(i);
        return page.decode(bytes, 128) == QString::fromLatin1(bytes, 128);
    }

    // The exact decimal: the stored integer with the column's scale, shown at the field's scale.
    void writeDecimal(Output& out, qint64 v) const
    {
        const bool negative = v < 0;
        const quint64 magnitude = negative ? quint64(0) - quint64(v) : quint64(v);
        char digits[64];
        char* end = putNumber(digits, magnitude);
        int count = int(end - digits);
        int valueScale = storageScale_;
        for (const int scale = field_->def().scale; valueScale < scale && count < 40; ++valueScale)
            digits[count++] = '0';
        char* at = out.room(std::size_t(count + valueScale + 4));
        if (negative)
            *at++ = '-';
        const int whole = count - valueScale;
        if (whole <= 0) {
            *at++ = '0';
        } else {
            std::memcpy(at, digits, std::size_t(whole));
            at += whole;
        }
        if (valueScale > 0) {
            *at++ = '.';
            for (int k = whole; k < 0; ++k)
                *at++ = '0';
            const int from = std::max(whole, 0);
            std::memcpy(at, digits + from, std::size_t(count - from));
            at += count - from;
        }
        out.commit(at);
    }

    // Text bytes that read as ASCII or clean UTF-8 (Latin-1: every byte, two bytes in UTF-8 above
    // 0x7F; hex: the digits), quoted as appendRecord() quotes; false when they need the field.
    bool writeText(Output& out, const char* data, int n) const
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(data);
        if (encoding_ == TextEncoding::Hex) {
            if (n == 0) {
                out.put("\"\"", 2);
                return true;
            }
            static const char digits[] = "0123456789ABCDEF";
            char* at = out.room(std::size_t(n) * 2);
            for (int i = 0; i < n; ++i) {
                *at++ = digits[bytes[i] >> 4];
                *at++ = digits[bytes[i] & 15];
            }
            out.commit(at);
            return true;
        }
        const bool ascii = isAscii(bytes, n);
        if (!ascii && (encoding_ == TextEncoding::AnsiCodePage || (encoding_ == TextEncoding::Utf8 && !isCleanUtf8(bytes, n))))
            return false;
        bool quote = n == 0;
        for (int i = 0; i < n && !quote; ++i)
            quote = bytes[i] == ',' || bytes[i] == '"' || bytes[i] == '\n' || bytes[i] == '\r';
        const bool widen = !ascii && encoding_ == TextEncoding::Latin1;
        if (!quote && !widen) {
            out.put(data, std::size_t(n));
            return true;
        }
        char* at = out.room(std::size_t(n) * 2 + 2);
        if (quote)
            *at++ = '"';
        for (int i = 0; i < n; ++i) {
            const unsigned char c = bytes[i];
            if (c == '"')
                *at++ = '"';
            if (widen && c >= 0x80) {
                *at++ = char(0xC0 | (c >> 6));
                *at++ = char(0x80 | (c & 0x3F));
            } else {
                *at++ = char(c);
            }
        }
        if (quote)
            *at++ = '"';
        out.commit(at);
        return true;
    }

    // The fields' way: the edit text of the value, quoted as appendRecord() quotes.
    void writeByField(Output& out, int row) const
    {
        const QVariant value = dataSet_.rowValue(row, field_->index());
        if (!value.isValid())
            return;
        QString record;
        appendRecord(record, {TextCell{field_->format(value, true), false}}, TextDelimiter::Comma);
        record.chop(2);  // the line end
        out.put(record);
    }

    TDataSet& dataSet_;
    TField* field_;
    int column_;
    Storage storage_ = Storage::VarText;
    int storageScale_ = 0;
    int maxBytes_ = 0;
    TextEncoding encoding_ = TextEncoding::Utf8;
    Way way_ = Way::Field;
};

} // namespace

CsvExportResult writeCsv(TDataSet& dataSet, const std::vector<TField*>& fields, QIODevice& out,
                         const std::function<bool(qint64)>& progress)
{
    CsvExportResult result;
    Output output(out);
    std::vector<TextCell> header(fields.size());
    std::vector<ColumnText> columns;
    columns.reserve(fields.size());
    for (size_t c = 0; c < fields.size(); ++c) {
        header[c] = TextCell{fields[c]->displayLabel(), false};
        columns.emplace_back(dataSet, fields[c]);
    }
    QString headerText;
    appendRecord(headerText, header, TextDelimiter::Comma);
    output.put(headerText);
    // Rows are fetched a block at a time, each written as it comes.
    constexpr int fetchBlock = 1000;
    for (int row = 0;; ++row) {
        if (row >= dataSet.displayRowCount() && !dataSet.ensureRows(row + fetchBlock))
            break;
        if (row >= dataSet.displayRowCount())
            break;
        const char* packed = dataSet.cachedRow(row);
        for (size_t c = 0; c < columns.size(); ++c) {
            if (c > 0)
                output.put(',');
            columns[c].write(output, row, packed);
        }
        output.put("\r\n", 2);
        ++result.rows;
        output.flushIfFull();
        if (progress && !progress(result.rows)) {
            result.stopped = true;
            break;
        }
    }
    output.flush();
    return result;
}
