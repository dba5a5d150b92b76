#pragma once
// TForm1: the main window. Button1 opens the connection and the table COUNTRY when the table is
// closed, and closes both when it is open; the navigator and the grid show the table through
// DataModul1.DataSource1.

#include "dbctrls/DBGrid.h"
#include "dbctrls/DBNavigator.h"
#include "forms/Button.h"
#include "forms/Form.h"
#include "forms/Panel.h"

class TForm1 : public TForm {
    Q_OBJECT
    Q_PROPERTY(TPanel* Panel1 MEMBER Panel1)
    Q_PROPERTY(TPanel* Panel2 MEMBER Panel2)
    Q_PROPERTY(TPanel* Panel3 MEMBER Panel3)
    Q_PROPERTY(TDBGrid* DBGrid1 MEMBER DBGrid1)
    Q_PROPERTY(TDBNavigator* DBNavigator1 MEMBER DBNavigator1)
    Q_PROPERTY(TButton* Button1 MEMBER Button1)
public:
    using TForm::TForm;

    // Published fields: set to the components of the description as they are created.
    TPanel* Panel1 = nullptr;
    TPanel* Panel2 = nullptr;
    TPanel* Panel3 = nullptr;
    TDBGrid* DBGrid1 = nullptr;
    TDBNavigator* DBNavigator1 = nullptr;
    TButton* Button1 = nullptr;

public slots:
    // The open/close command. The decision rests on the table's state alone.
    void Button1Click(TComponent* Sender);
};

extern TForm1* Form1;

// The line added to the error of the first press when the database file is missing.
inline constexpr const char* demoDatabaseHint =
    "To create the demo database, run project1-create-demo-database.";
