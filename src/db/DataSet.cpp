#include "db/DataSet.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

bool sameDef(const FieldDef& a, const FieldDef& b)
{
    return a.name == b.name && a.kind == b.kind && a.storage.storage == b.storage.storage
        && a.storage.maxBytes == b.storage.maxBytes && a.storage.encoding == b.storage.encoding
        && a.storage.scale == b.storage.scale && a.size == b.size && a.scale == b.scale
        && a.required == b.required && a.readOnly == b.readOnly && a.computed == b.computed
        && a.hasDefault == b.hasDefault && a.charsetName == b.charsetName;
}

}  // namespace

TDataSet::TDataSet(TComponent* owner) : QObject(nullptr), TComponent(owner) {}

TDataSet::~TDataSet()
{
    // The subclass has closed already (its hooks are gone by now); drop whatever is left.
    closeAfterLostConnection();
    // Each source leaves the list as it lets go of this data set, and tells its links.
    while (!dataSources_.empty())
        dataSources_.front()->setDataSet(nullptr);
}

// ---- notifications ----

void TDataSet::addDataSource(TDataSource* source)
{
    dataSources_.push_back(source);
}

void TDataSet::removeDataSource(TDataSource* source)
{
    auto it = std::find(dataSources_.begin(), dataSources_.end(), source);
    if (it != dataSources_.end())
        dataSources_.erase(it);
}

template <class Event>
void TDataSet::notifyLinks(Event&& event)
{
    // Copies: a link may rebind itself, or close the data set, while it is told.
    const std::vector<TDataSource*> sources = dataSources_;
    for (TDataSource* source : sources) {
        if (std::find(dataSources_.begin(), dataSources_.end(), source) == dataSources_.end())
            continue;
        if (source->enabled())
            source->forEachLink(event);
    }
}

void TDataSet::notify(void (TDataLink::*event)())
{
    if (controlsDisabled())
        return;
    notifyLinks([event](TDataLink* link) { (link->*event)(); });
}

void TDataSet::notifyScrolled(int distance)
{
    if (!controlsDisabled())
        notifyLinks([distance](TDataLink* link) { link->dataSetScrolled(distance); });
}

void TDataSet::notifyRowsFetched(int first, int count)
{
    if (!controlsDisabled())
        notifyLinks([first, count](TDataLink* link) { link->rowsFetched(first, count); });
}

void TDataSet::notifyRecordChanged(TField* field)
{
    if (!controlsDisabled())
        notifyLinks([field](TDataLink* link) { link->recordChanged(field); });
}

template <class Change>
void TDataSet::changeRows(void (TDataLink::*before)(int, int), void (TDataLink::*after)(int, int), int a, int b,
                          Change&& change)
{
    // Decided once: the links hear both halves of the pair or neither.
    const bool tell = !controlsDisabled();
    if (tell)
        notifyLinks([=](TDataLink* link) { (link->*before)(a, b); });
    change();
    if (tell)
        notifyLinks([=](TDataLink* link) { (link->*after)(a, b); });
}

void TDataSet::disableControls()
{
    if (disableCount_++ == 0) {
        activeAtDisable_ = active();
        stateAtDisable_ = state_;
        fieldsChangedWhileDisabled_ = false;
    }
}

void TDataSet::enableControls()
{
    if (disableCount_ == 0 || --disableCount_ > 0)
        return;
    const bool fieldsChanged = fieldsChangedWhileDisabled_;
    fieldsChangedWhileDisabled_ = false;
    if (active() != activeAtDisable_) {
        notify(&TDataLink::activeChanged);
        return;
    }
    if (state_ != stateAtDisable_)
        notify(&TDataLink::editingChanged);
    if (fieldsChanged)
        notify(&TDataLink::layoutChanged);
    notify(&TDataLink::dataSetChanged);
}

// ---- opening and closing ----

void TDataSet::setActive(bool on)
{
    if (on == active())
        return;
    if (on) {
        openCursor();
        notify(&TDataLink::activeChanged);
        return;
    }
    // Closing never settles: a pending row is dropped unwritten.
    internalClose();
    clearOpening();
    notify(&TDataLink::activeChanged);
    internalAfterClose();
}

void TDataSet::openCursor()
{
    clearOpening();
    try {
        internalOpen();
        // Opening costs one row; the views ask for the rest.
        fetchOne();
    } catch (...) {
        internalClose();
        clearOpening();
        throw;
    }
    state_ = DataSetState::Browse;
    current_ = rows_.count() > 0 ? 0 : -1;
    bof_ = true;
    eof_ = rows_.count() == 0;
}

void TDataSet::clearOpening()
{
    state_ = DataSetState::Inactive;
    rows_.clear();
    fields_.clear();
    format_ = RowFormat();
    writer_.reset();
    pending_ = {};
    changed_.clear();
    current_ = -1;
    insertAt_ = -1;
    bof_ = eof_ = true;
    modified_ = false;
    cursorExhausted_ = false;
    stoppedForMemory_ = false;
    insertedKeys_.clear();
    shape_ = {};
}

