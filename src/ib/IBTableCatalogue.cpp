// What a table is made of, read from the database catalogue at its opening: the select that
// gives its rows and their database key, the columns' marks (defaults, identity, computed, the
// character set, what a trigger fills), the primary key and the other indexes, and the fields
// built from them. TIBTable's opening, its statements and its row operations are in IBTable.cpp.
#include "ib/IBTable.h"

#include "ib/IBDatabase.h"
#include "ib/IBErrors.h"
#include "ib/IBTransaction.h"
#include "ib/RowBinding.h"

#include <algorithm>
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

QString TIBTable::selectText() const
{
    const QString t = quote(tableName_);
    return QStringLiteral("select ") + t + QStringLiteral(".*, RDB$DB_KEY as ") + dbKeyName + QStringLiteral(" from ") + t;
}

QString TIBTable::rowReadText(const QString& condition) const
{
    // Its own text, not the browsing select's: a row is read back whatever order or filter the
    // browsing asks for.
    const QString t = quote(tableName_);
    return QStringLiteral("select ") + t + QStringLiteral(".*, RDB$DB_KEY as ") + dbKeyName + QStringLiteral(" from ") + t
           + QStringLiteral(" where ") + condition;
}

QString TIBTable::viewKeyFieldsSql(const QString& relation)
{
    // The view's columns that show the whole primary key of one of the relations it reads (a
    // relation whose key the view shows only in part gives none). A relation that is no view has
    // none, and its answer costs nothing.
    return QStringLiteral(
               "select list(trim(trailing from vf.rdb$field_name), ascii_char(1)) from rdb$relation_fields vf "
               "join rdb$view_relations vr on vr.rdb$view_name = vf.rdb$relation_name and vr.rdb$view_context = vf.rdb$view_context "
               "join rdb$relation_constraints rc on rc.rdb$relation_name = vr.rdb$relation_name "
               "and rc.rdb$constraint_type = 'PRIMARY KEY' "
               "join rdb$index_segments s on s.rdb$index_name = rc.rdb$index_name and s.rdb$field_name = vf.rdb$base_field "
               "where vf.rdb$relation_name = %1 and not exists (select 1 from rdb$index_segments s2 "
               "where s2.rdb$index_name = rc.rdb$index_name and not exists (select 1 from rdb$relation_fields vf2 "
               "where vf2.rdb$relation_name = vf.rdb$relation_name and vf2.rdb$view_context = vf.rdb$view_context "
               "and vf2.rdb$base_field = s2.rdb$field_name))")
        .arg(relation);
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
    // Then whether the relation is a view, and which of a view's columns identify its rows.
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
                       "where i.rdb$relation_name = %1) as varchar(8191) character set utf8), %2, "
                       "(select case when r.rdb$view_blr is null then 0 else 1 end from rdb$relations r "
                       "where r.rdb$relation_name = %1), cast((%3) as varchar(8191) character set utf8) from rdb$database")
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
                                  .arg(literal, TIBDatabase::filledByTriggerSql()),
                 viewKeyFieldsSql(literal));
    ibclient::Column flag, list;
    flag.type = ibclient::SqlType::Long;
    list.type = ibclient::SqlType::Varying;
    list.subType = 4;  // UTF8
    list.length = 8191 * 4;
    ibclient::Statement st;
    try {
        database_->serverCall([&] {
            st.executeOnce(database_->attachment(), transaction_->handle(), sql, database_->sqlDialect(),
                           {flag, list, list, flag, list});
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
    isView_ = rowbinding::columnValue(st, 3).toInt() != 0;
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
    viewKeyFields_.clear();
    for (const QStringList& f : items(4))
        viewKeyFields_ << f.value(0);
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
        "s.rdb$field_position, s.rdb$field_name, case when r.rdb$view_blr is null then 0 else 1 end "
        "from rdb$relations r "
        "left join rdb$indices i on i.rdb$relation_name = r.rdb$relation_name "
        "left join rdb$index_segments s on s.rdb$index_name = i.rdb$index_name "
        "where r.rdb$relation_name = ?"), {relationName()});
    systemFlag_ = rows.empty() ? 0 : rows[0][0].toInt();
    isView_ = !rows.empty() && rows[0][6].toInt() != 0;
    viewKeyFields_.clear();
    if (isView_) {
        const auto keys = database_->catalogueQuery(
            QStringLiteral("select cast((%1) as varchar(8191) character set utf8) from rdb$database")
                .arg(viewKeyFieldsSql(QStringLiteral("cast(? as varchar(63) character set utf8)"))),
            {relationName()});
        if (!keys.empty() && !keys[0][0].isNull())
            viewKeyFields_ = keys[0][0].toString().split(QChar(1));
    }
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
            const TextEncoding encoding = rowbinding::textEncoding(col.subType);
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
