#pragma once
// What a data set's select is narrowed and ordered by beyond the table itself: one sort column
// and the filter conditions the user set on columns, and what a find looks for. Columns are
// named by TField::column() (the place in the field definitions given at opening), which moving
// a field in the field list does not change. Values are never part of SQL text: a database data
// set binds them as parameters.

#include <QString>
#include <QVariant>
#include <vector>

enum class FilterOp {
    Contains,  // the value's text holds the text, without regard to case, literally
    Equals,
    Less,
    Greater,
    Empty,     // NULL, or text of no characters
    Null,
};

struct FilterCondition {
    int column = -1;
    FilterOp op = FilterOp::Contains;
    bool negated = false;  // "not": also true for a NULL the condition cannot decide
    // Contains: the text (QString). Equals, Less, Greater: a value of the field's kind (as its
    // parse() gives). Empty, Null: unused.
    QVariant value;
    bool operator==(const FilterCondition&) const = default;
};

struct RowShape {
    int sortColumn = -1;  // -1: the table's own order
    bool descending = false;
    // Every condition must hold (at most one per column, as the grid sets them).
    std::vector<FilterCondition> filter;

    bool sorted() const { return sortColumn >= 0; }
    bool filtered() const { return !filter.empty(); }
    bool operator==(const RowShape&) const = default;
};

// A find: the text to look for (without regard to case, literally) in one column or in each.
struct FindRequest {
    QString text;
    int column = -1;  // TField::column(); -1: every column
    bool backward = false;
};

enum class FindResult { Found, NotFound, Stopped };
