// Rows as CSV and tab-separated text: quoting, NULL against empty text, and reading back what a
// spreadsheet or this system puts on the clipboard. The CSV export of a data set: every row, those
// not yet fetched included and none fetched twice, values exact, and a device that refuses bytes.
#include "db/CsvExport.h"
#include "db/DelimitedText.h"
#include "support/MemoryDataSet.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {
TextCell text(const char* s)
{
    return TextCell{QString::fromUtf8(s), false};
}
const TextCell null{QString(), true};
} // namespace

TEST(DelimitedText, RecordsQuoteWhatWouldBreakThem)
{
    struct Case {
        std::vector<TextCell> cells;
        const char* csv;
        const char* tsv;
    };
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
        QString csv, tsv;
        appendRecord(csv, c.cells, TextDelimiter::Comma);
        appendRecord(tsv, c.cells, TextDelimiter::Tab);
        EXPECT_EQ(csv, QString::fromUtf8(c.csv));
        EXPECT_EQ(tsv, QString::fromUtf8(c.tsv));
        // What this system copies, it reads back as it was, NULL and empty text apart.
        const auto back = parseTabSeparated(tsv);
        ASSERT_EQ(back.size(), 1u) << c.tsv;
        EXPECT_EQ(back[0], c.cells) << c.tsv;
    }
}

TEST(DelimitedText, ReadsWhatSpreadsheetsPutOnTheClipboard)
{
    struct Case {
        const char* what;
        const char* input;
        std::vector<std::vector<TextCell>> rows;
    };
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
    for (const Case& c : cases)
        EXPECT_EQ(parseTabSeparated(QString::fromUtf8(c.input)), c.rows) << c.what;
}

TEST(CsvExport, WritesEveryRowOnceWithExactValues)
{
    MemoryDataSet ds;
    ds.fillSample(2500);
    ds.addRow({2501, QVariant(), QVariant::fromValue(Decimal{-1, 4}), QVariant()});
    ds.addRow({2502, QStringLiteral(""), QVariant::fromValue(Decimal{123456789012345678LL, 4}), QVariant()});
    ds.open();
    ds.ensureRows(10);  // some rows fetched before, as the grid shows them
    ASSERT_EQ(ds.fetches, 10);
    std::vector<TField*> fields{ds.field(0), ds.field(1), ds.field(2), ds.field(3)};
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    qint64 calls = 0;
    const CsvExportResult result = writeCsv(ds, fields, out, [&](qint64 done) {
        EXPECT_EQ(done, ++calls);
        return true;
    });
    EXPECT_EQ(result.rows, 2502);
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(ds.fetches, 2502) << "every row fetched, none twice";
    const QList<QByteArray> lines = out.data().split('\n');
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
    const CsvExportResult stopped = writeCsv(ds, fields, out, [](qint64 done) { return done < 7; });
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.rows, 7);

    QBuffer closed;  // not open: every write fails
    QString message;
    try {
        writeCsv(ds, fields, closed, {});
    } catch (const EDatabaseError& e) {
        message = e.message();
    }
    EXPECT_TRUE(message.startsWith(QLatin1String("Cannot write the file"))) << message.toStdString();
}
