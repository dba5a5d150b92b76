#include "ib/ShapeSql.h"

#include "rtl/Exception.h"

namespace shapesql {

namespace {

bool isText(FieldKind kind)
{
    return kind == FieldKind::String || kind == FieldKind::FixedChar;
}

bool isBlob(FieldKind kind)
{
    return kind == FieldKind::Memo || kind == FieldKind::Blob;
}

// Room enough for any value that is not text shown as text (a timestamp, a decimal of 18 digits).
constexpr int castLength = 64;

Param value(const QVariant& v)
{
    return Param{Param::Source::Value, v, -1};
}

// "c containing ?", or no condition (empty text) when the column cannot hold the text: a text
// longer than the column (the marker takes the column's type, and the server would refuse it).
Sql containing(const Column& c, const QString& text)
{
    if (isBlob(c.kind))
        return {};
    if (isText(c.kind)) {
        if (text.size() > c.size)
            return {};
        return {c.sql + QStringLiteral(" containing ?"), {value(text)}};
    }
    if (text.size() > castLength)
        return {};
    return {QStringLiteral("cast(%1 as varchar(%2)) containing ?").arg(c.sql).arg(castLength), {value(text)}};
}

Sql condition(const Column& c, const FilterCondition& f)
{
    switch (f.op) {
    case FilterOp::Contains: {
        Sql s = containing(c, f.value.toString());
        return s.text.isEmpty() ? Sql{QStringLiteral("1 = 0"), {}} : s;
    }
    case FilterOp::Equals:
    case FilterOp::Less:
    case FilterOp::Greater: {
        if (isBlob(c.kind))
            throw EDatabaseError(QStringLiteral("A blob cannot be compared"));
        if (!f.value.isValid())
            throw EDatabaseError(QStringLiteral("A comparison needs a value"));
        if (isText(c.kind) && f.value.toString().size() > c.size) {
            if (f.op == FilterOp::Equals)
                return {QStringLiteral("1 = 0"), {}};
            throw EDatabaseError(QStringLiteral("The value is longer than the column"));
        }
        const char* op = f.op == FilterOp::Equals ? " = ?" : f.op == FilterOp::Less ? " < ?" : " > ?";
        return {c.sql + QLatin1String(op), {value(f.value)}};
    }
    case FilterOp::Empty:
        if (isText(c.kind))
            return {QStringLiteral("%1 is null or %1 = ''").arg(c.sql), {}};
        if (c.kind == FieldKind::Memo)
            return {QStringLiteral("%1 is null or char_length(%1) = 0").arg(c.sql), {}};
        return {c.sql + QStringLiteral(" is null"), {}};
    case FilterOp::Null:
        return {c.sql + QStringLiteral(" is null"), {}};
    }
    return {};
}

}  // namespace

std::vector<OrderTerm> orderOf(const RowShape& shape, const std::vector<Column>& columns,
                               const std::vector<int>& keyColumns, bool defaultOrder)
{
    std::vector<OrderTerm> terms;
    const bool sorted = shape.sorted() && shape.sortColumn < int(columns.size());
    if (!sorted && !(defaultOrder && !keyColumns.empty()))
        return terms;
    if (sorted)
        terms.push_back({columns[size_t(shape.sortColumn)].sql, shape.sortColumn, shape.descending, true});
    // The key goes the sort's way: an index on the column and the key, in that direction, then
    // gives the rows in order without sorting the table.
    const bool down = sorted && shape.descending;
    if (keyColumns.empty()) {
        terms.push_back({QStringLiteral("RDB$DB_KEY"), -1, down, false});
        return terms;
    }
    // A sort by a key column needs it no second time (by the only one: it orders alone).
    for (int k : keyColumns)
        if (!(sorted && k == shape.sortColumn))
            terms.push_back({columns[size_t(k)].sql, k, down, false});
    return terms;
}

QString orderBy(const std::vector<OrderTerm>& terms)
{
    if (terms.empty())
        return {};
    QStringList parts;
    for (const OrderTerm& t : terms)
        parts << (t.descending ? t.sql + QStringLiteral(" desc") : t.sql);
    return QStringLiteral("\n order by ") + parts.join(QStringLiteral(", "));
}

Sql where(const RowShape& shape, const std::vector<Column>& columns)
{
    Sql out;
    for (const FilterCondition& f : shape.filter) {
        if (f.column < 0 || f.column >= int(columns.size()))
            throw EDatabaseError(QStringLiteral("No such column to filter"));
        Sql c = condition(columns[size_t(f.column)], f);
        // "Not" holds also where the condition is unknown (a NULL): "does not contain x" keeps
        // the rows that hold nothing.
        c.text = f.negated ? QStringLiteral("(") + c.text + QStringLiteral(") is not true")
                           : QStringLiteral("(") + c.text + QStringLiteral(")");
        if (!out.text.isEmpty())
            out.text += QStringLiteral(" and ");
        out.append(c);
    }
    return out;
}

Sql after(const std::vector<OrderTerm>& terms, bool lastNull)
{
    auto rowValue = [](const OrderTerm& t) {
        return t.column >= 0 ? Param{Param::Source::RowColumn, {}, t.column} : Param{Param::Source::RowKey, {}, -1};
    };
    // Lexicographic: equal in the terms before, after in this one. Only the first term holds NULL.
    Sql out;
    Sql equalSoFar;
    for (size_t i = 0; i < terms.size(); ++i) {
        const OrderTerm& t = terms[i];
        const bool isNull = t.nullable && lastNull;
        Sql afterThis;
        if (isNull)
            afterThis = t.descending ? Sql{} : Sql{t.sql + QStringLiteral(" is not null"), {}};
        else if (t.nullable && t.descending)
            afterThis = {QStringLiteral("(%1 < ? or %1 is null)").arg(t.sql), {rowValue(t)}};
        else
            afterThis = {t.sql + (t.descending ? QStringLiteral(" < ?") : QStringLiteral(" > ?")), {rowValue(t)}};
        if (!afterThis.text.isEmpty()) {
            Sql term = equalSoFar;
            if (!term.text.isEmpty())
                term.text += QStringLiteral(" and ");
            term.append(afterThis);
            if (!out.text.isEmpty())
                out.text += QStringLiteral(" or ");
            out.text += QStringLiteral("(");
            out.append(term);
            out.text += QStringLiteral(")");
        }
        Sql equal = isNull ? Sql{t.sql + QStringLiteral(" is null"), {}} : Sql{t.sql + QStringLiteral(" = ?"), {rowValue(t)}};
        if (!equalSoFar.text.isEmpty())
            equalSoFar.text += QStringLiteral(" and ");
        equalSoFar.append(equal);
    }
    if (out.text.isEmpty())
        out.text = QStringLiteral("1 = 0");
    return out;
}

Sql matches(const FindRequest& request, const std::vector<Column>& columns)
{
    Sql out;
    for (int i = 0; i < int(columns.size()); ++i) {
        if (request.column >= 0 && i != request.column)
            continue;
        const Sql c = containing(columns[size_t(i)], request.text);
        if (c.text.isEmpty())
            continue;
        if (!out.text.isEmpty())
            out.text += QStringLiteral(" or ");
        out.append(c);
    }
    if (out.text.isEmpty())
        out.text = QStringLiteral("1 = 0");
    return out;
}

}  // namespace shapesql
