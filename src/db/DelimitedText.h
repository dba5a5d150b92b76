#pragma once
// Rows of values as delimited text, the forms in which rows leave the grid and come back: CSV
// (RFC 4180: commas, CRLF line ends) for files and for programs that take text/csv, and
// tab-separated text for spreadsheets' clipboards. A value holding the delimiter, a quote or a
// line break is quoted, its quotes doubled. A null is an empty field; an empty text is `""`, so
// the two stay apart where the reader cares (this system's own paste does).

#include <QString>
#include <vector>

// One value as text; `null` for no value (its text is then empty).
struct TextCell {
    QString text;
    bool null = false;
    friend bool operator==(const TextCell&, const TextCell&) = default;
};

enum class TextDelimiter { Comma, Tab };

// Appends one record, its line end included ("\r\n" for commas, "\n" for tabs, as spreadsheets put
// it on the clipboard).
void appendRecord(QString& out, const std::vector<TextCell>& cells, TextDelimiter delimiter);

// Reads tab-separated text into rows of cells: quoted fields may hold tabs, line breaks and doubled
// quotes; line ends may be "\n" or "\r\n"; a last line end adds no row. A field left empty is a
// null, a quoted empty field (`""`) an empty text. A quote that does not open the field is kept as
// text, as spreadsheets keep it.
std::vector<std::vector<TextCell>> parseTabSeparated(const QString& text);
