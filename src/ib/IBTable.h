#pragma once
// TIBTable: the table data set over one database table. Opening reads the catalogue (one request:
// columns, keys, the user's rights), prepares the select (ordered by the primary index when its
// name is the database's own "RDB$PRIMARY...") and runs it; rows are fetched only as they are
// needed. A table's modifying statements are written at opening, for the changes the user's rights
// allow, and each is prepared at its first use (one request more, once per opening). Every
// row carries its database key, by which it is updated and deleted. Each change is one round trip
// to a remote server: the insert, and the update when the row is to be read back, hand back the
// row as the server stored it (returning); the update and delete hand back the key, null when no
// row matched (in-process they ask for the affected rows instead, which costs less there).
// A view's statements are prepared at opening (only the server's answer tells what a view takes),
// and it is changed the same way, but what `returning` answers through a view is no evidence (a
// view with a check option answers NULLs for a row it changed; one with triggers answers values
// from before them): there the affected rows tell whether a row was changed, and a posted row is
// read back, by its key, or a new one by the view's columns that show a base table's primary key.

#include "db/DataSet.h"
#include "ib/ShapeSql.h"
#include "ibclient/ClientApi.h"

#include <QStringList>
#include <QVariantList>
#include <map>

class TIBDatabase;
class TIBTransaction;

class TIBTable : public TDataSet {
    Q_OBJECT
    Q_MOC_INCLUDE("ib/IBDatabase.h")
    Q_MOC_INCLUDE("ib/IBTransaction.h")
    Q_PROPERTY(TIBDatabase* Database READ database WRITE setDatabase)
    Q_PROPERTY(TIBTransaction* Transaction READ transaction WRITE setTransaction)
    Q_PROPERTY(QString TableName READ tableName WRITE setTableName)
    Q_PROPERTY(bool StoreDefs MEMBER storeDefs_)
    Q_PROPERTY(QVariantList IndexDefs READ indexDefs WRITE setIndexDefs)
    Q_PROPERTY(bool ReadOnly READ readOnly WRITE setReadOnly)
    Q_PROPERTY(bool DefaultIndex READ defaultIndex WRITE setDefaultIndex)
    Q_PROPERTY(bool ForcedRefresh READ forcedRefresh WRITE setForcedRefresh)
    Q_PROPERTY(int Left MEMBER designLeft_)
    Q_PROPERTY(int Top MEMBER designTop_)
public:
    // The statements of an opening. The insert returns the row (every field's column, then the
    // database key), so does the update when the row is to be read back (else its key, on a
    // remote server), the delete its key (on a remote server): no statement reads a row back.
    // A view also reads one row back: by its database key (RowByKey), and a new one by its
    // viewKeyFields() (RowByFields).
    enum class Stmt { Select, Update, Insert, Delete, RowByKey, RowByFields, Count };

    explicit TIBTable(TComponent* owner);
    ~TIBTable() override;

    TIBDatabase* database() const { return database_; }
    void setDatabase(TIBDatabase* db);
    TIBTransaction* transaction() const { return transaction_; }
    void setTransaction(TIBTransaction* tr);
    QString tableName() const { return tableName_; }
    void setTableName(const QString& name);
    // Index definitions: each a map {Name, Fields ("A;B"), Options (QStringList: ixPrimary,
    // ixUnique, ixDescending)}. Every opening replaces them with what the catalogue reports.
    QVariantList indexDefs() const { return indexDefs_; }
    void setIndexDefs(const QVariantList& defs) { indexDefs_ = defs; }
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool on);
    // Why the server refused to prepare the table's changes, when it refused for a reason other
    // than missing rights (the table is read-only for the run then); empty otherwise.
    QString modifyRefusal() const { return modifyRefusal_; }
    bool defaultIndex() const { return defaultIndex_; }
    void setDefaultIndex(bool on) { defaultIndex_ = on; }
    bool forcedRefresh() const { return forcedRefresh_; }
    // Turned on while open, the update is prepared anew to hand back the whole row.
    void setForcedRefresh(bool on);

    // TableName not empty and ReadOnly False.
    bool canModify() const override;
    // Why the rows cannot be changed: ReadOnly set, a system table, no column that can be written,
    // or the server's refusal to prepare the changes (a view it cannot change, missing rights);
    // empty when they can be.
    QString readOnlyReason() const override;
    // Whether TableName names a view (known from the last opening).
    bool isView() const { return isView_; }
    // A view's columns that show a whole primary key of a relation it reads (known from the last
    // opening); empty for a table.
    QStringList viewKeyFields() const { return viewKeyFields_; }
    // Sorted and filtered by the server (IBTableShape.cpp).
    bool canShapeRows() const override { return true; }

    // The text of a statement as sent to the server ("?" markers); empty when not prepared
    // (unavailable) in this opening.
    QString statementText(Stmt which) const;
    bool statementAvailable(Stmt which) const;
    // The primary index fields known from the catalogue (empty when none is named RDB$PRIMARY...).
    QStringList primaryIndexFields() const { return primaryFields_; }

    // ---- for the other components of this layer ----
    // The connection is gone: close at once, forgetting statement handles.
    void connectionLost() noexcept;
    void databaseDestroyed();
    void transactionDestroyed();

