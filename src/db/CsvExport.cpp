#include "db/CsvExport.h"

#include "db/DataSet.h"
#include "db/DelimitedText.h"

#include <QIODevice>

namespace {

void writeText(QIODevice& out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (out.write(bytes) != bytes.size())
        throw EDatabaseError(QStringLiteral("Cannot write the file: %1").arg(out.errorString()));
}

} // namespace

CsvExportResult writeCsv(TDataSet& dataSet, const std::vector<TField*>& fields, QIODevice& out,
                         const std::function<bool(qint64)>& progress)
{
    CsvExportResult result;
    std::vector<TextCell> cells(fields.size());
    QString record;
    for (size_t c = 0; c < fields.size(); ++c)
        cells[c] = TextCell{fields[c]->displayLabel(), false};
    appendRecord(record, cells, TextDelimiter::Comma);
    // Rows are fetched a block at a time; the text goes to the device in pieces of about this size.
    constexpr int fetchBlock = 1000;
    constexpr qsizetype flushAt = 64 * 1024;
    for (int row = 0;; ++row) {
        if (row >= dataSet.displayRowCount() && !dataSet.ensureRows(row + fetchBlock))
            break;
        if (row >= dataSet.displayRowCount())
            break;
        for (size_t c = 0; c < fields.size(); ++c) {
            const QVariant value = dataSet.rowValue(row, fields[c]->index());
            cells[c].null = !value.isValid();
            cells[c].text = cells[c].null ? QString() : fields[c]->format(value, true);
        }
        appendRecord(record, cells, TextDelimiter::Comma);
        ++result.rows;
        if (record.size() >= flushAt) {
            writeText(out, record);
            record.clear();
        }
        if (progress && !progress(result.rows)) {
            result.stopped = true;
            break;
        }
    }
    writeText(out, record);
    return result;
}
