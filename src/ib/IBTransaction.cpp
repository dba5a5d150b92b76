/*
 * Runs one server transaction from start to end for a set of tables, with the handle's own state
 * deciding whether it is active. Server calls pass through the database's serverCall(), except the
 * quiet rollbacks, which go straight to the handle. Full ends close the tables first, and a flag
 * raised meanwhile keeps their closing from triggering the auto-stop action. A database must be
 * set and connected before a start, and it can be exchanged only while no transaction is active.
 */
#include "ib/IBTransaction.h"

#include "ib/IBDatabase.h"
#include "ib/IBTable.h"
#include "rtl/ServerWait.h"

#include <QScopedValueRollback>

#include <algorithm>

TIBTransaction::TIBTransaction(TComponent* owner)
    : TComponent(owner)
{
}

TIBTransaction::~TIBTransaction()
{
    if (active()) {
        // An exception leaving a destructor would terminate the program, so none gets past this
        // block. The end comes first because a commit still needs database_ and the tables.
        try {
            endForced();
        } catch (const Exception& e) {
            reportError(e);
        } catch (...) {
        }
    }
    // The loop walks a copy, so a table that calls removeTable() in response cannot invalidate the
    // iteration.
    for (TIBTable* t : std::vector<TIBTable*>(tables_))
        t->transactionDestroyed();
    if (database_)
        database_->removeTransaction(this);
}

void TIBTransaction::setDefaultDatabase(TIBDatabase* db)
{
    if (db == database_)
        return;
    if (active())
        throw EIBClientError(QStringLiteral("Cannot change the database of an active transaction"));
    if (database_)
        database_->removeTransaction(this);
    database_ = db;
    if (database_)
        database_->addTransaction(this);
}

void TIBTransaction::setActive(bool on)
{
    if (on == active())
        return;
    if (on)
        startTransaction();
    else
        endForced();
}

void TIBTransaction::checkDatabase() const
{
    if (!database_)
        throw EIBClientError(QStringLiteral("No databases are listed in transaction component"));
    if (!database_->connected())
        throw EIBClientError(QStringLiteral("Database not open"));
}

void TIBTransaction::checkActive() const
{
    if (!active())
        throw EIBClientError(QStringLiteral("Transaction is not active"));
}

void TIBTransaction::startTransaction()
{
    if (active())
        throw EIBClientError(QStringLiteral("Transaction is active"));
    checkDatabase();
    database_->serverCall([&] {
        handle_.start(database_->attachment(), ibclient::standardTpb(lockTimeoutSeconds));
    });
}

void TIBTransaction::closeTables()
{
    // The transaction ends on its own account: a table closing now must not end it first.
    const QScopedValueRollback<bool> closing(closingTables_, true);
    for (TIBTable* t : std::vector<TIBTable*>(tables_))
        t->close();
}

void TIBTransaction::commit()
{
    checkActive();
    closeTables();
    database_->serverCall([&] { handle_.commit(); });
}

void TIBTransaction::rollback()
{
    checkActive();
    closeTables();
    database_->serverCall([&] { handle_.rollback(); });
}

void TIBTransaction::commitRetaining()
{
    checkActive();
    database_->serverCall([&] { handle_.commitRetaining(); });
}

void TIBTransaction::rollbackRetaining()
{
    checkActive();
    database_->serverCall([&] { handle_.rollbackRetaining(); });
}

void TIBTransaction::endForced()
{
    if (!active())
        return;
    closeTables();
    if (!active())
        return;  // closing found the connection lost
    // The retaining actions count here as their plain kinds, since a forced end keeps nothing
    // open: TACommitRetaining goes on to the full commit below. Without a database there is no
    // serverCall() to commit through, so that case rolls back too.
    if (defaultAction_ == TARollback || defaultAction_ == TARollbackRetaining || !database_) {
        handle_.rollbackQuietly();
        return;
    }
    // Taken before the commit is tried, so the handler judges by what was posted up to then.
    const bool changed = handle_.changed();
    try {
        database_->serverCall([&] { handle_.commit(); });
    } catch (const EIBInterBaseError& e) {
        // The transaction counts as ended whatever the rollback says; the commit's error still
        // reaches the user, who must learn that the changes were not saved. A lost connection
        // has said so already; a refused commit with nothing posted lost nothing.
        const bool refused = active();
        handle_.rollbackQuietly();
        if (!refused || !changed)
            throw;
        noteChangesNotCommitted();
        // The SQL code and the server's codes are carried over, so a caller that tests them sees
        // the same error with a fuller message.
        throw EIBInterBaseError(TIBDatabase::withChangesNotCommitted(e.message()), e.sqlCode(), e.gdsCodes());
    }
}

void TIBTransaction::addTable(TIBTable* table)
{
    if (std::find(tables_.begin(), tables_.end(), table) == tables_.end())
        tables_.push_back(table);
}

void TIBTransaction::removeTable(TIBTable* table)
{
    std::erase(tables_, table);
}

void TIBTransaction::tableClosed()
{
    if (autoStopAction_ == saNone || !active() || closingTables_)
        return;
    // Only the last open table ends the transaction: with two open, the first close returns here
    // and the second reaches the switch.
    if (std::any_of(tables_.begin(), tables_.end(), [](TIBTable* t) { return t->active(); }))
        return;
    switch (autoStopAction_) {
    case saCommit: database_->serverCall([&] { handle_.commit(); }); break;
    case saRollback: database_->serverCall([&] { handle_.rollback(); }); break;
    case saCommitRetaining: commitRetaining(); break;
    case saRollbackRetaining: rollbackRetaining(); break;
    case saNone: break;
    }
}

void TIBTransaction::connectionLost() noexcept
{
    handle_.rollbackQuietly();
}
