#include "ib/IBTable.h"

#include "ib/IBDatabase.h"
#include "ib/IBErrors.h"
#include "ib/IBTransaction.h"
#include "ib/RowBinding.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <utility>

namespace {

const QString dbKeyName = QStringLiteral("IBX_INTERNAL_DBKEY");
// isc_string_truncation: a value longer than the room it is cast to.
constexpr long stringTruncationCode = 335544914;

int bytesPerChar(int charsetId)
{
    switch (charsetId & 0xff) {
    case 3: return 3;   // UNICODE_FSS
    case 4: return 4;   // UTF8
    case 5: case 6: case 8: case 44: case 56: case 57: case 67: case 68: return 2;  // multi-byte Asian sets
    default: return 1;
    }
}

// The converter name of a Firebird character set narrower than Unicode, by its id; empty for
// NONE, OCTETS, the Unicode sets, and the two sets the converters do not know (NEXT, CYRL), whose
// text the server alone checks.
QByteArray charsetConverterName(int id)
{
    switch (id) {
    case 2: return "US-ASCII";
    case 5: return "Shift_JIS";   // SJIS_0208
    case 6: return "EUC-JP";      // EUCJ_0208
    case 9: return "ibm-737";     // DOS737
    case 10: return "IBM437";
    case 11: return "IBM850";
    case 12: return "IBM865";
    case 13: return "IBM860";
    case 14: return "IBM863";
    case 15: return "IBM775";
    case 16: return "IBM00858";
    case 17: return "IBM862";
    case 18: return "IBM864";
    case 21: return "ISO-8859-1";
    case 22: return "ISO-8859-2";
    case 23: return "ISO-8859-3";
    case 34: return "ISO-8859-4";
    case 35: return "ISO-8859-5";
    case 36: return "ISO-8859-6";
    case 37: return "ISO-8859-7";
    case 38: return "ISO-8859-8";
    case 39: return "ISO-8859-9";
    case 40: return "ISO-8859-13";
    case 44: return "EUC-KR";      // KSC_5601
    case 45: return "IBM852";
    case 46: return "IBM857";
    case 47: return "IBM861";
    case 48: return "IBM866";
    case 49: return "IBM869";
    case 51: return "windows-1250";
    case 52: return "windows-1251";
    case 53: return "windows-1252";
    case 54: return "windows-1253";
    case 55: return "windows-1254";
    case 56: return "Big5";
    case 57: return "GB2312";
    case 58: return "windows-1255";
    case 59: return "windows-1256";
    case 60: return "windows-1257";
    case 63: return "KOI8-R";
    case 64: return "KOI8-U";
    case 65: return "windows-1258";
    case 66: return "TIS-620";
    case 67: return "GBK";
    case 68: return "ibm-943_P15A-2003";  // CP943C
    case 69: return "GB18030";
    default: return {};
    }
}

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

QString TIBTable::statementText(Stmt which) const
{
    const Prepared& p = statements_[int(which)];
    return p.available ? p.text : QString();
}

bool TIBTable::statementAvailable(Stmt which) const
{
    return statements_[int(which)].available;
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

QString TIBTable::selectText() const
{
    const QString t = quote(tableName_);
    return QStringLiteral("select ") + t + QStringLiteral(".*, RDB$DB_KEY as ") + dbKeyName + QStringLiteral(" from ") + t;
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
        if (defaultIndex_ && !primaryFields_.isEmpty())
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
        database_->serverCall([&] { sel.statement.execute(transaction_->handle()); });
        setFieldDefs(defs, keyLength_);
    } catch (...) {
        freeStatements();
        throw;
    }
}

void TIBTable::readCatalogue()
{
    // In-process a request costs nothing, and the engine gives the rows sooner than it builds the
    // one row's lists below; across a network each request costs a round trip.
    if (!database_->attachment().remote()) {
        readCatalogueByRows();
        return;
    }
    // One select of one row, sent, run and answered in one round trip, in the table's own
    // transaction (started already, so the read costs no start and commit of its own): the
    // relation's system flag (null: no such relation), each column of each index (an index on an
    // expression has none and is left out), and the columns' marks unless this run knows them.
    // Lists are items joined by ASCII 1, fields of an item by ASCII 2: characters no name holds.
    const QString relation = relationName();
    QString literal = relation;
    literal.replace(QLatin1Char('\''), QStringLiteral("''"));
    literal = QLatin1Char('\'') + literal + QLatin1Char('\'');
    const bool marksKnown = database_->columnMarksKnown(relation);
    const QString sql =
        QStringLiteral("select (select coalesce(r.rdb$system_flag, 0) from rdb$relations r where r.rdb$relation_name = %1), "
                       "cast((select list(trim(trailing from i.rdb$index_name) || ascii_char(2) || coalesce(i.rdb$unique_flag, 0) "
                       "|| ascii_char(2) || coalesce(i.rdb$index_type, 0) || ascii_char(2) || s.rdb$field_position "
                       "|| ascii_char(2) || trim(trailing from s.rdb$field_name), ascii_char(1)) "
                       "from rdb$indices i join rdb$index_segments s on s.rdb$index_name = i.rdb$index_name "
                       "where i.rdb$relation_name = %1) as varchar(8191) character set utf8), %2 from rdb$database")
            .arg(literal,
                 marksKnown ? QStringLiteral("cast(null as varchar(1) character set utf8)")
                            : QStringLiteral(
                                  "cast((select list(trim(trailing from rf.rdb$field_name) "
                                  "|| ascii_char(2) || (case when f.rdb$computed_blr is null then 0 else 1 end) "
                                  "|| ascii_char(2) || (case when rf.rdb$default_source is null and f.rdb$default_source is null "
                                  "and rf.rdb$identity_type is null then 0 else 1 end) "
                                  "|| ascii_char(2) || coalesce(f.rdb$field_precision, 0) "
                                  "|| ascii_char(2) || %2 || ascii_char(2) || coalesce(f.rdb$character_set_id, -1), ascii_char(1)) "
                                  "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
                                  "where rf.rdb$relation_name = %1) as varchar(8191) character set utf8)")
                                  .arg(literal, TIBDatabase::filledByTriggerSql()));
    ibclient::Column flag, list;
    flag.type = ibclient::SqlType::Long;
    list.type = ibclient::SqlType::Varying;
    list.subType = 4;  // UTF8
    list.length = 8191 * 4;
    ibclient::Statement st;
    try {
        database_->serverCall([&] {
            st.executeOnce(database_->attachment(), transaction_->handle(), sql, database_->sqlDialect(), {flag, list, list});
        });
    } catch (const EIBInterBaseError& e) {
        // A table with more columns or indexes than one row holds (string truncation): row by row.
        const auto& codes = e.gdsCodes();
        if (!database_->connected() || std::find(codes.begin(), codes.end(), stringTruncationCode) == codes.end())
            throw;
        readCatalogueByRows();
        return;
    }
    const QVariant flagValue = rowbinding::columnValue(st, 0);
    systemFlag_ = flagValue.toInt();
    auto items = [&](int column) {
        std::vector<QStringList> out;
        const QString text = rowbinding::columnValue(st, column).toString();
        if (!text.isEmpty())
            for (const QString& item : text.split(QChar(1)))
                out.push_back(item.split(QChar(2)));
        return out;
    };
    std::vector<IndexSegment> segments;
    for (const QStringList& f : items(1))
        if (f.size() == 5)
            segments.push_back({f[0], f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4]});
    takeIndexes(std::move(segments));
    // Only a relation that exists is remembered: one made later in the run is asked about again.
    if (!marksKnown && !flagValue.isNull()) {
        QHash<QString, ColumnMarks> marks;
        for (const QStringList& f : items(2)) {
            if (f.size() != 6)
                continue;
            ColumnMarks m;
            m.computed = f[1].toInt() != 0;
            m.hasDefault = f[2].toInt() != 0;
            m.precision = f[3].toInt();
            m.filledByTrigger = f[4].toInt() != 0;
            m.charsetId = f[5].toInt();
            marks.insert(f[0], m);
        }
        database_->keepColumnMarks(relation, marks);
    }
}

