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

namespace {

// The catalogue's answer about one relation, in one form whatever road it came by: the
// relation's scalars, then per list its items, each item's fields in order.
struct CatalogueAnswer {
    QVariant systemFlag;  // null: no such relation
    bool isView = false;
    bool superuser = false;
    std::vector<QStringList> lists[4];
};

enum CatalogueList { Indexes, Marks, ViewKeys, Rights };

// One question of the catalogue that has a list for answer: an expression per item (its fields
// joined by ASCII 2, as the items of a list are by ASCII 1: characters no name holds), and where
// the items come from. `%1` stands for the relation's name as a literal.
struct ListQuestion {
    QString item;
    QString from;
};

// A catalogue expression, 1 or 0, of the column `rf` (an RDB$RELATION_FIELDS row): whether an
// active BEFORE INSERT trigger of its table, not a system one, names it as NEW.<name>.
QString filledByTriggerSql()
{
    // A trigger type below 8192 belongs to a table; odd is BEFORE; the type plus one holds up to
    // three actions of two bits each from bit 1, insert being 1 (cast: in dialect 1 the sum is a
    // double, which the bit functions refuse). The name is looked for as
    // NEW.NAME and NEW."NAME" in the upper-cased source: a trigger that names the column at all
    // is taken to fill it, one that does not (or spells it otherwise) leaves it required.
    return QStringLiteral(
        "(case when exists (select 1 from rdb$triggers t where t.rdb$relation_name = rf.rdb$relation_name "
        "and coalesce(t.rdb$trigger_inactive, 0) = 0 and coalesce(t.rdb$system_flag, 0) = 0 "
        "and t.rdb$trigger_type < 8192 and bin_and(t.rdb$trigger_type, 1) = 1 "
        "and (bin_and(bin_shr(cast(t.rdb$trigger_type + 1 as integer), 1), 3) = 1 "
        "or bin_and(bin_shr(cast(t.rdb$trigger_type + 1 as integer), 3), 3) = 1 "
        "or bin_and(bin_shr(cast(t.rdb$trigger_type + 1 as integer), 5), 3) = 1) "
        "and (position('NEW.' || upper(trim(trailing from rf.rdb$field_name)) in upper(t.rdb$trigger_source)) > 0 "
        "or position('NEW.\"' || upper(trim(trailing from rf.rdb$field_name)) || '\"' in upper(t.rdb$trigger_source)) > 0)) "
        "then 1 else 0 end)");
}

ListQuestion listQuestion(CatalogueList which)
{
    switch (which) {
    case Indexes:
        // Each column of each index (an index on an expression has none and is left out).
        return {QStringLiteral("trim(trailing from i.rdb$index_name) || ascii_char(2) || coalesce(i.rdb$unique_flag, 0) "
                               "|| ascii_char(2) || coalesce(i.rdb$index_type, 0) || ascii_char(2) || s.rdb$field_position "
                               "|| ascii_char(2) || trim(trailing from s.rdb$field_name)"),
                QStringLiteral("from rdb$indices i join rdb$index_segments s on s.rdb$index_name = i.rdb$index_name "
                               "where i.rdb$relation_name = %1")};
    case Marks:
        // Each column: computed, defaulted (an identity counts), precision, filled by a trigger,
        // character set.
        return {QStringLiteral("trim(trailing from rf.rdb$field_name) "
                               "|| ascii_char(2) || (case when f.rdb$computed_blr is null then 0 else 1 end) "
                               "|| ascii_char(2) || (case when rf.rdb$default_source is null and f.rdb$default_source is null "
                               "and rf.rdb$identity_type is null then 0 else 1 end) "
                               "|| ascii_char(2) || coalesce(f.rdb$field_precision, 0) "
                               "|| ascii_char(2) || ")
                    + filledByTriggerSql()
                    + QStringLiteral(" || ascii_char(2) || coalesce(f.rdb$character_set_id, -1)"),
                QStringLiteral("from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
                               "where rf.rdb$relation_name = %1")};
    case ViewKeys:
        // The view's columns that show the whole primary key of one of the relations it reads (a
        // relation whose key the view shows only in part gives none); a table has none.
        return {QStringLiteral("trim(trailing from vf.rdb$field_name)"),
                QStringLiteral(
                    "from rdb$relation_fields vf "
                    "join rdb$view_relations vr on vr.rdb$view_name = vf.rdb$relation_name and vr.rdb$view_context = vf.rdb$view_context "
                    "join rdb$relation_constraints rc on rc.rdb$relation_name = vr.rdb$relation_name "
                    "and rc.rdb$constraint_type = 'PRIMARY KEY' "
                    "join rdb$index_segments s on s.rdb$index_name = rc.rdb$index_name and s.rdb$field_name = vf.rdb$base_field "
                    "where vf.rdb$relation_name = %1 and not exists (select 1 from rdb$index_segments s2 "
                    "where s2.rdb$index_name = rc.rdb$index_name and not exists (select 1 from rdb$relation_fields vf2 "
                    "where vf2.rdb$relation_name = vf.rdb$relation_name and vf2.rdb$view_context = vf.rdb$view_context "
                    "and vf2.rdb$base_field = s2.rdb$field_name))")};
    case Rights:
        // The privileges on the relation (S, I, U, D, R) granted to the current user, to PUBLIC, to
        // the current role or to a role granted to the user.
        return {QStringLiteral("trim(p.rdb$privilege)"),
                QStringLiteral("from rdb$user_privileges p where p.rdb$relation_name = %1 and p.rdb$object_type = 0 "
                               "and (p.rdb$user = 'PUBLIC' or (p.rdb$user = current_user and p.rdb$user_type = 8) "
                               "or (p.rdb$user_type = 13 and (p.rdb$user = current_role or p.rdb$user in "
                               "(select m.rdb$relation_name from rdb$user_privileges m where m.rdb$privilege = 'M' "
                               "and m.rdb$user = current_user and m.rdb$user_type = 8))))")};
    }
    return {};
}

// The relation's scalars: its system flag (null: no such relation), whether it is a view, and
// whether the user holds every right on it without a grant (SYSDBA, the RDB$ADMIN role, the owner
// of the relation or of the database).
QString scalarsSql()
{
    return QStringLiteral(
        "(select coalesce(r.rdb$system_flag, 0) from rdb$relations r where r.rdb$relation_name = %1), "
        "(select case when r.rdb$view_blr is null then 0 else 1 end from rdb$relations r where r.rdb$relation_name = %1), "
        "(select case when current_user = 'SYSDBA' or current_role = 'RDB$ADMIN' or r.rdb$owner_name = current_user "
        "or exists (select 1 from rdb$relations d where d.rdb$relation_name = 'RDB$DATABASE' "
        "and d.rdb$owner_name = current_user) then 1 else 0 end from rdb$relations r where r.rdb$relation_name = %1)");
}

constexpr int listChars = 8191;

QString varcharList(const QString& expression)
{
    // In one pass: the expression holds the relation's marker (%1) for later.
    return QStringLiteral("cast(%1 as varchar(%2) character set utf8)").arg(expression, QString::number(listChars));
}

// The whole question as one row: the scalars, then each list with its items joined. Across a
// network this is sent, run and answered in one round trip.
QString oneRowSql(const QString& literal, bool withMarks)
{
    QString sql = QStringLiteral("select ") + scalarsSql();
    for (CatalogueList which : {Indexes, Marks, ViewKeys, Rights}) {
        const ListQuestion q = listQuestion(which);
        sql += QStringLiteral(", ")
               + (which == Marks && !withMarks ? varcharList(QStringLiteral("null"))
                                               : varcharList(QStringLiteral("(select list(") + q.item
                                                             + QStringLiteral(", ascii_char(1)) ") + q.from + QLatin1Char(')')));
    }
    return (sql + QStringLiteral(" from rdb$database")).arg(literal);
}

// The same question as rows: the scalars' row (list -1), then a row per item of each list,
// whatever the lists' lengths. In-process the engine gives these sooner than it builds the lists.
QString rowsSql(const QString& literal, bool withMarks)
{
    QString sql = QStringLiteral("select -1, ") + scalarsSql() + QStringLiteral(", ")
                  + varcharList(QStringLiteral("null")) + QStringLiteral(" from rdb$database");
    for (CatalogueList which : {Indexes, Marks, ViewKeys, Rights}) {
        if (which == Marks && !withMarks)
            continue;
        const ListQuestion q = listQuestion(which);
        sql += QStringLiteral(" union all select %1, null, null, null, ").arg(int(which)) + varcharList(q.item)
               + QLatin1Char(' ') + q.from;
    }
    return sql.arg(literal);
}

void takeItems(std::vector<QStringList>& out, const QString& joined)
{
    if (!joined.isEmpty())
        for (const QString& item : joined.split(QChar(1)))
            out.push_back(item.split(QChar(2)));
}

}  // namespace