void TDataSet::closeAfterLostConnection()
{
    const bool wasActive = active();
    clearOpening();
    if (wasActive)
        notify(&TDataLink::activeChanged);
}

void TDataSet::setFieldDefs(const std::vector<FieldDef>& defs, int keyLength)
{
    std::vector<ColumnStorage> columns;
    columns.reserve(defs.size());
    for (const FieldDef& def : defs) {
        columns.push_back(def.storage);
        columns.back().scale = def.kind == FieldKind::Decimal ? def.scale : 0;
    }
    format_ = RowFormat(std::move(columns), keyLength);
    writer_.reset();

    // A refresh that finds the same columns keeps the field objects (and their order and display
    // settings), so that views holding them stay valid.
    bool same = fields_.size() == defs.size();
    for (size_t i = 0; same && i < fields_.size(); ++i)
        same = sameDef(fields_[i]->def(), defs[size_t(fields_[i]->column())]);
    if (same)
        return;
    fields_.clear();
    for (size_t i = 0; i < defs.size(); ++i)
        fields_.push_back(createField(this, defs[i], int(i)));
    if (controlsDisabled())
        fieldsChangedWhileDisabled_ = true;
}

// ---- fields ----

TField* TDataSet::findField(const QString& name) const
{
    for (const auto& f : fields_)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TField* TDataSet::fieldByName(const QString& name) const
{
    if (TField* f = findField(name))
        return f;
    throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

void TDataSet::moveField(int from, int to)
{
    const int n = fieldCount();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    std::unique_ptr<TField> moving = std::move(fields_[size_t(from)]);
    fields_.erase(fields_.begin() + from);
    fields_.insert(fields_.begin() + to, std::move(moving));
    for (int i = 0; i < n; ++i)
        fields_[size_t(i)]->setIndex(i);
    if (controlsDisabled())
        fieldsChangedWhileDisabled_ = true;
    notify(&TDataLink::layoutChanged);
}

QVariant TDataSet::currentValue(int field) const
{
    // While a row is pending it is the current one, and rowValue() reads it.
    return rowValue(current_, field);
}

void TDataSet::setPendingValue(int field, const QVariant& value)
{
    checkPending();
    if (field < 0 || field >= fieldCount())
        return;
    TField* f = fields_[size_t(field)].get();
    pending_.values[size_t(f->column())] = value;
    if (size_t(f->column()) < changed_.size())
        changed_[size_t(f->column())] = 1;
    modified_ = true;
    notifyRecordChanged(f);
}

// ---- moves ----

void TDataSet::checkActive() const
{
    if (!active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::checkBrowseMode()
{
    checkActive();
    // Controls write their pending input first; that may start an edit or modify the row.
    notifyLinks([](TDataLink* link) { link->updateData(); });
    if (hasPendingRow()) {
        if (modified_)
            post();
        else
            cancel();
    }
}

void TDataSet::first()
{
    checkBrowseMode();
    const int old = current_;
    fetchUpTo(1);
    current_ = rows_.count() > 0 ? 0 : -1;
    bof_ = true;
    eof_ = isEmpty();
    notifyScrolled(old >= 0 && current_ >= 0 ? current_ - old : 0);
}

void TDataSet::last()
{
    checkBrowseMode();
    const int old = current_;
    fetchAll();
    current_ = rows_.count() - 1;
    // Stopped by the user: on the last row fetched, the others still to come.
    eof_ = !canFetchMore();
    bof_ = isEmpty();
    notifyScrolled(old >= 0 && current_ >= 0 ? current_ - old : 0);
}

int TDataSet::moveBy(int distance)
{
    checkBrowseMode();
    if (distance == 0 || isEmpty())
        return 0;
    const int old = current_;
    const bool oldBof = bof_, oldEof = eof_;
    if (distance > 0) {
        if (eof_)
            return 0;
        bof_ = eof_ = false;
        const int target = distance > std::numeric_limits<int>::max() - 1 - current_ ? std::numeric_limits<int>::max() - 1
                                                                                  : current_ + distance;
        // One by one: each step past the fetched rows fetches the next row only.
        fetchUpTo(target + 1);
        if (!active())
            return 0;
        if (target >= rows_.count()) {
            current_ = rows_.count() - 1;
            eof_ = true;
        } else {
            current_ = target;
        }
    } else {
        if (bof_)
            return 0;
        bof_ = eof_ = false;
        if (-distance > current_) {
            current_ = 0;
            bof_ = true;
        } else {
            current_ += distance;
        }
    }
    const int moved = current_ - old;
    if (moved != 0 || bof_ != oldBof || eof_ != oldEof)
        notifyScrolled(moved);
    return moved;
}

void TDataSet::moveToDisplayRow(int displayRow)
{
    int target = displayRow;
    if (state_ == DataSetState::Insert) {
        if (displayRow == insertAt_)
            return;
        target = cacheRow(displayRow);
        checkBrowseMode();
        if (state_ != DataSetState::Browse)
            return;
    }
    moveBy(target - current_);
}

// ---- row operations ----

void TDataSet::checkPending() const
{
    checkActive();
    if (!hasPendingRow())
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
}

void TDataSet::checkCanModify() const
{
    if (!canModify())
        throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
}

void TDataSet::startPending(DataSetState state)
{
    state_ = state;
    modified_ = false;
}

void TDataSet::endPending()
{
    state_ = DataSetState::Browse;
    modified_ = false;
    // Emptied, not freed: the next edit reuses the room.
    pending_.values.clear();
    pending_.key.clear();
    changed_.clear();
    insertAt_ = -1;
}

void TDataSet::edit()
{
    checkActive();
    if (hasPendingRow())
        return;
    if (isEmpty()) {
        insert();
        return;
    }
    checkCanModify();
    internalCheckEdit();
    // The cached row stays as it was until the post succeeds: it is the copy that cancel
    // returns to. The pending row holds only the values set since: the others are read from the
    // cached row when asked for, and a post copies their bytes, so nothing is decoded here.
    pending_.values.assign(size_t(format_.columnCount()), QVariant());
    pending_.key = format_.key(rows_.row(current_));
    changed_.assign(size_t(format_.columnCount()), 0);
    startPending(DataSetState::Edit);
    notify(&TDataLink::editingChanged);
}

void TDataSet::insert()
{
    beginInsert(false);
}

void TDataSet::append()
{
    beginInsert(true);
}

void TDataSet::beginInsert(bool appending)
{
    checkBrowseMode();
    checkCanModify();
    internalCheckInsert();
    if (appending)
        fetchAll();
    const int at = appending ? rows_.count() : std::max(current_, 0);
    changeRows(&TDataLink::rowsAboutToBeInserted, &TDataLink::rowsInserted, at, 1, [&] {
        savedCurrent_ = current_;
        savedBof_ = bof_;
        savedEof_ = eof_;
        insertAt_ = at;
        current_ = insertAt_;
        pending_ = RowValues{std::vector<QVariant>(size_t(format_.columnCount())), QByteArray(format_.keyLength(), '\0')};
        bof_ = false;
        eof_ = appending;
        startPending(DataSetState::Insert);
    });
    notify(&TDataLink::editingChanged);
}

void TDataSet::checkRequiredFields()
{
    for (const auto& f : fields_) {
        if (!f->required() || f->readOnly() || !pendingIsNull(f->column()))
            continue;
        TField* field = f.get();
        notifyLinks([field](TDataLink* link) { link->focusControl(field); });
        throw EDatabaseError(QStringLiteral("Field '%1' must have a value").arg(field->fieldName()));
    }
}

void TDataSet::post()
{
    checkPending();
    notifyLinks([](TDataLink* link) { link->updateData(); });
    if (!hasPendingRow())
        return;  // a control's input handling ended the pending row
    checkRequiredFields();
    const bool inserting = state_ == DataSetState::Insert;
    // Packed first, by the writer that fetching reuses (a post allocates no row of its own): the
    // subclass may send the values from the packed row, which is then cached as it is.
    writer_.reset();
    const char* cached = inserting ? nullptr : rows_.row(current_);
    for (size_t c = 0; c < pending_.values.size(); ++c) {
        if (cached && c < changed_.size() && !changed_[c])
            writer_.putStored(cached);
        else
            writer_.putValue(pending_.values[c]);
    }
    writer_.putKey(pending_.key);
    // A refusal throws here and leaves everything as it was: the row stays pending.
    {
        const CallInProgress inCall(callsInProgress_);
        internalPost(pending_, inserting);
    }
    if (!active())
        return;
    if (inserting) {
        // A posted new row goes after the rows fetched so far, wherever the insert began.
        const int from = insertAt_, to = rows_.count();
        auto place = [this] {
            rows_.append(writer_.row());
            current_ = rows_.count() - 1;
            bof_ = false;  // EOF stays as the insert or append left it
            endPending();
        };
        if (from != to)
            changeRows(&TDataLink::rowAboutToBeMoved, &TDataLink::rowMoved, from, to, place);
        else
            place();
        notify(&TDataLink::editingChanged);
        if (from == to)
            notifyRecordChanged(nullptr);
    } else {
        rows_.replace(current_, writer_.row(), format_.rowSize(rows_.row(current_)));
        endPending();
        notify(&TDataLink::editingChanged);
        notifyRecordChanged(nullptr);
    }
    // The post is done; a failing re-read is reported, and the row keeps its posted values.
    // A new row is shown after the fetched rows until the next opening, so the cursor must not
    // bring it a second time when it reaches the row's place: its key (known once the subclass
    // has read it back) marks it.
    auto rememberInserted = [this, inserting, row = current_] {
        if (inserting && active() && !cursorExhausted_ && row < rows_.count()) {
            const QByteArray key = format_.key(rows_.row(row));
            if (keyIsKnown(key))
                insertedKeys_.insert(key);
        }
    };
    try {
        internalAfterPost(current_, inserting);
    } catch (...) {
        rememberInserted();
        throw;
    }
    rememberInserted();
}

void TDataSet::cancel()
{
    if (!hasPendingRow())
        return;
    if (state_ == DataSetState::Insert) {
        changeRows(&TDataLink::rowsAboutToBeRemoved, &TDataLink::rowsRemoved, insertAt_, 1, [this] {
            current_ = savedCurrent_;
            bof_ = savedBof_;
            eof_ = savedEof_;
            if (current_ >= rows_.count())
                current_ = rows_.count() - 1;
            if (current_ < 0 && rows_.count() > 0) {
                current_ = 0;
                bof_ = true;
                eof_ = false;
            }
            endPending();
        });
        notify(&TDataLink::editingChanged);
        return;
    }
    // The row's values return to the saved copy.
    endPending();
    notify(&TDataLink::editingChanged);
    notifyRecordChanged(nullptr);
}

void TDataSet::deleteRecord()
{
    checkActive();
    if (state_ == DataSetState::Insert) {
        cancel();
        return;
    }
    if (isEmpty())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    internalCheckDelete();
    // Controls write their input into the row (it is not posted).
    notifyLinks([](TDataLink* link) { link->updateData(); });
    if (!active() || isEmpty() || state_ == DataSetState::Insert)
        return;
    {
        const CallInProgress inCall(callsInProgress_);
        internalDelete(current_);
    }
    if (!active())
        return;
    const bool wasEditing = state_ == DataSetState::Edit;
    // The row after the deleted one becomes current; after the last cached row, the cursor's next
    // row, fetched first (announced as fetched), else the previous one.
    std::exception_ptr fetchFailure;
    if (current_ == rows_.count() - 1) {
        try {
            fetchUpTo(current_ + 2);
        } catch (...) {
            if (!active())
                throw;
            fetchFailure = std::current_exception();  // the delete is done: shown before the failure
        }
    }
    changeRows(&TDataLink::rowsAboutToBeRemoved, &TDataLink::rowsRemoved, current_, 1, [this] {
        rows_.remove(current_);
        endPending();
        current_ = std::min(current_, rows_.count() - 1);
        bof_ = eof_ = isEmpty();
    });
    if (wasEditing)
        notify(&TDataLink::editingChanged);
    if (fetchFailure)
        std::rethrow_exception(fetchFailure);
}

void TDataSet::refresh()
{
    checkBrowseMode();
    const QByteArray key = current_ >= 0 ? rowKeyAt(current_) : QByteArray();
    disableControls();
    try {
        reopenAtKey(key, std::numeric_limits<int>::max());
    } catch (...) {
        enableControls();
        throw;
    }
    enableControls();
}

void TDataSet::reopenAtKey(const QByteArray& key, int within)
{
    try {
        reopenSelect();
        findKeyAfterReopen(key, within);
    } catch (...) {
        if (active()) {
            internalClose();
            clearOpening();
        }
        throw;
    }
}

void TDataSet::reopenSelect()
{
    internalClose();
    rows_.clear();
    insertedKeys_.clear();
    current_ = -1;
    cursorExhausted_ = false;
    stoppedForMemory_ = false;
    internalOpen();
}

void TDataSet::findKeyAfterReopen(const QByteArray& key, int within)
{
    if (keyIsKnown(key)) {
        // Forward from the first row to the row with the same key, compared where the key lies
        // in the cached row (no copy per row scanned); the fetch stops at it. One fetch, not one
        // per row: each fetch takes and gives back its headroom. No progress shows, as before.
        auto isKey = [&](int cached) {
            return std::memcmp(rows_.row(cached), key.constData(), size_t(key.size())) == 0;
        };
        for (int i = 0; current_ < 0 && i < rows_.count() && i < within; ++i)
            if (isKey(i))
                current_ = i;
        const int from = rows_.count();
        if (current_ < 0 && from < within) {
            fetchUpTo(within, true, isKey, false);
            if (active() && rows_.count() > from && isKey(rows_.count() - 1))
                current_ = rows_.count() - 1;
        }
    }
    if (active() && current_ < 0) {
        fetchUpTo(1);
        current_ = rows_.count() > 0 ? 0 : -1;
    }
    bof_ = current_ <= 0;
    eof_ = isEmpty();
}