void TIBTable::readCatalogueByRows()
{
    const auto rows = database_->catalogueQuery(QStringLiteral(
        "select coalesce(r.rdb$system_flag, 0), i.rdb$index_name, i.rdb$unique_flag, i.rdb$index_type, "
        "s.rdb$field_position, s.rdb$field_name "
        "from rdb$relations r "
        "left join rdb$indices i on i.rdb$relation_name = r.rdb$relation_name "
        "left join rdb$index_segments s on s.rdb$index_name = i.rdb$index_name "
        "where r.rdb$relation_name = ?"), {relationName()});
    systemFlag_ = rows.empty() ? 0 : rows[0][0].toInt();
    std::vector<IndexSegment> segments;
    for (const auto& row : rows)
        if (!row[5].isNull())
            segments.push_back({TIBDatabase::catalogueName(row[1]), row[2].toInt(), row[3].toInt(), row[4].toInt(),
                                TIBDatabase::catalogueName(row[5])});
    takeIndexes(std::move(segments));
    (void)database_->columnMarks(relationName());
}

void TIBTable::takeIndexes(std::vector<IndexSegment> segments)
{
    // In the order of index names, each index's columns in their order.
    std::sort(segments.begin(), segments.end(), [](const IndexSegment& a, const IndexSegment& b) {
        return a.index != b.index ? a.index < b.index : a.position < b.position;
    });
    indexDefs_.clear();
    primaryFields_.clear();
    QVariantMap current;
    QStringList fields;
    auto flush = [&] {
        if (current.isEmpty())
            return;
        current.insert(QStringLiteral("Fields"), fields.join(QLatin1Char(';')));
        indexDefs_.append(current);
        current.clear();
        fields.clear();
    };
    for (const IndexSegment& seg : segments) {
        const bool primary = seg.index.startsWith(QLatin1String("RDB$PRIMARY"));
        if (current.value(QStringLiteral("Name")).toString() != seg.index) {
            flush();
            QStringList options;
            if (primary)
                options << QStringLiteral("ixPrimary");
            if (primary || seg.unique == 1)
                options << QStringLiteral("ixUnique");
            if (seg.type == 1)
                options << QStringLiteral("ixDescending");
            current.insert(QStringLiteral("Name"), seg.index);
            current.insert(QStringLiteral("Options"), options);
        }
        fields << seg.field;
        if (primary)
            primaryFields_ << seg.field;
    }
    flush();
}

