#pragma once
// Writes the rows of an open data set to a device as CSV (RFC 4180, UTF-8): a header of the
// fields' titles, then every row, the rows still on the server fetched as the writing reaches
// them (into the data set's row cache, as a move to the last row would fetch them, so no row is
// fetched twice) and each row written as it comes, never the whole file held in memory. Values are
// the fields' edit texts: decimals exactly as stored, dates and times in ISO form.

#include <QtGlobal>
#include <functional>
#include <vector>

class QIODevice;
class TDataSet;
class TField;

struct CsvExportResult {
    qint64 rows = 0;       // data rows written
    bool stopped = false;  // the progress callback asked to stop
};

// `fields` are the columns, in order (fields of `dataSet`). `progress` is called between rows with
// the rows written so far and returns false to stop. A pending row must be settled first: the rows
// are written as the data set holds them. Throws EDatabaseError when the device refuses the bytes
// (naming its error) and whatever a fetch throws.
CsvExportResult writeCsv(TDataSet& dataSet, const std::vector<TField*>& fields, QIODevice& out,
                         const std::function<bool(qint64)>& progress);
