/*
 * Carries values between a client statement and the program in both directions. Going out, the
 * in-place functions pass on a pointer to cached bytes, while setParam looks at the type inside a
 * QVariant and picks the matching bind call. Coming in, columnValue decodes the raw column bytes
 * of the current row. Both directions choose a text's encoding through textEncoding, so a new
 * character set has to be handled in setText and in columnValue alike. Parameters and columns
 * count from 0, and their descriptions must be there before a call.
 */
#include "ib/RowBinding.h"

#include "platform/CodePage.h"

#include <QDate>
#include <QDateTime>
#include <QStringEncoder>
#include <QTime>

#include <algorithm>
#include <cstring>

namespace rowbinding {

using ibclient::SqlType;

namespace {

// Gives 1 for zero or a negative `n`. The largest power a qint64 holds is 10^18, so `n` must not
// exceed 18.
qint64 pow10(int n)
{
    qint64 r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

// The character set a text parameter is sent in: the one it was described in.
int textCharset(const ibclient::Statement& st, int i)
{
    // A parameter that is not text yields 0, so a string bound to a number or a date is encoded as
    // NONE is, in the ANSI code page.
    const ibclient::Column& p = st.params()[size_t(i)];
    return p.type == SqlType::Text || p.type == SqlType::Varying ? p.subType : 0;
}

void setText(ibclient::Statement& st, int i, QStringView text)
{
    switch (textEncoding(textCharset(st, i))) {
    case TextEncoding::Utf8: {
        // Stateless keeps one text from affecting the next: half a surrogate pair at the end of a
        // text is not held over to the following call.
        thread_local QStringEncoder utf8{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
        thread_local std::vector<char> buffer;
        // requiredSpace is an upper bound and `n` below the length really written. At least one
        // byte is kept so that data() points at something for an empty text too.
        buffer.resize(std::size_t(std::max<qsizetype>(utf8.requiredSpace(text.size()), 1)));
        const qsizetype n = utf8.appendToBuffer(buffer.data(), text) - buffer.data();
        st.setParamText(i, buffer.data(), n);
        return;
    }
    case TextEncoding::AnsiCodePage: {
        QByteArray bytes;
        // A character the code page lacks stops the bind here, so no substitute character reaches
        // the database unnoticed.
        if (!CodePage::ansi().encode(text, &bytes))
            throw EIBClientError(QStringLiteral("The text '%1' has a character that code page %2 cannot hold")
                                     .arg(text.toString(), QString::fromLatin1(CodePage::ansi().name())));
        st.setParamText(i, bytes.constData(), bytes.size());
        return;
    }
    case TextEncoding::Latin1: {
        const QByteArray bytes = text.toLatin1();
        st.setParamText(i, bytes.constData(), bytes.size());
        return;
    }
    case TextEncoding::Hex: {
        // The string spells the bytes in hex: "4A4B" is sent as the two bytes 0x4A and 0x4B. Raw
        // bytes come as a QByteArray instead, which setParam binds without this step.
        const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
        st.setParamText(i, bytes.constData(), bytes.size());
        return;
    }
    }
}

}  // namespace

// The connection's own set no longer matters: the server sends every other set converted to it
// (described as such), and NONE as its stored bytes on any connection.
TextEncoding textEncoding(int charsetId)
{
    // Firebird keeps the collation in the byte above the character set, so it is masked off: 260
    // (0x104) counts as 4 and gives Utf8.
    switch (charsetId & 0xff) {
    case 1: return TextEncoding::Hex;        // OCTETS
    case 3: case 4: return TextEncoding::Utf8;  // UNICODE_FSS, UTF8
    case 0: return TextEncoding::AnsiCodePage;  // NONE: never transliterated, whatever the connection
    default: return TextEncoding::Latin1;
    }
}

void setParamInPlace(ibclient::Statement& st, int i, Storage storage, int scale, const char* data)
{
    // The cache's storage forms are the client library's own: integers and floats natively,
    // a date as days since 1858-11-17, a time in units of 100 microseconds, a timestamp as the
    // two, variable text as a 2-byte length and the bytes.
    switch (storage) {
    case Storage::Int16: st.setParamInPlace(i, SqlType::Short, scale, data, 2); return;
    case Storage::Int32: st.setParamInPlace(i, SqlType::Long, scale, data, 4); return;
    case Storage::Int64: st.setParamInPlace(i, SqlType::Int64, scale, data, 8); return;
    case Storage::Float32: st.setParamInPlace(i, SqlType::Float, 0, data, 4); return;
    case Storage::Float64: st.setParamInPlace(i, SqlType::Double, 0, data, 8); return;
    case Storage::Date: st.setParamInPlace(i, SqlType::Date, 0, data, 4); return;
    case Storage::Time: st.setParamInPlace(i, SqlType::Time, 0, data, 4); return;
    case Storage::Timestamp: st.setParamInPlace(i, SqlType::Timestamp, 0, data, 8); return;
    case Storage::VarText: {
        unsigned short n;
        // Copied out because a pointer into packed data need not be aligned for a short. An empty
        // text (n = 0) still declares a room of 1.
        std::memcpy(&n, data, 2);
        // The room declared; the prefix tells the length.
        st.setParamInPlace(i, SqlType::Varying, 0, data, std::clamp<int>(n, 1, 32765));
        return;
    }
    case Storage::BlobId: st.setParamInPlace(i, SqlType::Blob, 0, data, 8); return;
    case Storage::Boolean: st.setParamInPlace(i, SqlType::Boolean, 0, data, 1); return;
    case Storage::FixedText:
        // Binding fixed text needs a byte length, and this signature has none to pass.
        throw EIBClientError(QStringLiteral("Fixed-length text is bound by value"));
    }
}

void setParamFixedTextInPlace(ibclient::Statement& st, int i, const char* data, int length)
{
    st.setParamInPlace(i, SqlType::Text, 0, data, length);
}

void setParam(ibclient::Statement& st, int i, const QVariant& value)
{
    // In Qt 6 a variant holding a null QString is not itself null, so such a string goes on to
    // setText as empty text and does not become NULL.
    if (!value.isValid() || value.isNull()) {
        st.setParamNull(i);
        return;
    }
    const QMetaType type = value.metaType();
    // The program's own value types are compared first, since their type ids are given out at run
    // time and cannot be case labels in the switch below.
    if (type == QMetaType::fromType<TimeValue>()) {
        st.setParamTime(i, static_cast<const TimeValue*>(value.constData())->units);
        return;
    }
    if (type == QMetaType::fromType<TimestampValue>()) {
        const auto* tv = static_cast<const TimestampValue*>(value.constData());
        st.setParamTimestamp(i, tv->days, tv->units);
        return;
    }
    if (type == QMetaType::fromType<Decimal>()) {
        // Exact decimals go as a scaled 64-bit integer; the server rescales to the column.
        const auto* dec = static_cast<const Decimal*>(value.constData());
        // A value of 12345 with scale 2 stands for 123.45, so no step passes through a double and
        // no digit is rounded.
        st.setParamInt64(i, dec->value, dec->scale);
        return;
    }
    switch (type.id()) {
    case QMetaType::QString:
        setText(st, i, *static_cast<const QString*>(value.constData()));
        return;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        st.setParamInt64(i, value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        st.setParamDouble(i, value.toDouble());
        return;
    case QMetaType::Bool:
        st.setParamBoolean(i, value.toBool());
        return;
    case QMetaType::QDate:
        st.setParamDate(i, dateToStorage(*static_cast<const QDate*>(value.constData())));
        return;
    case QMetaType::QTime:
        st.setParamTime(i, TimeValue::fromQTime(*static_cast<const QTime*>(value.constData())).units);
        return;
    case QMetaType::QDateTime: {
        const TimestampValue tv = TimestampValue::fromQDateTime(*static_cast<const QDateTime*>(value.constData()));
        st.setParamTimestamp(i, tv.days, tv.units);
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray& bytes = *static_cast<const QByteArray*>(value.constData());
        // A blob id and a key are both plain bytes in the variant, so only the parameter's
        // described type can tell them apart.
        if (st.params()[size_t(i)].type == SqlType::Blob)
            st.setParamBlobId(i, bytes);
        else
            st.setParamBytes(i, bytes);
        return;
    }
    default:
        // Types without a case of their own go as their text; an unsigned 64-bit integer does,
        // which spares it a squeeze into the signed range.
        setText(st, i, value.toString());
        return;
    }
}

QVariant columnValue(const ibclient::Statement& st, int i)
{
    if (st.columnNull(i))
        return {};
    const ibclient::Column& c = st.columns()[size_t(i)];
    const char* p = st.columnData(i);
    // The described scale is a power of ten: n = 12345 with scale -2 becomes Decimal{12345, 2},
    // and n = 5 with scale 3 becomes 5000. Scale 0 multiplies by 1 and leaves a plain 64-bit
    // integer, whatever the column's width.
    auto scaled = [&](qint64 n) -> QVariant {
        if (c.scale < 0)
            return QVariant::fromValue(Decimal{n, -c.scale});
        return n * pow10(c.scale);
    };
    auto text = [&](const char* data, int length) -> QVariant {
        switch (textEncoding(c.subType)) {
        // OCTETS come back as the raw bytes, not as hex digits, so setParam can bind them again
        // unchanged.
        case TextEncoding::Hex: return QByteArray(data, length);
        case TextEncoding::Utf8: return QString::fromUtf8(data, length);
        case TextEncoding::Latin1: return QString::fromLatin1(data, length);
        case TextEncoding::AnsiCodePage: return CodePage::ansi().decode(data, length);
        }
        return {};
    };
    switch (c.type) {
    // Takes the full declared length, so the blanks that pad a CHAR value stay in the result.
    case SqlType::Text: return text(p, c.length);
    case SqlType::Varying: {
        unsigned short len;
        std::memcpy(&len, p, 2);
        return text(p + 2, len);
    }
    case SqlType::Short: { qint16 n; std::memcpy(&n, p, 2); return scaled(n); }
    case SqlType::Long: { qint32 n; std::memcpy(&n, p, 4); return scaled(n); }
    case SqlType::Int64: { qint64 n; std::memcpy(&n, p, 8); return scaled(n); }
    case SqlType::Float: { float x; std::memcpy(&x, p, 4); return x; }
    case SqlType::Double: { double x; std::memcpy(&x, p, 8); return x; }
    case SqlType::Date: { qint32 n; std::memcpy(&n, p, 4); return dateFromStorage(n); }
    // Kept in units of 100 microseconds because QTime stops at milliseconds: 10005 units are
    // 1.0005 seconds, which a QTime would cut.
    case SqlType::Time: { quint32 n; std::memcpy(&n, p, 4); return QVariant::fromValue(TimeValue{n}); }
    case SqlType::Timestamp: {
        qint32 days;
        quint32 units;
        std::memcpy(&days, p, 4);
        std::memcpy(&units, p + 4, 4);
        return QVariant::fromValue(TimestampValue{days, units});
    }
    // This is the blob's 8-byte id, not its content; setParam takes it back for a blob parameter.
    case SqlType::Blob: return QByteArray(p, 8);
    case SqlType::Boolean: return *p != 0;
    // A column of an unsupported type gives the same invalid variant as a NULL, so a caller cannot
    // tell the two apart by the result.
    case SqlType::Other: return {};
    }
    return {};
}

}  // namespace rowbinding
