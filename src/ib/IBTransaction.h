#pragma once
// TIBTransaction: the one transaction the tables work in. Started with explicit parameters
// (concurrency, read-write, wait, and a lock timeout so a row lock held by another user ends in
// the server's message instead of a frozen window). Its forced end (disconnect, destruction)
// closes its tables, ends it by DefaultAction, rolls back when the commit fails, and then raises
// the commit's error: a failed commit is never silent.

#include "ibclient/ClientApi.h"
#include "rtl/Component.h"

#include <QObject>
#include <vector>

class TIBDatabase;
class TIBTable;

class TIBTransaction : public QObject, public TComponent {
    Q_OBJECT
    Q_MOC_INCLUDE("ib/IBDatabase.h")
    Q_PROPERTY(TIBDatabase* DefaultDatabase READ defaultDatabase WRITE setDefaultDatabase)
    Q_PROPERTY(bool Active READ active WRITE setActive)
    Q_PROPERTY(TTransactionAction DefaultAction READ defaultAction WRITE setDefaultAction)
    Q_PROPERTY(TAutoStopAction AutoStopAction READ autoStopAction WRITE setAutoStopAction)
    Q_PROPERTY(bool AllowAutoStart READ allowAutoStart WRITE setAllowAutoStart)
    Q_PROPERTY(int Left MEMBER designLeft_)
    Q_PROPERTY(int Top MEMBER designTop_)
public:
    enum TTransactionAction { TARollback, TACommit, TARollbackRetaining, TACommitRetaining };
    Q_ENUM(TTransactionAction)
    enum TAutoStopAction { saNone, saRollback, saCommit, saRollbackRetaining, saCommitRetaining };
    Q_ENUM(TAutoStopAction)

    // Seconds a statement waits for another transaction's row lock.
    static constexpr int lockTimeoutSeconds = 10;

    explicit TIBTransaction(TComponent* owner);
    // Ends an active transaction as the forced end does; a failed commit goes to reportError()
    // (the error sink), since no user action is there to raise it to.
    ~TIBTransaction() override;
    QObject* asObject() override { return this; }

    TIBDatabase* defaultDatabase() const { return database_; }
    void setDefaultDatabase(TIBDatabase* db);
    bool active() const { return handle_.active(); }
    // True starts; False ends the transaction as the forced end does.
    void setActive(bool on);
    TTransactionAction defaultAction() const { return defaultAction_; }
    void setDefaultAction(TTransactionAction a) { defaultAction_ = a; }
    TAutoStopAction autoStopAction() const { return autoStopAction_; }
    void setAutoStopAction(TAutoStopAction a) { autoStopAction_ = a; }
    bool allowAutoStart() const { return allowAutoStart_; }
    void setAllowAutoStart(bool on) { allowAutoStart_ = on; }

    void startTransaction();
    // Commit and rollback close the tables first; the retaining kinds keep them open.
    void commit();
    void rollback();
    void commitRetaining();
    void rollbackRetaining();
    // The forced end: close the tables, end by DefaultAction; when the commit fails, roll back,
    // count as ended, and raise the commit's error.
    void endForced();

    // ---- for the other components of this layer ----
    ibclient::Transaction& handle() { return handle_; }
    // Whether changes were posted in the running transaction (lost unless it commits).
    bool hasChanges() const { return handle_.changed(); }
    void addTable(TIBTable* table);
    void removeTable(TIBTable* table);
    // A table closed on request: the auto-stop action may end the transaction (its failure is
    // raised; a refused commit leaves the transaction active, as the server does).
    void tableClosed();
    // The connection is gone: roll back ignoring errors (the detach releases the rest).
    void connectionLost() noexcept;
    // The connection was detached after it was lost: the handle goes without a call.
    void forgetHandle() noexcept { handle_.forget(); }
    void databaseDestroyed() { database_ = nullptr; }

private:
    void checkDatabase() const;
    void checkActive() const;
    void closeTables();

    TIBDatabase* database_ = nullptr;
    TTransactionAction defaultAction_ = TACommit;
    TAutoStopAction autoStopAction_ = saNone;
    bool closingTables_ = false;  // closeTables() is running
    bool allowAutoStart_ = true;
    int designLeft_ = 0, designTop_ = 0;
    ibclient::Transaction handle_;
    std::vector<TIBTable*> tables_;
};
