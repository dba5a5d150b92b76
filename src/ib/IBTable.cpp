// TIBTable's life as a data set: opening and closing, the statements that change rows (a table's
// prepared at their first use, a view's at opening), fetching, posting and deleting. What the table is made of is read
// from the catalogue in IBTableCatalogue.cpp.
#include "ib/IBTable.h"

#include "ib/IBDatabase.h"
#include "ib/IBErrors.h"
#include "ib/IBTransaction.h"
#include "ib/RowBinding.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <numeric>
#include <utility>

namespace {

// isc_sing_select_err: a select taken as giving one row gave more.
constexpr long singletonSelectCode = 335544652;

}  // namespace

TIBTable::TIBTable(TComponent* owner)
    : TDataSet(owner)
{
}

TIBTable::~TIBTable()
{
    try {
        close();
    } catch (...) {
        connectionLost();
    }
    if (database_)
        database_->removeTable(this);
    if (transaction_)
        transaction_->removeTable(this);
}

void TIBTable::setDatabase(TIBDatabase* db)
{
    if (db == database_)
        return;
    close();
    if (database_)
        database_->removeTable(this);
    database_ = db;
    if (database_)
        database_->addTable(this);
}

void TIBTable::setTransaction(TIBTransaction* tr)
{
    if (tr == transaction_)
        return;
    close();
    if (transaction_)
        transaction_->removeTable(this);
    transaction_ = tr;
    if (transaction_)
        transaction_->addTable(this);
}

void TIBTable::setTableName(const QString& name)
{
    if (name == tableName_)
        return;
    close();
    tableName_ = name;
}

bool TIBTable::canModify() const
{
    return !tableName_.isEmpty() && !readOnly_;
}

void TIBTable::setReadOnly(bool on)
{
    readOnly_ = on;
    if (!on)
        readOnlyReason_.clear();
}

QString TIBTable::readOnlyReason() const
{
    if (tableName_.isEmpty())
        return QStringLiteral("No table name is set.");
    if (!readOnly_)
        return {};
    if (!readOnlyReason_.isEmpty())
        return readOnlyReason_;
    return QStringLiteral("%1 is opened read-only (ReadOnly is set).").arg(tableName_);
}

QString TIBTable::statementText(Stmt which) const
{
    const Prepared& p = statements_[int(which)];
    return p.available || p.deferred ? p.text : QString();
}

bool TIBTable::statementAvailable(Stmt which) const
{
    const Prepared& p = statements_[int(which)];
    return p.available || p.deferred;
}

