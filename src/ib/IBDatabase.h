#pragma once
// TIBDatabase: the connection to one database through the client library. Creating it loads the
// library. It knows its transactions and tables, so that a disconnect closes and ends them first
// and a lost connection brings all of them down at once: every table closed, every transaction
// dropped and the connection ended, as after a disconnect but with nothing committed.
//
// How the three components of this layer live together (the one place that says it):
// - Who registers with whom. A TIBTransaction registers with its DefaultDatabase
//   (setDefaultDatabase: addTransaction/removeTransaction); a TIBTable registers with its Database
//   and with its Transaction (setDatabase, setTransaction: addTable/removeTable). These lists of
//   plain pointers are the only back-pointers; each side removes itself when it changes partner or
//   is destroyed, so no list ever holds a destroyed component. The headers know each other only by
//   forward declaration; the .cpp files include what they call.
// - A disconnect (Connected false, destruction): the database closes its tables, then ends each
//   active transaction by its forced end (TIBTransaction::endForced: its tables closed, then its
//   DefaultAction; a refused commit rolls back and its error is raised once the detach is done),
//   rolls back its internal transaction and detaches.
// - A lost connection (serverCall sees it, or a disconnect at destruction fails): connectionLost()
//   closes every table without a call to the server (their statements forgotten), detaches at once
//   and forgets the transactions' handles (rolling them back first only when the detach is
//   refused). Every component stays, unconnected and closed: the table closed and the
//   connection ended.
// - Destruction. A table closes itself and leaves both lists. A transaction ends itself as the
//   forced end does (a failed commit goes to reportError, as no caller is there), closes its tables
//   (transactionDestroyed) and leaves its database's list. A database disconnects as above, then
//   tells its remaining tables and transactions (databaseDestroyed), which drop their pointer to it.
//   The owner destroys them in reverse creation order, so any order of the three must hold.

#include "ibclient/ClientApi.h"
#include "rtl/Component.h"
#include "rtl/ServerWait.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <exception>
#include <map>
#include <vector>

class TIBTransaction;
class TIBTable;

// What the catalogue says about one column of a table.
struct ColumnMarks {
    bool computed = false;
    bool hasDefault = false;
    int precision = 0;
    // An active BEFORE INSERT trigger of the table (not a system one) names the column as
    // NEW.<name>: the trigger may give it a value when the insert leaves it null.
    bool filledByTrigger = false;
    int charsetId = -1;  // text: the column's own character set; else -1
};

class TIBDatabase : public QObject, public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString DatabaseName READ databaseName WRITE setDatabaseName)
    Q_PROPERTY(QStringList Params READ params WRITE setParams)
    Q_PROPERTY(bool LoginPrompt READ loginPrompt WRITE setLoginPrompt)
    Q_PROPERTY(bool Connected READ connected WRITE setConnected)
    Q_PROPERTY(int SQLDialect READ sqlDialect WRITE setSqlDialect)
    Q_PROPERTY(int Left MEMBER designLeft_)
    Q_PROPERTY(int Top MEMBER designTop_)
public:
    // Loads the client library (once per process); EIBClientError when it cannot.
    explicit TIBDatabase(TComponent* owner);
    // Disconnects; a failure closes the connection at once and is not shown.
    ~TIBDatabase() override;
    QObject* asObject() override { return this; }

    QString databaseName() const { return databaseName_; }
    void setDatabaseName(const QString& name);
    QStringList params() const { return params_; }
    // EIBClientError "Cannot perform operation -- DB is currently open" while connected.
    void setParams(const QStringList& params);
    bool loginPrompt() const { return loginPrompt_; }
    void setLoginPrompt(bool on) { loginPrompt_ = on; }
    bool connected() const { return attachment_.attached(); }
    void setConnected(bool on);
    void open() { setConnected(true); }
    void close() { setConnected(false); }
    int sqlDialect() const { return sqlDialect_; }
    void setSqlDialect(int dialect);

    // How many times this connection has attached (a retry must not attach twice).
    int attachCount() const { return attachCount_; }

    // ---- for the other components of this layer ----
    ibclient::Attachment& attachment() { return attachment_; }
    // Runs a call that reaches the server; when it reports a lost connection, everything on this
    // connection is brought down (tables closed, connection ended) before the error travels on, telling the user when
    // changes posted in the connection's transactions were lost with it.
    template <class F>
    decltype(auto) serverCall(F&& call)
    {
        try {
            return call();
        } catch (const EIBInterBaseError& e) {
            if (!e.connectionLost())
                throw;
            const bool changesLost = uncommittedChanges();
            connectionLost();
            if (!changesLost)
                throw;
            if (e.outcomeUnknown()) {
                // The commit went out and its answer did not come back.
                noteCommitOutcomeUnknown();
                EIBInterBaseError unknown(withCommitOutcomeUnknown(e.message()), e.sqlCode(), e.gdsCodes());
                unknown.setOutcomeUnknown();
                throw unknown;
            }
            noteChangesNotCommitted();
            throw EIBInterBaseError(withChangesNotCommitted(e.message()), e.sqlCode(), e.gdsCodes());
        }
    }
    // Whether a transaction of this connection holds changes not yet committed.
    bool uncommittedChanges() const;
    // `message` with the line that tells the user the posted changes were not committed.
    static QString withChangesNotCommitted(const QString& message);
    // `message` with the lines that tell the user a commit was sent but its outcome is unknown,
    // and how to find it out.
    static QString withCommitOutcomeUnknown(const QString& message);
    // Closes the tables, forgets statement and transaction handles, rolls back and detaches
    // ignoring errors. Never throws.
    void connectionLost() noexcept;

    // A read of the catalogue through the connection's internal transaction, started and
    // committed around this one read. Values as rowbinding::columnValue gives them.
    std::vector<std::vector<QVariant>> catalogueQuery(const QString& sql, const QVariantList& params = {});
    // The marks of a relation's columns (computed, defaulted: an identity counts), as a table's
    // reading of the catalogue found them: read once per run and kept across closings and
    // reconnections once the relation exists; empty when not known.
    QHash<QString, ColumnMarks> knownColumnMarks(const QString& relation) const;
    // Whether they are known already; a table leaves them out of its catalogue read then.
    bool columnMarksKnown(const QString& relation) const { return marks_.contains(relation); }
    void keepColumnMarks(const QString& relation, const QHash<QString, ColumnMarks>& marks);
    // A statement kept prepared for the life of the connection, by its text: prepared in `tr` at
    // its first use. In-process a catalogue read that every opening makes costs more to compile
    // than to run.
    ibclient::Statement& keptStatement(const QString& sql, ibclient::Transaction& tr);

    void addTransaction(TIBTransaction* tr);
    void removeTransaction(TIBTransaction* tr);
    void addTable(TIBTable* table);
    void removeTable(TIBTable* table);

private:
    void connect();
    void disconnect();
    void placePasswordLine();

    QString databaseName_;
    QStringList params_;
    bool loginPrompt_ = true;
    int sqlDialect_ = 3;
    int designLeft_ = 0, designTop_ = 0;
    bool passwordPlaced_ = false;
    // The line the password setting put into the list, and the setting's bytes it stands for.
    QString placedPasswordLine_;
    QByteArray placedPassword_;
    int attachCount_ = 0;
    ibclient::Attachment attachment_;
    ibclient::Transaction internal_;
    std::vector<TIBTransaction*> transactions_;
    std::vector<TIBTable*> tables_;
    QHash<QString, QHash<QString, ColumnMarks>> marks_;
    std::map<QString, ibclient::Statement> kept_;
};
