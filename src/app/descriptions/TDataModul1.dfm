object DataModul1: TDataModul1
  OldCreateOrder = False
  Height = 328
  Width = 450
  object IBDatabase1: TIBDatabase
    DatabaseName = 'c:\my_app\employee.fdb'
    Params.Strings = (
      'user_name=sysdba')
    LoginPrompt = False
    Left = 40
    Top = 24
  end
  object IBTable1: TIBTable
    Database = IBDatabase1
    Transaction = IBTransaction1
    StoreDefs = True
    IndexDefs = <
      item
        Name = 'PK_NAZIVI'
        Fields = 'DB_ID'
        Options = [ixUnique]
      end
      item
        Name = 'IDX_NAZIVI_1'
        Fields = 'NAZIVL'
        Options = [ixUnique]
      end>
    TableName = 'COUNTRY'
    Left = 136
    Top = 24
  end
  object IBTransaction1: TIBTransaction
    DefaultDatabase = IBDatabase1
    Left = 40
    Top = 88
  end
  object DataSource1: TDataSource
    DataSet = IBTable1
    Left = 136
    Top = 88
  end
end
