#pragma once
// The data module's three database components, made and destroyed as the module does (created
// IBDatabase1, IBTable1, IBTransaction1; destroyed in reverse), over a test database.

#include "ib/IBDatabase.h"
#include "ib/IBTable.h"
#include "ib/IBTransaction.h"
#include "support/ErrorOf.h"
#include "support/FirebirdFixture.h"

#include <memory>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

struct IbModule {
    std::unique_ptr<TIBDatabase> db;
    std::unique_ptr<TIBTable> table;
    std::unique_ptr<TIBTransaction> tr;

    explicit IbModule(const fbtest::TempDatabase& t, const QString& tableName = QStringLiteral("COUNTRY"),
                      const QString& name = {})
        : IbModule(name.isEmpty() ? t.name() : name, QStringLiteral("SYSDBA"), t.password(), tableName)
    {
    }
    IbModule(const QString& databaseName, const QString& user, const QString& password, const QString& tableName)
    {
        db = std::make_unique<TIBDatabase>(nullptr);
        db->setDatabaseName(databaseName);
        QStringList params{QStringLiteral("user_name=") + user};
        // An explicit password line (even empty) keeps the password setting out of the tests.
        params << QStringLiteral("password=") + password;
        db->setParams(params);
        db->setLoginPrompt(false);
        table = std::make_unique<TIBTable>(nullptr);
        tr = std::make_unique<TIBTransaction>(nullptr);
        tr->setDefaultDatabase(db.get());
        table->setDatabase(db.get());
        table->setTransaction(tr.get());
        table->setTableName(tableName);
    }
    ~IbModule() { destroy(); }
    void destroy()
    {
        tr.reset();
        table.reset();
        db.reset();
    }
    // Button1Click: open when closed, else close and disconnect.
    void button1Click()
    {
        if (!table->active()) {
            db->setConnected(true);
            table->setActive(true);
        } else {
            table->setActive(false);
            db->setConnected(false);
        }
    }
    // The module's state as one letter, so a test reads as a walk through them:
    //   'A' the table closed and the connection ended (where the program starts),
    //   'B' connected, no transaction, the table closed,
    //   'C' connected, the transaction running, the table open,
    //   'D' connected, the transaction running, the table closed (an opening that failed, or a
    //       close without a disconnect);
    //   '?' any other combination, which the module never has.
    char state() const
    {
        const bool c = db->connected(), t = tr->active(), o = table->active();
        if (!c && !t && !o) return 'A';
        if (c && !t && !o) return 'B';
        if (c && t && o) return 'C';
        if (c && t && !o) return 'D';
        return '?';
    }
    QStringList column(int field) const
    {
        QStringList out;
        table->ensureRows(1 << 30);
        for (int i = 0; i < table->displayRowCount(); ++i)
            out << table->rowValue(i, field).toString();
        return out;
    }
};