protected:
    void internalOpen() override;
    void internalClose() override;
    // Lets the transaction end when its AutoStopAction asks for it; its failure is raised.
    void internalAfterClose() override;
    bool internalFetch(RowFormat::Writer& out) override;
    void internalCheckEdit() override;
    void internalCheckInsert() override;
    void internalCheckDelete() override;
    void internalPost(const RowValues& row, bool inserting) override;
    void internalAfterPost(int displayRow, bool inserted) override;
    void internalDelete(int displayRow) override;
    std::optional<QByteArray> internalFindAfterFetched(const FindRequest& request) override;

private:
    // A column of the select that has a field: where it is and how it is packed.
    struct FieldColumn {
        int column;      // in the select's output
        Storage storage;
        int bytes;       // fixed-size storages: value size; text: max bytes
        QString name;    // the column name
        bool writable;
        // NOT NULL with a default or an identity: left null, it is left out of the insert so
        // that the server's value applies (a NULL sent would be refused).
        bool serverFills;
    };
    static constexpr int KeyParam = -2;
    struct Prepared {
        ibclient::Statement statement;
        QString text;          // as sent, with "?" markers
        // One per marker, written with the text: the field's place in the row values, KeyParam
        // for the database key, or -1 (no such field: bound as null).
        std::vector<int> paramFields;
        // A statement that fills a cached row: each field's output column, then the key's.
        std::vector<int> outColumns;
        int outKey = -1;
        bool available = false;
        // Written but not yet prepared: prepared at its first use (ready()).
        bool deferred = false;
    };

    QString quote(const QString& identifier) const;
    QStringList quoted(const QStringList& identifiers) const;
    // "select T.*, RDB$DB_KEY as IBX_INTERNAL_DBKEY from T": every column and the database key.
    QString selectText() const;
    // The select of the same columns and key, of the rows that meet `condition`.
    QString rowReadText(const QString& condition) const;
    QString relationName() const;
    // The system flag, whether it is a view, the indexes, a view's key columns, the user's rights
    // and (once per run) the columns' marks: one question, one round trip across a network.
    void readCatalogue();
    // Replaces the index definitions (and the primary index fields) with `segments`: per index
    // column, its index's name, unique flag and type, the column's position and name.
    struct IndexSegment {
        QString index;
        int unique, type, position;
        QString field;
    };
    void takeIndexes(std::vector<IndexSegment> segments);
    void buildFields(std::vector<FieldDef>& defs);
    void prepareModifiers();
    // The update by key, returning every column and the key when `wholeRow`, else the key only
    // (all a post needs when nothing asks for the row back: cheaper for an in-process engine).
    void prepareUpdate(bool wholeRow);
    // Whether the prepared update returns the whole row (and so stands in for a re-read).
    bool updateReturnsRow() const;
    // " returning <every column>, RDB$DB_KEY", and every field's place in that order.
    QString returningWholeRow() const;
    std::vector<int> everyField() const;
    void prepare(Stmt which, const QString& text, std::vector<int> paramFields);
    void prepareInto(Prepared& p, const QString& text, std::vector<int> paramFields);
    // Writes a statement to be prepared at its first use.
    void defer(Stmt which, const QString& text, std::vector<int> paramFields);
    // Prepares p's text; unavailable when the server refuses it for lack of permission.
    void prepareComposed(Prepared& p);
    // Whether the statement can be executed, preparing it first when it was deferred (one
    // request); a refusal for another reason than rights makes the table read-only and is raised.
    bool ready(Stmt which);
    // Makes the table read-only for the run after the server refused to prepare its changes.
    void refuseChanges(const EIBInterBaseError& e);
    static QString noInsertQuery();
    // Describes p's output columns as the select's (fillsRows), once p is prepared.
    void describeOutputs(Prepared& p);
    // The insert of every writable column but those marked '1' in `leftOut` (one character per
    // field; "default values" when none is left), returning the whole row.
    QString insertText(const QString& leftOut, std::vector<int>& params) const;
    // The fields of `row` that the server fills and that are null, as for insertText(); empty
    // when none is.
    QString leftOutOfInsert(const RowValues& row) const;
    // The insert for `leftOut` (the full one when it is empty), prepared on first use (the one
    // leaving out every such column is prepared with the others at opening).
    Prepared& insertLeavingOut(const QString& leftOut);
    // Prepares that insert; unavailable when the server refuses it for lack of permission.
    Prepared& prepareInsertLeavingOut(const QString& leftOut);
    // Makes a prepared statement fill cached rows: its output columns (`outColumns`, one per
    // field, then `outKey`) are described exactly as the select's, whatever the server offered.
    void fillsRows(Stmt which, std::vector<int> outColumns, int outKey);
    void fillInto(Prepared& p, std::vector<int> outColumns, int outKey);
    // Binds from a packed row's bytes where they lie: a cached row, or (with `pending`, during
    // internalPost) the packed pending row, whose changed fixed-length text goes by value.
    void bindPacked(Prepared& p, const char* packed, const RowValues* pending = nullptr);
    void packRow(const Prepared& p, RowFormat::Writer& out) const;
    // Whether the update and delete tell that they found their row by returning its key (null
    // when none matched). Across a network that saves the round trip of asking for the affected
    // rows; in-process the question costs less than a returned value, so it is asked instead.
    bool keyTellsFound() const;
    // Throws EIBRowNotFound when the update or delete just executed matched no row.
    void checkFound(Prepared& p, const char* nothingDone);
    // A view's statements and the reads of a posted row.
    void prepareViewModifiers();
    // Reads the row at `displayRow` back through `which` (bound from the cached row) and caches
    // it as read; a row no longer seen is left as posted.
    void readRowBack(Stmt which, int displayRow);
    void freeStatements() noexcept;
    // IBTableShape.cpp: the shaped select's WHERE and ORDER BY for rowShape(), its markers' values
    // kept in selectParams_; the columns as the last opening described them; the primary key's
    // columns by place; markers bound from values or from a packed row.
    QString shapeClauses();
    std::vector<shapesql::Column> shapeColumns() const;
    std::vector<int> keyPlaces() const;
    void bindShapeParams(ibclient::Statement& st, const std::vector<shapesql::Param>& params, const char* packed);

    TIBDatabase* database_ = nullptr;
    TIBTransaction* transaction_ = nullptr;
    QString tableName_;
    bool storeDefs_ = false;
    QVariantList indexDefs_;
    bool readOnly_ = false;
    QString modifyRefusal_;
    QString readOnlyReason_;  // why readOnly_ was set at an opening
    bool defaultIndex_ = true;
    bool forcedRefresh_ = false;
    int designLeft_ = 0, designTop_ = 0;

    Prepared statements_[int(Stmt::Count)];
    // Inserts that leave out null columns the server fills, by what they leave out.
    std::map<QString, Prepared> insertVariants_;
    Prepared* lastInsert_ = nullptr;  // the insert of the last post of a new row
    std::vector<FieldColumn> fieldColumns_;
    int keyColumn_ = -1;
    int keyLength_ = 8;
    QStringList primaryFields_;
    bool needsReread_ = false;  // a computed or defaulted field
    std::vector<FieldDef> shapeDefs_;  // the fields of the last opening, for the next shape's SQL
    std::vector<shapesql::Param> selectParams_;
    int systemFlag_ = 0;
    bool isView_ = false;
    // What the catalogue says the user may do to the table (a grant, or every right as SYSDBA, the
    // RDB$ADMIN role or an owner). A change it rules out is unavailable without asking the server;
    // one it allows is prepared at its first use, where the server may still refuse it.
    bool mayUpdate_ = true, mayInsert_ = true, mayDelete_ = true;
    QStringList viewKeyFields_;
};
