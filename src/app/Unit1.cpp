#include "app/Unit1.h"

#include "app/Unit2.h"
#include "ib/IBErrors.h"
#include "platform/Paths.h"

#include <QFileInfo>

TForm1* Form1 = nullptr;

namespace {

// Firebird's isc_io_error: an operating-system call on the database file failed.
constexpr long ioErrorCode = 335544344L;

// The database file that the connection names is not there (the demo database was never made
// for this user): the engine's message as it is, then how to make the demo database.
void rethrowWithDemoDatabaseHint(const EIBInterBaseError& error, const QString& databaseName)
{
    const QString file = mapDatabaseName(databaseName);
    if (error.ibErrorCode() != ioErrorCode || !file.startsWith(QLatin1Char('/')) || QFileInfo::exists(file))
        throw;
    throw EIBInterBaseError(error.message() + QStringLiteral("\r\n") + QLatin1String(demoDatabaseHint), error.sqlCode(),
                            error.gdsCodes());
}

}  // namespace

void TForm1::Button1Click(TComponent* Sender)
{
    (void)Sender;
    // Each step may raise; the error leaves here and what was done before it stays done.
    if (DataModul1->IBTable1->active()) {
        DataModul1->IBTable1->setActive(false);
        DataModul1->IBDatabase1->setConnected(false);
    } else {
        try {
            DataModul1->IBDatabase1->setConnected(true);
        } catch (const EIBInterBaseError& e) {
            rethrowWithDemoDatabaseHint(e, DataModul1->IBDatabase1->databaseName());
        }
        DataModul1->IBTable1->setActive(true);
    }
}
