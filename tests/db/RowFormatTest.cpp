// The packed row cache: every storage survives a round trip, nulls included, and a cached row
// costs close to its raw size.
#include "db/Row.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <time.h>

namespace {

std::vector<ColumnStorage> everyStorage()
{
    return {{Storage::Int16, 0},   {Storage::Int32, 0},  {Storage::Int64, 0},     {Storage::Float32, 0},
            {Storage::Float64, 0}, {Storage::Date, 0},   {Storage::Time, 0},      {Storage::Timestamp, 0},
            {Storage::FixedText, 6}, {Storage::VarText, 30}, {Storage::BlobId, 0}, {Storage::Boolean, 0},
            {Storage::Int64, 0, TextEncoding::Utf8, 4}};
}

const QByteArray Key("\x81\x02\x03\x04\x05\x06\x07\x08", 8);

}  // namespace

TEST(RowFormat, RoundTripsEveryStorage)
{
    const RowFormat format(everyStorage(), 8);
    const std::vector<QVariant> values{
        QVariant(-32768),
        QVariant(2147483647),
        QVariant(qlonglong(-9223372036854775807LL - 1)),
        QVariant(1.5f),
        QVariant(-2.25e300),
        QVariant(QDate(1, 1, 1)),
        QVariant::fromValue(TimeValue{863999999}),  // 23:59:59.9999
        QVariant::fromValue(TimestampValue{2973483, 452167891}),
        QVariant(QStringLiteral("ab")),
        QVariant(QStringLiteral("Čaša čaja, 30 znakova")),
        QVariant(QByteArray("\x00\x01\x02\x03\x04\x05\x06\xff", 8)),
        QVariant(true),
        QVariant::fromValue(Decimal{-999999999999999999LL, 4}),
    };
    const QByteArray row = format.encode(values, Key);
    EXPECT_EQ(format.rowSize(row.constData()), row.size());
    EXPECT_EQ(format.key(row.constData()), Key);
    const std::vector<QVariant> back = format.decode(row.constData());
    ASSERT_EQ(back.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_FALSE(format.isNull(row.constData(), int(i))) << i;
        EXPECT_EQ(back[i], values[i]) << "column " << i << ": " << back[i].toString().toStdString();
    }
    // Fixed text comes back without its padding; its raw bytes keep it.
    EXPECT_EQ(format.rawValue(row.constData(), 8), QByteArray("ab    "));
    EXPECT_EQ(format.rawValue(row.constData(), 9), QStringLiteral("Čaša čaja, 30 znakova").toUtf8());
}

// A stored timestamp is a wall-clock value: the machine's time zone plays no part, so one in the
// hour that a clock change skips there comes back as a valid value with the same date and time.
TEST(RowFormat, TimestampIgnoresTheLocalTimeZone)
{
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const RowFormat format({{Storage::Timestamp, 0}}, 8);
    const QDate day(2021, 3, 28);  // clocks went from 02:00 to 03:00 there
    const QByteArray row = format.encode({QVariant(QDateTime(day, QTime(2, 30), Qt::UTC))}, Key);
    const QDateTime back = format.value(row.constData(), 0).toDateTime();
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
    EXPECT_TRUE(back.isValid());
    EXPECT_EQ(back.date(), day);
    EXPECT_EQ(back.time(), QTime(2, 30));
}

