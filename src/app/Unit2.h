#pragma once
// TDataModul1: the data module, the system's whole link to the database: the connection
// IBDatabase1, the table IBTable1 over COUNTRY, its transaction IBTransaction1 and DataSource1,
// which the main window's navigator and grid name.

#include "db/DataSource.h"
#include "forms/DataModule.h"
#include "ib/IBDatabase.h"
#include "ib/IBTable.h"
#include "ib/IBTransaction.h"

#include <memory>

class TDataModul1 : public TDataModule {
    Q_OBJECT
    Q_PROPERTY(TIBDatabase* IBDatabase1 MEMBER IBDatabase1)
    Q_PROPERTY(TIBTable* IBTable1 MEMBER IBTable1)
    Q_PROPERTY(TIBTransaction* IBTransaction1 MEMBER IBTransaction1)
    Q_PROPERTY(TDataSource* DataSource1 MEMBER DataSource1)
public:
    using TDataModule::TDataModule;

    TIBDatabase* IBDatabase1 = nullptr;
    TIBTable* IBTable1 = nullptr;
    TIBTransaction* IBTransaction1 = nullptr;
    TDataSource* DataSource1 = nullptr;
};

extern TDataModul1* DataModul1;

// Under the test switch PROJECT1_TEST_UI_TRACE (1 or watch), a link that prints the table's state
// at each opening, closing and start or end of a pending row ("table: Browse" after an opening or
// a post), "rows: anew" after a refresh, sort or filter and "current: moved" after a move, so that
// a test driving the real program waits for these instead of sleeping; null otherwise.
std::unique_ptr<TDataLink> traceTableStates(TDataSource* source);
