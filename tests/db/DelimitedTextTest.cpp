// Rows as CSV and tab-separated text: quoting, NULL against empty text, and reading back what a
// spreadsheet or this system puts on the clipboard. The CSV export of a data set: every row, those
// not yet fetched included and none fetched twice, values exact, and a device that refuses bytes.
// The export writes values from the packed rows itself: byte for byte what the fields' edit texts
// give, for every kind and its edge values.
#include "db/CsvExport.h"
#include "db/DelimitedText.h"
#include "support/EnvSetting.h"
#include "support/MemoryDataSet.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <limits>

namespace {
// Reads the literal as UTF-8 and marks the cell as not NULL. text("") is therefore an empty text,
// which the tests here keep apart from the null cell below.
TextCell text(const char* s)
{
    return TextCell{QString::fromUtf8(s), false};
}
// Qt compares a null QString equal to an empty one, so only the flag tells this cell from
// text("").
const TextCell null{QString(), true};
} // namespace

TEST(DelimitedText, RecordsQuoteWhatWouldBreakThem)
{
    struct Case {
        // One record and its expected text under each delimiter. The expected texts are UTF-8
        // bytes, decoded before they are compared.
        std::vector<TextCell> cells;
        const char* csv;
        const char* tsv;
    };
    // The delimiter decides part of the quoting: "1,5" is quoted only with commas and "x<tab>y"
    // only with tabs, while a quote, a line feed or a carriage return forces quotes in both. A
    // quote inside is doubled, so say "hi" becomes "say ""hi""". A leading space needs no quotes.
    // NULL is written as nothing and empty text as a pair of quotes, so {null, ""} gives ,"" with
    // commas. The CSV record ends in CRLF, the tab-separated one in LF.
    const std::vector<Case> cases = {
        {{text("a"), text("b c")}, "a,b c\r\n", "a\tb c\n"},
        {{null, text("")}, ",\"\"\r\n", "\t\"\"\n"},
        {{text("1,5"), text("x\ty")}, "\"1,5\",x\ty\r\n", "1,5\t\"x\ty\"\n"},
        {{text("say \"hi\""), text("two\nlines"), text("cr\rlf")},
         "\"say \"\"hi\"\"\",\"two\nlines\",\"cr\rlf\"\r\n", "\"say \"\"hi\"\"\"\t\"two\nlines\"\t\"cr\rlf\"\n"},
        {{text("\xE6\x97\xA5\xE6\x9C\xAC"), text(" lead")}, "\xE6\x97\xA5\xE6\x9C\xAC, lead\r\n",
         "\xE6\x97\xA5\xE6\x9C\xAC\t lead\n"},
    };
    for (const Case& c : cases) {
        // appendRecord() adds to the string it is given, so each case needs fresh ones.
        QString csv, tsv;
        appendRecord(csv, c.cells, TextDelimiter::Comma);
        appendRecord(tsv, c.cells, TextDelimiter::Tab);
        EXPECT_EQ(csv, QString::fromUtf8(c.csv));
        EXPECT_EQ(tsv, QString::fromUtf8(c.tsv));
        // What this system copies, it reads back as it was, NULL and empty text apart.
        const auto back = parseTabSeparated(tsv);
        // A line feed inside a quoted cell must not start a second record. The check is an ASSERT
        // because back[0] is read next.
        ASSERT_EQ(back.size(), 1u) << c.tsv;
        EXPECT_EQ(back[0], c.cells) << c.tsv;
    }
}

TEST(DelimitedText, ReadsWhatSpreadsheetsPutOnTheClipboard)
{
    struct Case {
        // The text that names the case in a failure, since the input itself may hold tabs and line
        // ends.
        const char* what;
        const char* input;
        std::vector<std::vector<TextCell>> rows;
    };
    // A quote counts as quoting only when it opens the cell and its partner is followed by a
    // delimiter or a line end. Otherwise the quotes are kept as characters: "a"b stays five
    // characters with its quotes less none, four in all, and 5" disk keeps its inch sign. A cell
    // with nothing in it reads as NULL, not as empty text, which is why the writer spends two
    // quotes on the latter.
    const std::vector<Case> cases = {
        {"one cell, with its line end", "Dollar\n", {{text("Dollar")}}},
        {"CRLF lines, an empty cell, the last line end adds no row", "a\t\tc\r\nd\te\tf\r\n",
         {{text("a"), null, text("c")}, {text("d"), text("e"), text("f")}}},
        {"an empty last cell", "a\t", {{text("a"), null}}},
        {"a quoted cell over two lines", "\"x\ny\"\tz\n", {{text("x\ny"), text("z")}}},
        {"a quote inside a cell stays", "5\" disk\tok\n", {{text("5\" disk"), text("ok")}}},
        {"a quoted part followed by more text is text", "\"a\"b\tc", {{text("\"a\"b"), text("c")}}},
        {"an unclosed quote runs as text to the delimiter", "\"abc\tz", {{text("\"abc"), text("z")}}},
        {"an empty line is one empty cell", "a\n\nb\n", {{text("a")}, {null}, {text("b")}}},
    };
    // The whole result is compared at once, so an extra row or cell fails as surely as a wrong
    // text.
    for (const Case& c : cases)
        EXPECT_EQ(parseTabSeparated(QString::fromUtf8(c.input)), c.rows) << c.what;
}