void TIBTable::buildFields(std::vector<FieldDef>& defs)
{
    ibclient::Statement& st = statements_[int(Stmt::Select)].statement;
    const auto& marks = database_->columnMarks(relationName());
    fieldColumns_.clear();
    keyColumn_ = -1;
    needsReread_ = false;
    const int dialect = database_->sqlDialect();
    const bool utf8 = database_->attachment().utf8Text();
    for (int i = 0; i < int(st.columns().size()); ++i) {
        ibclient::Column col = st.columns()[size_t(i)];
        if (col.alias == dbKeyName) {
            keyColumn_ = i;
            keyLength_ = col.length;
            continue;
        }
        if (dialect == 1 && col.type == ibclient::SqlType::Long && col.scale < -4) {
            st.coerceToDouble(i);
            col = st.columns()[size_t(i)];
        }
        const ColumnMarks mark = marks.value(col.name);
        FieldDef def;
        def.name = col.name;
        def.computed = mark.computed;
        def.hasDefault = mark.hasDefault;
        def.readOnly = mark.computed;
        // Not required when the server gives the column a value of its own: its default or
        // identity (the insert then leaves it out), or a BEFORE INSERT trigger that names it.
        def.required = !col.nullable && !mark.hasDefault && !mark.computed && !mark.filledByTrigger;
        int bytes = 0;
        auto decimalOr = [&](FieldKind plain, Storage storage, int size, int defaultPrecision) {
            bytes = size;
            def.storage = {storage, 0};
            if (col.scale < 0) {
                def.kind = FieldKind::Decimal;
                def.scale = -col.scale;
                def.size = mark.precision > 0 ? mark.precision : defaultPrecision;
            } else {
                def.kind = plain;
            }
        };
        switch (col.type) {
        case ibclient::SqlType::Text:
        case ibclient::SqlType::Varying: {
            // The bytes stay as the server sends them in the connection's character set (a NONE
            // or OCTETS column: its own bytes); the encoding says how they read as characters.
            // The describe gives the room in bytes: characters times the set's longest one.
            const TextEncoding encoding = rowbinding::textEncoding(col.subType, utf8);
            const bool fixed = col.type == ibclient::SqlType::Text;
            def.kind = fixed ? FieldKind::FixedChar : FieldKind::String;
            def.storage = {fixed ? Storage::FixedText : Storage::VarText, col.length, encoding};
            def.size = encoding == TextEncoding::Hex ? col.length * 2 : col.length / bytesPerChar(col.subType);
            // Sent and read as Unicode, stored in the column's own set: what that set cannot hold
            // is refused as it is typed, not by the server's transliteration at the post.
            if (encoding == TextEncoding::Utf8)
                def.charsetName = charsetConverterName(mark.charsetId);
            bytes = col.length;
            break;
        }
        case ibclient::SqlType::Short: decimalOr(FieldKind::Integer, Storage::Int16, 2, 4); break;
        case ibclient::SqlType::Long: decimalOr(FieldKind::Integer, Storage::Int32, 4, 9); break;
        case ibclient::SqlType::Int64: decimalOr(FieldKind::LargeInt, Storage::Int64, 8, 18); break;
        case ibclient::SqlType::Float: def.kind = FieldKind::Float; def.storage = {Storage::Float32, 0}; bytes = 4; break;
        case ibclient::SqlType::Double: def.kind = FieldKind::Float; def.storage = {Storage::Float64, 0}; bytes = 8; break;
        case ibclient::SqlType::Date: def.kind = FieldKind::Date; def.storage = {Storage::Date, 0}; bytes = 4; break;
        case ibclient::SqlType::Time: def.kind = FieldKind::Time; def.storage = {Storage::Time, 0}; bytes = 4; break;
        case ibclient::SqlType::Timestamp: def.kind = FieldKind::DateTime; def.storage = {Storage::Timestamp, 0}; bytes = 8; break;
        case ibclient::SqlType::Blob:
            def.kind = col.subType == 1 ? FieldKind::Memo : FieldKind::Blob;
            def.storage = {Storage::BlobId, 0};
            bytes = 8;
            break;
        case ibclient::SqlType::Boolean: def.kind = FieldKind::Boolean; def.storage = {Storage::Boolean, 0}; bytes = 1; break;
        case ibclient::SqlType::Other:
            continue;  // no field kind: left out of the table and of every statement
        }
        if (def.computed || def.hasDefault)
            needsReread_ = true;
        fieldColumns_.push_back({i, def.storage.storage, bytes, col.name, !def.computed,
                                 !def.computed && def.hasDefault && !col.nullable});
        defs.push_back(def);
    }
    if (keyColumn_ < 0)
        throw EIBClientError(QStringLiteral("The select of %1 returned no database key").arg(tableName_));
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
    try {
        database_->serverCall([&] {
            p.statement.prepare(database_->attachment(), transaction_->handle(), p.text, database_->sqlDialect());
        });
        p.available = true;
    } catch (const EIBInterBaseRoleError&) {
        // No permission for this statement: only this statement is unavailable.
    }
}