QString TIBTable::quote(const QString& identifier) const
{
    if (database_ && database_->sqlDialect() == 1)
        return identifier.trimmed().toUpper();
    QString q = identifier;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QStringList TIBTable::quoted(const QStringList& identifiers) const
{
    QStringList out;
    for (const QString& identifier : identifiers)
        out << quote(identifier);
    return out;
}

QString TIBTable::relationName() const
{
    return database_ && database_->sqlDialect() == 1 ? tableName_.trimmed().toUpper() : tableName_;
}

void TIBTable::internalOpen()
{
    if (tableName_.isEmpty())
        throw EIBClientError(QStringLiteral("No Table Name assigned"));
    if (!database_)
        throw EIBClientError(QStringLiteral("Database not assigned"));
    if (!transaction_)
        throw EIBClientError(QStringLiteral("Transaction not assigned"));
    if (!database_->connected())
        database_->open();
    if (!transaction_->active()) {
        if (!transaction_->allowAutoStart())
            throw EIBClientError(QStringLiteral("Transaction not active"));
        transaction_->startTransaction();
    }
    try {
        readCatalogue();

        QString select = selectText();
        selectParams_.clear();
        if (rowShape().sorted() || rowShape().filtered())
            select += shapeClauses();
        else if (defaultIndex_ && !primaryFields_.isEmpty())
            select += QStringLiteral("\n order by ") + quoted(primaryFields_).join(QStringLiteral(", "));
        Prepared& sel = statements_[int(Stmt::Select)];
        sel.text = select;
        sel.paramFields.clear();
        database_->serverCall([&] {
            sel.statement.prepare(database_->attachment(), transaction_->handle(), select, database_->sqlDialect());
        });
        sel.available = true;

        std::vector<FieldDef> defs;
        buildFields(defs);
        sel.outColumns.clear();
        for (const FieldColumn& f : fieldColumns_)
            sel.outColumns.push_back(f.column);
        sel.outKey = keyColumn_;
        prepareModifiers();
        bindShapeParams(sel.statement, selectParams_, nullptr);
        database_->serverCall([&] { sel.statement.execute(transaction_->handle()); });
        shapeDefs_ = defs;
        setFieldDefs(defs, keyLength_);
    } catch (...) {
        freeStatements();
        throw;
    }
}

void TIBTable::prepare(Stmt which, const QString& text, std::vector<int> paramFields)
{
    prepareInto(statements_[int(which)], text, std::move(paramFields));
}

void TIBTable::prepareInto(Prepared& p, const QString& text, std::vector<int> paramFields)
{
    p.text = text;
    p.paramFields = std::move(paramFields);
    p.available = false;
    p.deferred = false;
    p.outColumns.clear();  // the caller tells them (fillsRows) once it is prepared
    p.outKey = -1;
    prepareComposed(p);
}

void TIBTable::defer(Stmt which, const QString& text, std::vector<int> paramFields)
{
    Prepared& p = statements_[int(which)];
    p.statement.free();
    p.text = text;
    p.paramFields = std::move(paramFields);
    p.available = false;
    p.deferred = true;
    p.outColumns.clear();
    p.outKey = -1;
}

void TIBTable::prepareComposed(Prepared& p)
{
    p.deferred = false;
    try {
        database_->serverCall([&] {
            p.statement.prepare(database_->attachment(), transaction_->handle(), p.text, database_->sqlDialect());
        });
        p.available = true;
    } catch (const EIBInterBaseRoleError&) {
        // No permission for this statement: only this statement is unavailable.
        return;
    }
    describeOutputs(p);
}

bool TIBTable::ready(Stmt which)
{
    Prepared& p = statements_[int(which)];
    if (!p.deferred)
        return p.available;
    try {
        prepareComposed(p);
    } catch (const EIBInterBaseError& e) {
        if (!database_->connected())
            throw;
        refuseChanges(e);
        throw;
    }
    return p.available;
}

void TIBTable::fillsRows(Stmt which, std::vector<int> outColumns, int outKey)
{
    fillInto(statements_[int(which)], std::move(outColumns), outKey);
}

void TIBTable::fillInto(Prepared& p, std::vector<int> outColumns, int outKey)
{
    p.outColumns = std::move(outColumns);
    p.outKey = outKey;
    describeOutputs(p);
}

void TIBTable::describeOutputs(Prepared& p)
{
    const Prepared& sel = statements_[int(Stmt::Select)];
    if (!p.available || &p == &sel)
        return;
    // The select may have asked for a column in another form than the server gives it (a scaled
    // INTEGER as a double in dialect 1); the cached row's layout is the select's.
    for (size_t f = 0; f < p.outColumns.size(); ++f)
        p.statement.describeOutputLike(p.outColumns[f], sel.statement, fieldColumns_[f].column);
}

void TIBTable::prepareModifiers()
{
    if (readOnly_)
        return;
    const bool anyWritable = std::ranges::any_of(fieldColumns_, &FieldColumn::writable);
    if (systemFlag_ != 0 || !anyWritable) {
        readOnly_ = true;
        readOnlyReason_ = systemFlag_ != 0 ? QStringLiteral("%1 is a system table, which only the server changes.").arg(tableName_)
                                           : QStringLiteral("Every column of %1 is computed: there is nothing to change.").arg(tableName_);
        return;
    }
    if (isView_) {
        // What a view takes is known only from the server's answer to its statements: they are
        // prepared now, so that a view that takes no change opens read-only, saying why.
        try {
            prepareViewModifiers();
        } catch (const EIBInterBaseError& e) {
            if (!database_->connected())
                throw;
            refuseChanges(e);
        }
        return;
    }
    // A table's statements are written now and prepared at their first use, each then one request
    // more: none stands between the user and the first screen. Those the user's rights (from the
    // catalogue) do not allow are not written, and are unavailable from the start.
    // The insert (and the update when the row is to be read back) returns the row as the server
    // stored it (defaults, triggers, computed values) with its key, in the same round trip: no row
    // needs reading back. The update and the delete return the key, null when no row matched.
    if (mayUpdate_)
        prepareUpdate(forcedRefresh_ || needsReread_);
    if (mayInsert_) {
        // The insert's markers follow its column list, one each in the same order.
        std::vector<int> params;
        const QString insert = insertText(QString(), params);
        defer(Stmt::Insert, insert, std::move(params));
        fillsRows(Stmt::Insert, everyField(), int(fieldColumns_.size()));
    }
    if (mayDelete_) {
        const QString text = QStringLiteral("delete from ") + quote(tableName_) + QStringLiteral(" where RDB$DB_KEY = ?");
        defer(Stmt::Delete, keyTellsFound() ? text + QStringLiteral(" returning RDB$DB_KEY") : text, {KeyParam});
        statements_[int(Stmt::Delete)].outKey = keyTellsFound() ? 0 : -1;
    }
}

void TIBTable::refuseChanges(const EIBInterBaseError& e)
{
    // Any refusal makes the table read-only for the rest of the run. One for lack of rights says
    // nothing more: a login with only the right to read browses the table. A refusal for another
    // reason (a view the server cannot change, say) would leave nothing but the later "No insert
    // query" to go by, so its reason is kept (readOnlyReason(), which the grid gives as its
    // accessible description) and said once on standard error.
    readOnly_ = true;
    readOnlyReason_ = QStringLiteral("The server refused to prepare changes to %1:\n%2")
                          .arg(tableName_, QString(e.message()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    if (!dynamic_cast<const EIBInterBaseRoleError*>(&e)) {
        modifyRefusal_ = e.message();
        const QByteArray text = QString(modifyRefusal_).replace(QStringLiteral("\r\n"), QStringLiteral("\n  ")).toLocal8Bit();
        std::fprintf(stderr, "Table %s is read-only: the server refused to prepare its changes:\n  %s\n",
                     tableName_.toLocal8Bit().constData(), text.constData());
    }
    for (int i = int(Stmt::Update); i < int(Stmt::Count); ++i) {
        statements_[i].statement.free();
        statements_[i].available = false;
        statements_[i].deferred = false;
    }
    insertVariants_.clear();
}

void TIBTable::prepareViewModifiers()
{
    // A view's key is as long as the server makes it (8 bytes per relation it joins); it is bound
    // as given. No statement returns anything: what it would return is no evidence through a view.
    // A view changed by triggers may have them for some changes only ("cannot update read-only
    // view" for the others): only those statements are unavailable. A view that takes no change
    // at all is refused as a table is.
    std::vector<int> params;
    std::exception_ptr firstRefusal;
    int refused = 0;
    auto attempt = [&](auto&& prepareOne) {
        try {
            prepareOne();
        } catch (const EIBInterBaseError&) {
            if (!database_->connected())
                throw;
            if (!firstRefusal)
                firstRefusal = std::current_exception();
            ++refused;
        }
    };
    attempt([&] { prepareUpdate(false); });
    attempt([&] {
        const QString insert = insertText(QString(), params);
        prepare(Stmt::Insert, insert, std::exchange(params, {}));
    });
    attempt([&] {
        prepare(Stmt::Delete, QStringLiteral("delete from ") + quote(tableName_) + QStringLiteral(" where RDB$DB_KEY = ?"),
                {KeyParam});
    });
    if (refused == 3)
        std::rethrow_exception(firstRefusal);
    prepare(Stmt::RowByKey, rowReadText(QStringLiteral("RDB$DB_KEY = ?")), {KeyParam});
    fillsRows(Stmt::RowByKey, statements_[int(Stmt::Select)].outColumns, keyColumn_);
    // A new row has no key until it is read back: it is found by the columns that show a base
    // table's primary key, when the view shows one whole.
    QStringList conditions;
    for (const QString& name : viewKeyFields_) {
        const auto f = std::ranges::find(fieldColumns_, name, &FieldColumn::name);
        if (f == fieldColumns_.end()) {
            conditions.clear();
            break;
        }
        conditions << quote(name) + QStringLiteral(" = ?");
        params.push_back(int(f - fieldColumns_.begin()));
    }
    if (!conditions.isEmpty()) {
        prepare(Stmt::RowByFields, rowReadText(conditions.join(QStringLiteral(" and "))), std::exchange(params, {}));
        fillsRows(Stmt::RowByFields, statements_[int(Stmt::Select)].outColumns, keyColumn_);
    }
}

QString TIBTable::insertText(const QString& leftOut, std::vector<int>& params) const
{
    QStringList columns;
    for (int i = 0; i < int(fieldColumns_.size()); ++i) {
        const FieldColumn& f = fieldColumns_[size_t(i)];
        if (!f.writable || (i < leftOut.size() && leftOut.at(i) == QLatin1Char('1')))
            continue;
        columns << quote(f.name);
        params.push_back(i);
    }
    const QString t = QStringLiteral("insert into ") + quote(tableName_);
    const QString returning = isView_ ? QString() : returningWholeRow();
    if (columns.isEmpty())
        return t + QStringLiteral(" default values") + returning;
    return t + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QStringLiteral(") values (")
           + QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + QStringLiteral(")") + returning;
}

TIBTable::Prepared& TIBTable::insertLeavingOut(const QString& leftOut)
{
    if (!leftOut.contains(QLatin1Char('1'))) {
        if (!ready(Stmt::Insert))
            throw EIBClientError(noInsertQuery());
        return statements_[int(Stmt::Insert)];
    }
    auto it = insertVariants_.find(leftOut);
    if (it != insertVariants_.end() && it->second.available)
        return it->second;
    Prepared& p = prepareInsertLeavingOut(leftOut);
    if (!p.available)
        throw EIBClientError(noInsertQuery());
    return p;
}

TIBTable::Prepared& TIBTable::prepareInsertLeavingOut(const QString& leftOut)
{
    Prepared& p = insertVariants_[leftOut];
    std::vector<int> params;
    const QString text = insertText(leftOut, params);
    prepareInto(p, text, std::move(params));
    if (!isView_)
        fillInto(p, everyField(), int(fieldColumns_.size()));
    return p;
}

QString TIBTable::leftOutOfInsert(const RowValues& row) const
{
    QString leftOut;
    bool any = false;
    for (size_t i = 0; i < fieldColumns_.size(); ++i) {
        const bool out = fieldColumns_[i].serverFills && (i >= row.values.size() || !row.values[i].isValid());
        leftOut += QLatin1Char(out ? '1' : '0');
        any = any || out;
    }
    return any ? leftOut : QString();
}

QString TIBTable::returningWholeRow() const
{
    QStringList returned;
    for (const FieldColumn& f : fieldColumns_)
        returned << quote(f.name);
    returned << QStringLiteral("RDB$DB_KEY");
    return QStringLiteral(" returning ") + returned.join(QStringLiteral(", "));
}

std::vector<int> TIBTable::everyField() const
{
    std::vector<int> fields(fieldColumns_.size());
    std::iota(fields.begin(), fields.end(), 0);
    return fields;
}

void TIBTable::prepareUpdate(bool wholeRow)
{
    QStringList sets;
    std::vector<int> params;
    for (int i = 0; i < int(fieldColumns_.size()); ++i) {
        if (fieldColumns_[size_t(i)].writable) {
            sets << quote(fieldColumns_[size_t(i)].name) + QStringLiteral(" = ?");
            params.push_back(i);
        }
    }
    params.push_back(KeyParam);
    QString text = QStringLiteral("update ") + quote(tableName_) + QStringLiteral(" set ") + sets.join(QStringLiteral(", "))
                   + QStringLiteral(" where RDB$DB_KEY = ?");
    if (wholeRow)
        text += returningWholeRow();
    else if (keyTellsFound())
        text += QStringLiteral(" returning RDB$DB_KEY");
    // A table's update is prepared at its first use, unless it is prepared already (a change of
    // ForcedRefresh while open prepares the new one at once).
    if (!isView_ && !statements_[int(Stmt::Update)].available)
        defer(Stmt::Update, text, std::move(params));
    else
        prepare(Stmt::Update, text, std::move(params));
    fillsRows(Stmt::Update, wholeRow ? everyField() : std::vector<int>{},
              wholeRow ? int(fieldColumns_.size()) : keyTellsFound() ? 0 : -1);
}

bool TIBTable::updateReturnsRow() const
{
    return !statements_[int(Stmt::Update)].outColumns.empty();
}

void TIBTable::setForcedRefresh(bool on)
{
    forcedRefresh_ = on;
    const Prepared& update = statements_[int(Stmt::Update)];
    if (on && active() && !isView_ && !updateReturnsRow() && (update.available || update.deferred))
        prepareUpdate(true);
}

void TIBTable::internalClose()
{
    freeStatements();
    fieldColumns_.clear();
}

void TIBTable::internalAfterClose()
{
    if (transaction_)
        transaction_->tableClosed();
}

void TIBTable::freeStatements() noexcept
{
    for (Prepared& p : statements_) {
        p.statement.free();
        p.available = false;
        p.deferred = false;
    }
    insertVariants_.clear();  // each frees its statement
    lastInsert_ = nullptr;
}

void TIBTable::packRow(const Prepared& from, RowFormat::Writer& out) const
{
    const ibclient::Statement& st = from.statement;
    for (size_t i = 0; i < fieldColumns_.size(); ++i) {
        const FieldColumn& f = fieldColumns_[i];
        const int column = from.outColumns[i];
        if (st.columnNull(column)) {
            out.putNull();
            continue;
        }
        const char* p = st.columnData(column);
        switch (f.storage) {
        case Storage::VarText: {
            unsigned short len;
            std::memcpy(&len, p, 2);
            out.putText(p + 2, len);
            break;
        }
        case Storage::FixedText:
            out.putText(p, f.bytes);
            break;
        default:
            out.putBytes(p, f.bytes);
            break;
        }
    }
    out.putKey(QByteArray::fromRawData(st.columnData(from.outKey), keyLength_));
}

bool TIBTable::internalFetch(RowFormat::Writer& out)
{
    Prepared& sel = statements_[int(Stmt::Select)];
    if (!database_->serverCall([&] { return sel.statement.fetch(); }))
        return false;
    packRow(sel, out);
    return true;
}

QString TIBTable::noInsertQuery()
{
    return QStringLiteral("Cannot insert into dataset. (No insert query)");
}

void TIBTable::internalCheckEdit()
{
    // The first edit prepares the update: a refusal is known before anything is typed.
    if (!ready(Stmt::Update))
        throw EIBClientError(QStringLiteral("Cannot update. (No update query)"));
}

void TIBTable::internalCheckInsert()
{
    // The insert is prepared at the post, when it is known which columns it leaves to the server.
    if (!statementAvailable(Stmt::Insert))
        throw EIBClientError(noInsertQuery());
}

void TIBTable::internalCheckDelete()
{
    if (!ready(Stmt::Delete))
        throw EIBClientError(QStringLiteral("Cannot delete from dataset. (No delete query)"));
}

void TIBTable::bindPacked(Prepared& p, const char* packed, const RowValues* pending)
{
    const RowFormat& format = rowFormat();
    for (int i = 0; i < int(p.paramFields.size()); ++i) {
        const int f = p.paramFields[size_t(i)];
        if (f == KeyParam) {
            p.statement.setParamOctetsInPlace(i, packed, format.keyLength());
        } else if (f < 0 || f >= format.columnCount() || format.isNull(packed, f)) {
            p.statement.setParamNull(i);
        } else if (format.column(f).storage != Storage::FixedText) {
            rowbinding::setParamInPlace(p.statement, i, format.column(f).storage, format.column(f).scale,
                                        format.columnData(packed, f));
        } else if (pending && pendingColumnChanged(f)) {
            // Fixed-length text changed in the pending row goes by value, whole, for the server to
            // refuse a value too long (the packed row holds it cut to the column); untouched, it
            // goes as the cached bytes exactly.
            rowbinding::setParam(p.statement, i, pending->values[size_t(f)]);
        } else {
            rowbinding::setParamFixedTextInPlace(p.statement, i, format.columnData(packed, f), format.column(f).maxBytes);
        }
    }
}

bool TIBTable::keyTellsFound() const
{
    return database_->attachment().remote() && !isView_;
}

void TIBTable::checkFound(Prepared& p, const char* nothingDone)
{
    // An update or delete by a key that matches nothing succeeds with no row changed (and
    // returns a null key): that is no post and no delete.
    const bool found = p.outKey >= 0 ? !p.statement.columnNull(p.outKey)
                                     : database_->serverCall([&] { return p.statement.affectedRows(); }) > 0;
    if (!found)
        throw EIBRowNotFound(QStringLiteral("The row was not found in the database; another user may have "
                                            "changed or deleted it. %1").arg(QLatin1String(nothingDone)));
}

void TIBTable::internalPost(const RowValues& row, bool inserting)
{
    if (!statementAvailable(inserting ? Stmt::Insert : Stmt::Update))
        inserting ? internalCheckInsert() : internalCheckEdit();
    if (!inserting && !ready(Stmt::Update))
        internalCheckEdit();
    // A new row leaves out the columns the server fills that were left null: sent as NULL, they
    // would defeat the default or identity and be refused as null.
    Prepared& p = inserting ? insertLeavingOut(leftOutOfInsert(row)) : statements_[int(Stmt::Update)];
    if (inserting)
        lastInsert_ = &p;
    // The values go from the row as it will be cached, so what the server stores and what the
    // cache shows are the same bytes.
    bindPacked(p, packedPending(), &row);
    database_->serverCall([&] { p.statement.execute(transaction_->handle()); });
    if (!inserting)
        checkFound(p, "Nothing was saved");
}

void TIBTable::internalAfterPost(int displayRow, bool inserted)
{
    if (isView_) {
        // Read back: a view's triggers and expressions may have given the row other values than
        // those posted, and its statements return nothing to trust.
        readRowBack(inserted ? Stmt::RowByFields : Stmt::RowByKey, displayRow);
        return;
    }
    // The insert returned the row as stored, with its real key: that is the re-read. An updated
    // row keeps its key; its returned values replace it only when ForcedRefresh asks for it or
    // the server may have given a field a value of its own.
    if (!inserted && ((!forcedRefresh_ && !needsReread_) || !updateReturnsRow()))
        return;
    RowFormat::Writer w(rowFormat());
    packRow(inserted && lastInsert_ ? *lastInsert_ : statements_[int(Stmt::Update)], w);
    // The bytes as the server sent them, not decoded and encoded again.
    replacePackedRow(displayRow, w.row());
}

void TIBTable::readRowBack(Stmt which, int displayRow)
{
    Prepared& p = statements_[int(which)];
    if (!p.available)
        return;
    bindPacked(p, packedRowAt(displayRow));
    try {
        if (!database_->serverCall([&] { return p.statement.executeForRow(transaction_->handle()); }))
            return;
    } catch (const EIBInterBaseError& e) {
        // More than one row shows the key's values (a view that repeats a joined table's row):
        // none of them is taken for the posted one.
        const auto& codes = e.gdsCodes();
        if (!database_->connected() || std::find(codes.begin(), codes.end(), singletonSelectCode) == codes.end())
            throw;
        return;
    }
    RowFormat::Writer w(rowFormat());
    packRow(p, w);
    replacePackedRow(displayRow, w.row());
}

void TIBTable::internalDelete(int displayRow)
{
    Prepared& p = statements_[int(Stmt::Delete)];
    if (!p.available)
        internalCheckDelete();
    bindPacked(p, packedRowAt(displayRow));
    database_->serverCall([&] { p.statement.execute(transaction_->handle()); });
    checkFound(p, "Nothing was deleted");
}

void TIBTable::connectionLost() noexcept
{
    for (Prepared& p : statements_) {
        p.statement.forget();
        p.available = false;
        p.deferred = false;
    }
    for (auto& [leftOut, p] : insertVariants_)
        p.statement.forget();
    insertVariants_.clear();
    lastInsert_ = nullptr;
    closeAfterLostConnection();
}

void TIBTable::databaseDestroyed()
{
    connectionLost();
    database_ = nullptr;
}

void TIBTable::transactionDestroyed()
{
    try {
        close();
    } catch (...) {
        connectionLost();
    }
    transaction_ = nullptr;
}