TEST(CsvExport, WritesEveryRowOnceWithExactValues)
{
    MemoryDataSet ds;
    ds.fillSample(2500);
    // Decimal holds the unscaled integer and its scale: -1 at scale 4 is -0.0001, a value whose
    // sign is lost if the whole part and the decimals are written separately without care.
    ds.addRow({2501, QVariant(), QVariant::fromValue(Decimal{-1, 4}), QVariant()});
    // The value is 12345678901234.5678. Its 18 digits are more than a double can hold exactly, so
    // a detour through double would show in the last digits.
    ds.addRow({2502, QStringLiteral(""), QVariant::fromValue(Decimal{123456789012345678LL, 4}), QVariant()});
    ds.open();
    ds.ensureRows(10);  // some rows fetched before, as the grid shows them
    // The starting count for the check after the export: had the export fetched these ten again,
    // the total would be 2512 instead of 2502.
    ASSERT_EQ(ds.fetches, 10);
    std::vector<TField*> fields{ds.field(0), ds.field(1), ds.field(2), ds.field(3)};
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    qint64 calls = 0;
    // The callback gets the running row count, starting at 1 and rising by one per call. Returning
    // true lets the export go on.
    const CsvExportResult result = writeCsv(ds, fields, out, [&](qint64 done) {
        EXPECT_EQ(done, ++calls);
        return true;
    });
    EXPECT_EQ(result.rows, 2502);
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(ds.fetches, 2502) << "every row fetched, none twice";
    // Splitting at the line feed leaves the carriage return on each piece, hence the \r at the end
    // of the expected lines. No value in these rows holds a line feed, so one piece is one record.
    const QList<QByteArray> lines = out.data().split('\n');
    // One header, 2502 rows and the empty piece after the final line feed make 2504. An ASSERT,
    // because the checks below index up to 2503.
    ASSERT_EQ(lines.size(), 2504);  // header, rows, and nothing after the last CRLF
    EXPECT_EQ(lines[0], "ID,NAME,RATE,UPDATED\r");
    EXPECT_EQ(lines[1], "1,Row 1,1.5000,2024-01-01 00:00:01\r");
    EXPECT_EQ(lines[2501], "2501,,-0.0001,\r") << "NULL is an empty field";
    EXPECT_EQ(lines[2502], "2502,\"\",12345678901234.5678,\r") << "empty text is \"\", decimals exact";
    EXPECT_TRUE(lines[2503].isEmpty());
}

TEST(CsvExport, StopsWhenAskedAndReportsAFullDevice)
{
    MemoryDataSet ds;
    ds.fillSample(50);
    ds.open();
    std::vector<TField*> fields{ds.field(0)};
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // The callback answers true for 1 to 6 and false at 7. The seventh row is already counted when
    // it is asked, so the result says 7, not 6.
    const CsvExportResult stopped = writeCsv(ds, fields, out, [](qint64 done) { return done < 7; });
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.rows, 7);

    QBuffer closed;  // not open: every write fails
    // Stays empty if nothing is thrown, and then the check of its start fails; no separate failure
    // call is needed in the try block.
    QString message;
    try {
        // The empty braces pass no callback, which the export has to accept.
        writeCsv(ds, fields, closed, {});
    } catch (const EDatabaseError& e) {
        message = e.message();
    }
    EXPECT_TRUE(message.startsWith(QLatin1String("Cannot write the file"))) << message.toStdString();
}

