// TIBTable's sort, filter and find on the server: the select reopened with a WHERE of the filter's
// conditions and an ORDER BY of the sort column and the key, and the one query that names the next
// row holding a text among the rows the cursor has still to bring.
#include "ib/IBTable.h"

#include "ib/IBDatabase.h"
#include "ib/IBTransaction.h"
#include "ib/RowBinding.h"

#include <algorithm>

std::vector<shapesql::Column> TIBTable::shapeColumns() const
{
    std::vector<shapesql::Column> columns;
    for (const FieldDef& def : shapeDefs_)
        columns.push_back({quote(def.name), def.kind, def.size});
    return columns;
}

std::vector<int> TIBTable::keyPlaces() const
{
    std::vector<int> places;
    for (const QString& name : primaryFields_) {
        auto it = std::find_if(shapeDefs_.begin(), shapeDefs_.end(), [&](const FieldDef& d) { return d.name == name; });
        if (it == shapeDefs_.end())
            return {};  // ordered by the database key instead
        places.push_back(int(it - shapeDefs_.begin()));
    }
    return places;
}

QString TIBTable::shapeClauses()
{
    // A shape is set on an open table: the columns are those of the opening before.
    const std::vector<shapesql::Column> columns = shapeColumns();
    const shapesql::Sql where = shapesql::where(rowShape(), columns);
    selectParams_ = where.params;
    QString text;
    if (!where.text.isEmpty())
        text = QStringLiteral("\n where ") + where.text;
    return text + shapesql::orderBy(shapesql::orderOf(rowShape(), columns, keyPlaces(), defaultIndex_));
}

void TIBTable::bindShapeParams(ibclient::Statement& st, const std::vector<shapesql::Param>& params, const char* packed)
{
    const RowFormat& format = rowFormat();
    for (int i = 0; i < int(params.size()); ++i) {
        const shapesql::Param& p = params[size_t(i)];
        switch (p.source) {
        case shapesql::Param::Source::Value:
            rowbinding::setParam(st, i, p.value);
            break;
        case shapesql::Param::Source::RowKey:
            st.setParamOctetsInPlace(i, packed, format.keyLength());
            break;
        case shapesql::Param::Source::RowColumn: {
            const ColumnStorage& c = format.column(p.column);
            if (format.isNull(packed, p.column))
                st.setParamNull(i);
            else if (c.storage == Storage::FixedText)
                rowbinding::setParamFixedTextInPlace(st, i, format.columnData(packed, p.column), c.maxBytes);
            else
                rowbinding::setParamInPlace(st, i, c.storage, c.scale, format.columnData(packed, p.column));
            break;
        }
        }
    }
}

std::optional<QByteArray> TIBTable::internalFindAfterFetched(const FindRequest& request)
{
    const std::vector<shapesql::Column> columns = shapeColumns();
    const std::vector<shapesql::OrderTerm> terms = shapesql::orderOf(rowShape(), columns, keyPlaces(), defaultIndex_);
    const char* last = lastFetchedRow();
    // In the table's natural order no row can be named as "after" another: the rows are looked at
    // as they are fetched.
    if (terms.empty() || !last)
        return std::nullopt;
    shapesql::Sql sql{QStringLiteral("select first 1 RDB$DB_KEY from ") + quote(tableName_) + QStringLiteral(" where "), {}};
    const shapesql::Sql where = shapesql::where(rowShape(), columns);
    if (!where.text.isEmpty()) {
        sql.append(where);
        sql.text += QStringLiteral(" and ");
    }
    const bool lastNull = terms.front().column >= 0 && rowFormat().isNull(last, terms.front().column);
    sql.text += QStringLiteral("(");
    sql.append(shapesql::after(terms, lastNull));
    sql.text += QStringLiteral(") and (");
    sql.append(shapesql::matches(request, columns));
    sql.text += QStringLiteral(")") + shapesql::orderBy(terms);

    ibclient::Statement st;
    database_->serverCall([&] {
        st.prepare(database_->attachment(), transaction_->handle(), sql.text, database_->sqlDialect());
    });
    bindShapeParams(st, sql.params, last);
    return database_->serverCall([&] {
        st.execute(transaction_->handle());
        QByteArray key;
        if (st.fetch())
            key = QByteArray(st.columnData(0), keyLength_);
        st.closeCursor();
        return key;
    });
}