// Text reads by its column's encoding and goes back to the very same bytes.
TEST(RowFormat, TextEncodingsKeepTheBytes)
{
    struct Case {
        const char* what;
        ColumnStorage column;
        QByteArray raw;   // as the server sends it (fixed text: padded)
        QString text;     // as a field shows it
    };
    const std::vector<Case> cases = {
        {"UTF-8", {Storage::VarText, 60, TextEncoding::Utf8}, "\xC4\x8C" "asa", QString::fromUtf8("Časa")},
        {"byte for byte", {Storage::VarText, 15, TextEncoding::Latin1}, "\xC8" "asa\xE9", QString::fromLatin1("\xC8" "asa\xE9")},
        {"fixed byte for byte", {Storage::FixedText, 5, TextEncoding::Latin1}, "\xC8" "a   ", QString::fromLatin1("\xC8" "a")},
        {"code page (UTF-8) keeps a stray byte", {Storage::FixedText, 4, TextEncoding::AnsiCodePage}, "\xC5\xBD\x9A ",
         QString::fromUtf8("Ž") + QChar(0xDC9A)},
        {"binary keeps zero bytes", {Storage::FixedText, 4, TextEncoding::Hex}, QByteArray("\x00\xFF\x00\x00", 4), "00FF0000"},
        {"binary varying", {Storage::VarText, 4, TextEncoding::Hex}, QByteArray("\x00\x20", 2), "0020"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RowFormat format({c.column}, 8);
        RowFormat::Writer w(format);
        w.putText(c.raw.constData(), int(c.raw.size()));
        w.putKey(Key);
        EXPECT_EQ(format.value(w.row().constData(), 0).toString(), c.text);
        const QByteArray encoded = format.encode({QVariant(c.text)}, Key);
        EXPECT_EQ(format.rawValue(encoded.constData(), 0), c.raw);
    }
}

TEST(RowFormat, NullsInEveryStorageAndColumnsAfterThem)
{
    std::vector<ColumnStorage> columns = everyStorage();
    columns.back().scale = 0;  // the last column read as the plain integer it stores
    const RowFormat format(columns, 8);
    // Alternate nulls and values so that columns after a null variable text are read at the right place.
    std::vector<QVariant> values(size_t(format.columnCount()));
    values[1] = 7;
    values[10] = QByteArray(8, 'x');
    values[12] = QVariant::fromValue(Decimal{1, 4});
    const QByteArray row = format.encode(values, QByteArray(8, '\0'));
    const std::vector<QVariant> back = format.decode(row.constData());
    for (int i = 0; i < format.columnCount(); ++i) {
        EXPECT_EQ(format.isNull(row.constData(), i), !values[size_t(i)].isValid()) << i;
        EXPECT_EQ(format.rawValue(row.constData(), i).isEmpty(), !values[size_t(i)].isValid()) << i;
    }
    EXPECT_EQ(back[1], QVariant(7));
    EXPECT_EQ(back[10], QVariant(QByteArray(8, 'x')));
    EXPECT_EQ(back[12], QVariant(qlonglong(1)));  // without a scale an Int64 is a plain integer
    EXPECT_EQ(format.key(row.constData()), QByteArray(8, '\0'));
}

TEST(RowFormat, WriterIsReusedRowAfterRow)
{
    const RowFormat format({{Storage::VarText, 30}, {Storage::Int32, 0}}, 8);
    RowFormat::Writer w(format);
    RowStore store;
    for (int i = 0; i < 3; ++i) {
        w.reset();
        const QByteArray name = QByteArray("name").repeated(i + 1);
        w.putText(name.constData(), int(name.size()));
        w.putBytes(&i, 4);
        w.putKey(Key);
        store.append(w.row());
    }
    ASSERT_EQ(store.count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(format.value(store.row(i), 0), QVariant(QString::fromLatin1(QByteArray("name").repeated(i + 1))));
        EXPECT_EQ(format.value(store.row(i), 1), QVariant(i));
    }
}

TEST(RowStore, InsertReplaceRemoveKeepOrder)
{
    const RowFormat format({{Storage::Int32, 0}}, 0);
    RowStore store;
    for (int i = 0; i < 5; ++i)
        store.append(format.encode({QVariant(i)}, {}));
    store.insert(2, format.encode({QVariant(100)}, {}));
    store.replace(0, format.encode({QVariant(-1)}, {}));
    store.remove(4);  // the row holding 3
    std::vector<int> seen;
    for (int i = 0; i < store.count(); ++i)
        seen.push_back(format.value(store.row(i), 0).toInt());
    EXPECT_EQ(seen, (std::vector<int>{-1, 1, 100, 2, 4}));
    store.clear();
    EXPECT_EQ(store.count(), 0);
    EXPECT_EQ(store.bytesUsed(), 0u);
}

// A replacing row that fits is written over the old one; a longer one goes elsewhere. Either way
// the rows next to it keep their values.
TEST(RowStore, ReplaceInPlaceOnlyWhenTheRowFits)
{
    const RowFormat format({{Storage::VarText, 20}}, 0);
    RowStore store;
    for (const char* text : {"aaaa", "bbbb", "cccc"})
        store.append(format.encode({QVariant(QString::fromLatin1(text))}, {}));
    const std::size_t bytes = store.bytesUsed();
    auto replace = [&](const char* text) {
        const char* before = store.row(1);
        store.replace(1, format.encode({QVariant(QString::fromLatin1(text))}, {}), format.rowSize(store.row(1)));
        return store.row(1) == before;
    };
    EXPECT_TRUE(replace("xx"));          // shorter: in place
    EXPECT_TRUE(replace("yy"));          // as long as what is there now
    EXPECT_FALSE(replace("zzzzzzzzz"));  // longer: new room
    EXPECT_EQ(store.bytesUsed(), bytes);  // within the same chunk
    std::vector<QString> seen;
    for (int i = 0; i < store.count(); ++i)
        seen.push_back(format.value(store.row(i), 0).toString());
    EXPECT_EQ(seen, (std::vector<QString>{"aaaa", "zzzzzzzzz", "cccc"}));
}

// The benchmark's table (int, varchar(30), varchar(10), numeric(12,4), timestamp + 8-byte key):
// a cached row must stay within 1.3 times the raw compact row of 58 bytes.
TEST(RowStore, BytesPerCachedRowStayNearTheRawRow)
{
    const RowFormat format({{Storage::Int32, 0}, {Storage::VarText, 30}, {Storage::VarText, 10},
                            {Storage::Int64, 0}, {Storage::Timestamp, 0}}, 8);
    RowFormat::Writer w(format);
    RowStore store;
    const int rows = 200000;
    const qint64 rate = 12345678;
    const char stamp[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < rows; ++i) {
        w.reset();
        w.putBytes(&i, 4);
        const QByteArray name = "Country name " + QByteArray::number(i);
        w.putText(name.constData(), int(name.size()));
        w.putText("EUR", 3);
        w.putBytes(&rate, 8);
        w.putBytes(stamp, 8);
        w.putKey(Key);
        store.append(w.row());
    }
    const double perRow = double(store.bytesUsed()) / rows;
    EXPECT_LE(perRow, 1.3 * 58) << perRow;
    EXPECT_EQ(format.value(store.row(rows - 1), 1), QVariant(QStringLiteral("Country name %1").arg(rows - 1)));
}