namespace {

// The rows as the fields show them for editing, each record through appendRecord(): the text the
// export must write.
QByteArray byFieldTexts(TDataSet& ds, const std::vector<TField*>& fields)
{
    QString text;
    std::vector<TextCell> cells;
    // The header goes through the same quoting as the data. This loop also gives the vector one
    // cell per field, which the assignments to cells[c] below depend on.
    for (TField* f : fields)
        cells.push_back(TextCell{f->displayLabel(), false});
    appendRecord(text, cells, TextDelimiter::Comma);
    for (int row = 0; row < ds.displayRowCount(); ++row) {
        for (size_t c = 0; c < fields.size(); ++c) {
            // The field's own index picks the column while c is the place in the output. The two
            // differ when the fields are passed in another order than the data set's.
            const QVariant v = ds.rowValue(row, fields[c]->index());
            // An invalid QVariant is NULL. A valid empty text keeps its false flag and so comes
            // out as two quotes.
            cells[c] = TextCell{v.isValid() ? fields[c]->format(v, true) : QString(), !v.isValid()};
        }
        appendRecord(text, cells, TextDelimiter::Comma);
    }
    return text.toUtf8();
}

// The byte limit is passed twice, within the storage and again just before the scale. Storage
// given without a limit keeps its default.
FieldDef columnDef(const char* name, FieldKind kind, ColumnStorage storage, int scale = 0)
{
    FieldDef d{QString::fromLatin1(name), kind, storage, storage.maxBytes, scale};
    return d;
}

} // namespace