void TIBTable::fillsRows(Stmt which, std::vector<int> outColumns, int outKey)
{
    fillInto(statements_[int(which)], std::move(outColumns), outKey);
}

void TIBTable::fillInto(Prepared& p, std::vector<int> outColumns, int outKey)
{
    const Prepared& sel = statements_[int(Stmt::Select)];
    p.outColumns = std::move(outColumns);
    p.outKey = outKey;
    if (!p.available)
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
    QStringList writable;
    for (const FieldColumn& f : fieldColumns_)
        if (f.writable)
            writable << f.name;
    if (systemFlag_ != 0 || keyLength_ != 8 || writable.isEmpty()) {
        readOnly_ = true;
        return;
    }
    // Each "?" marker is written together with what it binds: a field's place, or the key.
    std::vector<int> params;
    auto byKey = [&] {
        params.push_back(KeyParam);
        return QStringLiteral(" where RDB$DB_KEY = ?");
    };
    auto take = [&] { return std::exchange(params, {}); };
    const QString t = quote(tableName_);
    // The insert (and the update when the row is to be read back) returns the row as the server
    // stored it (defaults, triggers, computed values) with its key, in the same round trip: no row
    // needs reading back. The update and the delete return the key, null when no row matched.
    try {
        prepareUpdate(forcedRefresh_ || needsReread_);
        // The insert's markers follow its column list, one each in the same order.
        const QString insert = insertText(QString(), params);
        prepare(Stmt::Insert, insert, take());
        fillsRows(Stmt::Insert, everyField(), int(fieldColumns_.size()));
        // A new row usually leaves every column the server fills empty: that insert is ready too.
        QString allFilled;
        for (const FieldColumn& f : fieldColumns_)
            allFilled += QLatin1Char(f.serverFills ? '1' : '0');
        if (statements_[int(Stmt::Insert)].available && allFilled.contains(QLatin1Char('1')))
            prepareInsertLeavingOut(allFilled);
        const QString text = QStringLiteral("delete from ") + t + byKey();  // before take(): byKey() adds the marker
        prepare(Stmt::Delete, keyTellsFound() ? text + QStringLiteral(" returning RDB$DB_KEY") : text, take());
        statements_[int(Stmt::Delete)].outKey = keyTellsFound() ? 0 : -1;
    } catch (const EIBInterBaseError& e) {
        if (!database_->connected())
            throw;
        // Any other refusal makes the table read-only for the rest of the run, without a message:
        // a login with only the right to read browses the table. A refusal for another reason
        // (a view the server cannot change, say) would leave nothing but the later "No insert
        // query" to go by, so its reason is kept and said once on standard error.
        readOnly_ = true;
        if (!dynamic_cast<const EIBInterBaseRoleError*>(&e)) {
            modifyRefusal_ = e.message();
            const QByteArray text = QString(modifyRefusal_).replace(QStringLiteral("\r\n"), QStringLiteral("\n  ")).toLocal8Bit();
            std::fprintf(stderr, "Table %s is read-only: the server refused to prepare its changes:\n  %s\n",
                         tableName_.toLocal8Bit().constData(), text.constData());
        }
        for (int i = int(Stmt::Update); i < int(Stmt::Count); ++i) {
            statements_[i].statement.free();
            statements_[i].available = false;
        }
        insertVariants_.clear();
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
    if (columns.isEmpty())
        return t + QStringLiteral(" default values") + returningWholeRow();
    return t + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QStringLiteral(") values (")
           + QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + QStringLiteral(")")
           + returningWholeRow();
}

TIBTable::Prepared& TIBTable::insertLeavingOut(const QString& leftOut)
{
    if (!leftOut.contains(QLatin1Char('1')))
        return statements_[int(Stmt::Insert)];
    auto it = insertVariants_.find(leftOut);
    if (it != insertVariants_.end() && it->second.available)
        return it->second;
    Prepared& p = prepareInsertLeavingOut(leftOut);
    if (!p.available)
        internalCheckInsert();
    return p;
}

TIBTable::Prepared& TIBTable::prepareInsertLeavingOut(const QString& leftOut)
{
    Prepared& p = insertVariants_[leftOut];
    std::vector<int> params;
    const QString text = insertText(leftOut, params);
    prepareInto(p, text, std::move(params));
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
    if (on && active() && !updateReturnsRow() && statements_[int(Stmt::Update)].available)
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

void TIBTable::internalCheckEdit()
{
    if (!statements_[int(Stmt::Update)].available)
        throw EIBClientError(QStringLiteral("Cannot update. (No update query)"));
}

void TIBTable::internalCheckInsert()
{
    if (!statements_[int(Stmt::Insert)].available)
        throw EIBClientError(QStringLiteral("Cannot insert into dataset. (No insert query)"));
}

void TIBTable::internalCheckDelete()
{
    if (!statements_[int(Stmt::Delete)].available)
        throw EIBClientError(QStringLiteral("Cannot delete from dataset. (No delete query)"));
}

int TIBTable::fieldIndexOf(const QString& column) const
{
    for (int i = 0; i < int(fieldColumns_.size()); ++i)
        if (fieldColumns_[size_t(i)].name == column)
            return i;
    return -1;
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
    return database_->attachment().remote();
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
    if (!statements_[int(inserting ? Stmt::Insert : Stmt::Update)].available)
        inserting ? internalCheckInsert() : internalCheckEdit();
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
