// TDataSet's sort, filter and find: the select reopened in another shape, and the search for a row
// whose text holds what the user typed, first among the rows fetched, then among the rest.
#include "db/DataSet.h"

#include <algorithm>
#include <cstring>

bool TDataSet::canSortBy(int column) const
{
    if (!canShapeRows())
        return false;
    for (const auto& f : fields_)
        if (f->column() == column)
            return f->kind() != FieldKind::Memo && f->kind() != FieldKind::Blob;
    return false;
}

void TDataSet::setRowShape(const RowShape& shape, int rowsWanted)
{
    checkActive();
    if (shape == shape_)
        return;
    if (!canShapeRows())
        throw EDatabaseError(QStringLiteral("This dataset cannot be sorted or filtered"));
    checkBrowseMode();
    const QByteArray key = current_ >= 0 ? rowKeyAt(current_) : QByteArray();
    const RowShape old = shape_;
    disableControls();
    try {
        shape_ = shape;
        reopenSelect();
        findKeyAfterReopen(key, std::max(rowsWanted, 1));
    } catch (...) {
        // The new shape was refused (a value the server cannot compare, say): the old one comes
        // back, unless the connection is gone.
        shape_ = old;
        if (active()) {
            try {
                reopenAtKey(key, std::max(rowsWanted, 1));
            } catch (...) {
                // Closed; the first failure is the one to tell.
            }
        }
        enableControls();
        throw;
    }
    enableControls();
}

bool TDataSet::rowMatches(int displayRow, const FindRequest& request) const
{
    if (request.text.isEmpty())
        return false;
    for (int i = 0; i < fieldCount(); ++i) {
        const TField* f = fields_[size_t(i)].get();
        if (request.column >= 0 && f->column() != request.column)
            continue;
        // Blobs show no value of their own in a cell; a find looks at the text that is shown.
        if (f->kind() == FieldKind::Blob || f->kind() == FieldKind::Memo)
            continue;
        const QVariant value = rowValue(displayRow, i);
        if (value.isValid() && f->format(value, false).contains(request.text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

FindResult TDataSet::find(const FindRequest& request)
{
    checkBrowseMode();
    if (isEmpty() || request.text.isEmpty())
        return FindResult::NotFound;
    auto goTo = [this](int row) {
        moveBy(row - current_);
        return FindResult::Found;
    };
    if (request.backward) {
        // Every row before the current one is fetched already.
        for (int r = current_ - 1; r >= 0; --r)
            if (rowMatches(r, request))
                return goTo(r);
        return FindResult::NotFound;
    }
    for (int r = current_ + 1; r < rows_.count(); ++r)
        if (rowMatches(r, request))
            return goTo(r);
    if (!canFetchMore())
        return FindResult::NotFound;

    std::optional<QByteArray> key;
    {
        const CallInProgress inCall(callsInProgress_);
        key = internalFindAfterFetched(request);
    }
    if (!active())
        return FindResult::NotFound;
    if (key && key->isEmpty())
        return FindResult::NotFound;
    const int before = rows_.count();
    auto isTarget = [&](int cached) {
        return key ? std::memcmp(rows_.row(cached), key->constData(), size_t(key->size())) == 0
                   : rowMatches(cached, request);
    };
    // The wait's progress and Stop are those of any long fetch.
    fetchUpTo(std::numeric_limits<int>::max(), true, isTarget);
    if (!active())
        return FindResult::NotFound;
    // The fetch looked at each row it brought and stopped at the first match: the last one.
    if (rows_.count() > before && isTarget(rows_.count() - 1))
        return goTo(rows_.count() - 1);
    return cursorExhausted_ ? FindResult::NotFound : FindResult::Stopped;
}