TEST(CsvExport, WritesEveryKindAsItsFieldShowsIt)
{
    using Lim64 = std::numeric_limits<qint64>;
    // The UTF-8 byte order mark followed by x. Decoders may drop the mark at the start of a text,
    // so the export has to treat it as the edit text does; a case with the mark at the end stands
    // beside it. The letter x is no hex digit, so it ends the last escape.
    const QByteArray bom = "\xEF\xBB\xBFx";
    // Each column with its cases; a row takes the n-th case of every column (NULL past its end).
    struct Column {
        FieldDef def;
        std::vector<QVariant> values;
    };
    // Takes the unscaled value: dec(-5, 2) is -0.05.
    auto dec = [](qint64 v, int scale) { return QVariant::fromValue(Decimal{v, scale}); };
    // The time of day counts ten-thousandths of a second from midnight, so 10 is one millisecond
    // and 863999999 the last unit of a day.
    auto ts = [](int y, int m, int d, quint32 units) {
        return QVariant::fromValue(TimestampValue{dateToStorage(QDate(y, m, d)), units});
    };
    // Numbers sit at the ends of their storage: -32768 at scale 2 is -327.68. Dates include a year
    // before 1 and one of five digits. The time 3600000000 is 100 hours, past the end of a day.
    // The text column holds malformed UTF-8: bytes that never occur, an overlong zero, an encoded
    // surrogate, a sequence cut short and a code point above U+10FFFF. Byte arrays with a zero
    // inside are given their length, as the literal would otherwise end there.
    const std::vector<Column> columns = {
        {columnDef("I16", FieldKind::Integer, {Storage::Int16}), {-32768, 0, 32767}},
        {columnDef("I32", FieldKind::Integer, {Storage::Int32}), {std::numeric_limits<int>::min(), 7}},
        {columnDef("I64", FieldKind::LargeInt, {Storage::Int64}), {qlonglong(Lim64::min()), qlonglong(Lim64::max())}},
        {columnDef("N4_2", FieldKind::Decimal, {Storage::Int16}, 2), {dec(-5, 2), dec(-32768, 2), dec(32767, 2), dec(0, 2), dec(100, 2)}},
        {columnDef("N9_0", FieldKind::Decimal, {Storage::Int32}, 0), {-7, 0, 2147483647}},
        {columnDef("N18_4", FieldKind::Decimal, {Storage::Int64}, 4), {dec(Lim64::min(), 4), dec(Lim64::max(), 4), dec(1, 4), dec(-10000, 4)}},
        {columnDef("N18_18", FieldKind::Decimal, {Storage::Int64}, 18), {dec(5, 18), dec(-Lim64::max(), 18)}},
        {columnDef("F32", FieldKind::Float, {Storage::Float32}), {0.1f, -1.17549435e-38f, 3.0f, std::numeric_limits<float>::infinity()}},
        {columnDef("F64", FieldKind::Float, {Storage::Float64}), {0.1, -0.0, 1e300, 123456789.0}},
        {columnDef("D", FieldKind::Date, {Storage::Date}),
         {QDate(1, 1, 1), QDate(1858, 11, 17), QDate(1900, 2, 28), QDate(2000, 2, 29), QDate(9999, 12, 31),
          QDate(10000, 1, 1), QDate(-44, 3, 15)}},
        {columnDef("T", FieldKind::Time, {Storage::Time}),
         {QVariant::fromValue(TimeValue{0}), QVariant::fromValue(TimeValue{863999999}), QVariant::fromValue(TimeValue{432005000}),
          QVariant::fromValue(TimeValue{1}), QVariant::fromValue(TimeValue{3600000000u})}},
        {columnDef("TS", FieldKind::DateTime, {Storage::Timestamp}),
         {ts(2024, 1, 1, 10), ts(1, 1, 1, 0), ts(9999, 12, 31, 863999999), ts(1600, 2, 29, 123450)}},
        {columnDef("B", FieldKind::Boolean, {Storage::Boolean}), {true, false}},
        {columnDef("V", FieldKind::String, {Storage::VarText, 40}),
         {QString(""), QString("plain"), QString("a,b"), QString("say \"hi\""), QString("two\nlines"), QString("cr\r"),
          QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"), QByteArray("\xFF\xFE,"), QByteArray("\xC0\x80"),
          QByteArray("\xED\xA0\x80"), bom, QByteArray("\xE6\x97"), QByteArray("\xF4\x90\x80\x80"),
          QByteArray("a\0b", 3), QString(" lead "), QByteArray("\xEF\xBF\xBE\xEF\xBF\xBF"), QByteArray("x\xEF\xBB\xBF")}},
        {columnDef("C", FieldKind::FixedChar, {Storage::FixedText, 6}),
         {QString("ab"), QString(""), QByteArray("x\0\0\0\0\0", 6), QString("\"q\""), QByteArray("\xE6\x97\xA5 ")}},
        {columnDef("L1", FieldKind::String, {Storage::VarText, 10, TextEncoding::Latin1}),
         {QByteArray("\xE9t\xE9"), QByteArray("\x80,x"), QByteArray("ok")}},
        {columnDef("NONE", FieldKind::String, {Storage::VarText, 10, TextEncoding::AnsiCodePage}),
         {QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2"), QByteArray("ascii,\""), QByteArray("\x98\xFF"), QByteArray("\xC3\xA9")}},
        {columnDef("OCT", FieldKind::FixedChar, {Storage::FixedText, 4, TextEncoding::Hex}), {QByteArray("\0\x01\xAB\0", 4)}},
        {columnDef("VOCT", FieldKind::String, {Storage::VarText, 4, TextEncoding::Hex}), {QByteArray(""), QByteArray("\x7F\xFF")}},
        {columnDef("MEMO", FieldKind::Memo, {Storage::BlobId}), {QByteArray(8, '\1')}},
    };
    // Becomes the length of the longest list, the 17 cases of column V, so the data set below gets
    // 18 rows.
    size_t rows = 0;
    for (const Column& c : columns)
        rows = std::max(rows, c.values.size());

    for (const char* page : {"", "windows-1251"}) {
        SCOPED_TRACE(page);
        // Declared before the data set, so it is destroyed after it and the setting lasts for the
        // whole pass. The columns with TextEncoding::AnsiCodePage are the ones read by code page.
        const EnvSetting codePage("PROJECT1_CODE_PAGE", page);
        MemoryDataSet ds;
        for (const Column& c : columns)
            ds.defs.push_back(c.def);
        for (size_t r = 0; r <= rows; ++r) {  // the last row all NULL
            std::vector<QVariant> values;
            for (const Column& c : columns)
                values.push_back(r < c.values.size() ? c.values[r] : QVariant());
            ds.addRow(std::move(values));
        }
        ds.open();
        std::vector<TField*> fields;
        for (int i = ds.fieldCount() - 1; i >= 0; --i)  // not in column order
            fields.push_back(ds.field(i));
        // A row being edited is written with its pending values.
        ds.edit();
        // The comma makes the pending text need quotes, and the other pending value is a NULL.
        // Neither is posted before the export, so a writer that looked only at the stored row
        // would give different bytes.
        ds.fieldByName(QStringLiteral("V"))->setValue(QStringLiteral("pending, edited"));
        ds.fieldByName(QStringLiteral("N18_4"))->setValue(QVariant());
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        EXPECT_EQ(writeCsv(ds, fields, out, {}).rows, qint64(rows + 1));
        // Built after the export from the same data set, with the edit still open, so both sides
        // describe the same state.
        const QByteArray expected = byFieldTexts(ds, fields);
        // A quoted line feed also splits here, so a piece is not always a whole record. Both sides
        // are cut alike, and comparing pieces keeps a failure message short.
        const QList<QByteArray> got = out.data().split('\n'), want = expected.split('\n');
        // Equal counts first, since the loop reads want[i] for each piece of got.
        ASSERT_EQ(got.size(), want.size());
        for (qsizetype i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], want[i]) << "line " << i;
        // The comparison above would also pass if both sides wrote the stored row; this rules that
        // out.
        EXPECT_TRUE(expected.contains("pending, edited")) << "the pending row is the one written";
    }
}
