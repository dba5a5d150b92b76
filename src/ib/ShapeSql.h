#pragma once
// The SQL of a shaped select (RowShape.h): the filter's WHERE, the ORDER BY of a sort with the
// key after it (rows with equal values keep one order), and the conditions a find sends: "after
// the last row fetched, in this order" and "some column holds this text". Every value is a "?"
// marker with its source written beside it; nothing the user typed enters the text.
//
// CONTAINING is Firebird's case-insensitive, literal substring test: a quote, "%" or "_" in the
// text is looked for as itself. Values that are not text are looked at as text by a cast.

#include "db/Field.h"
#include "db/RowShape.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace shapesql {

// A column as the select's field definitions give it, its name quoted for the dialect.
struct Column {
    QString sql;  // quoted name
    FieldKind kind = FieldKind::String;
    int size = 0;  // text: characters
};

// What a "?" marker binds.
struct Param {
    enum class Source { Value, RowColumn, RowKey } source = Source::Value;
    QVariant value;  // Value
    int column = -1; // RowColumn: the column's place in the packed row
};

struct Sql {
    QString text;
    std::vector<Param> params;
    void append(const Sql& other)
    {
        text += other.text;
        params.insert(params.end(), other.params.begin(), other.params.end());
    }
};

// One term of the select's order: a column (its place, or -1 for the database key) and its
// direction. The first may hold NULL, which Firebird puts first ascending and last descending.
struct OrderTerm {
    QString sql;
    int column = -1;
    bool descending = false;
    bool nullable = false;
};

// The order of a shape: the sort column, then the key (`keyColumns`: the primary key's columns, by
// place; empty: the database key) in the same direction. Without a sort: the primary key
// (`defaultOrder`), else none.
std::vector<OrderTerm> orderOf(const RowShape& shape, const std::vector<Column>& columns,
                               const std::vector<int>& keyColumns, bool defaultOrder);
// " order by a desc, b" (empty when no terms).
QString orderBy(const std::vector<OrderTerm>& terms);
// The filter's conditions joined by "and", each in parentheses; empty text when none.
Sql where(const RowShape& shape, const std::vector<Column>& columns);
// The rows after the row whose sort value is null (`lastNull`) or not, in the order of `terms`;
// its values come from the packed row.
Sql after(const std::vector<OrderTerm>& terms, bool lastNull);
// Some column (or `request.column`) holds the text: CONTAINING each, joined by "or"; "1 = 0" when
// no column can hold it.
Sql matches(const FindRequest& request, const std::vector<Column>& columns);

}  // namespace shapesql
