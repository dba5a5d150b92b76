object DataModul1: TDataModul1
  Left = 10
  Top = 20
  object IBDatabase1: TIBDatabase
    DatabaseName = 'c:\my_app\employee.fdb'
    Params.Strings = (
      'user_name=sysdba'
      'lc_ctype=UTF8')
    LoginPrompt = False
    SQLDialect = 3
    Connected = False
  end
  object IBTransaction1: TIBTransaction
    DefaultDatabase = IBDatabase1
    DefaultAction = TACommit
    AutoStopAction = saNone
    AllowAutoStart = True
    Active = False
  end
  object IBTable1: TIBTable
    Database = IBDatabase1
    Transaction = IBTransaction1
    TableName = 'COUNTRY'
    ReadOnly = False
    DefaultIndex = True
    ForcedRefresh = False
    IndexDefs = <
      item
        Name = 'PK'
        Fields = 'COUNTRY'
        Options = [ixPrimary, ixUnique]
      end>
    Active = False
  end
  object DataSource1: TDataSource
    DataSet = IBTable1
    AutoEdit = True
    Enabled = True
  end
end