void TIBTable::readCatalogue()
{
    // One question of the catalogue, in the table's own transaction (started already, so the read
    // costs no start and commit of its own). Across a network it is asked as one row (one round
    // trip); in-process, or when a list is too long for one row, as rows.
    const QString relation = relationName();
    QString literal = relation;
    literal.replace(QLatin1Char('\''), QStringLiteral("''"));
    literal = QLatin1Char('\'') + literal + QLatin1Char('\'');
    const bool marksKnown = database_->columnMarksKnown(relation);
    CatalogueAnswer answer;
    bool asRows = !database_->attachment().remote();
    if (!asRows) {
        ibclient::Column flag, list;
        flag.type = ibclient::SqlType::Long;
        list.type = ibclient::SqlType::Varying;
        list.subType = 4;  // UTF8
        list.length = listChars * 4;
        ibclient::Statement st;
        try {
            database_->serverCall([&] {
                st.executeOnce(database_->attachment(), transaction_->handle(), oneRowSql(literal, !marksKnown),
                               database_->sqlDialect(), {flag, flag, flag, list, list, list, list});
            });
            answer.systemFlag = rowbinding::columnValue(st, 0);
            answer.isView = rowbinding::columnValue(st, 1).toInt() != 0;
            answer.superuser = rowbinding::columnValue(st, 2).toInt() != 0;
            for (int l = 0; l < 4; ++l)
                takeItems(answer.lists[l], rowbinding::columnValue(st, 3 + l).toString());
        } catch (const EIBInterBaseError& e) {
            // A relation with more columns or indexes than one row holds (string truncation).
            const auto& codes = e.gdsCodes();
            if (!database_->connected() || std::find(codes.begin(), codes.end(), stringTruncationCode) == codes.end())
                throw;
            asRows = true;
        }
    }
    if (asRows) {
        // Kept prepared for the connection, the relation's name bound to each of its markers.
        ibclient::Statement& st = database_->keptStatement(
            rowsSql(QStringLiteral("cast(? as varchar(63) character set utf8)"), !marksKnown), transaction_->handle());
        for (int i = 0; i < int(st.params().size()); ++i)
            rowbinding::setParam(st, i, relation);
        database_->serverCall([&] {
            st.execute(transaction_->handle());
            while (st.fetch()) {
                const int list = rowbinding::columnValue(st, 0).toInt();
                if (list < 0) {
                    answer.systemFlag = rowbinding::columnValue(st, 1);
                    answer.isView = rowbinding::columnValue(st, 2).toInt() != 0;
                    answer.superuser = rowbinding::columnValue(st, 3).toInt() != 0;
                } else if (list < 4) {
                    answer.lists[list].push_back(rowbinding::columnValue(st, 4).toString().split(QChar(2)));
                }
            }
        });
        st.closeCursor();
    }

    systemFlag_ = answer.systemFlag.toInt();
    isView_ = answer.isView;
    std::vector<IndexSegment> segments;
    for (const QStringList& f : answer.lists[Indexes])
        if (f.size() == 5)
            segments.push_back({f[0], f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4]});
    takeIndexes(std::move(segments));
    viewKeyFields_.clear();
    for (const QStringList& f : answer.lists[ViewKeys])
        viewKeyFields_ << f.value(0);
    QString rights;
    for (const QStringList& f : answer.lists[Rights])
        rights += f.value(0);
    mayUpdate_ = answer.superuser || rights.contains(QLatin1Char('U'));
    mayInsert_ = answer.superuser || rights.contains(QLatin1Char('I'));
    mayDelete_ = answer.superuser || rights.contains(QLatin1Char('D'));
    // Only a relation that exists is remembered: one made later in the run is asked about again.
    if (!marksKnown && !answer.systemFlag.isNull()) {
        QHash<QString, ColumnMarks> marks;
        for (const QStringList& f : answer.lists[Marks]) {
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
    const QHash<QString, ColumnMarks> marks = database_->knownColumnMarks(relationName());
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
