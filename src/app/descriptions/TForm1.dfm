object Form1: TForm1
  Left = 0
  Top = 0
  Width = 492
  Height = 418
  Caption = 'Form1'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'Tahoma'
  Font.Style = []
  OldCreateOrder = False
  PixelsPerInch = 96
  TextHeight = 13
  object Panel1: TPanel
    Left = 0
    Top = 0
    Width = 484
    Height = 384
    Align = alClient
    TabOrder = 0
    object Panel2: TPanel
      Left = 1
      Top = 1
      Width = 482
      Height = 112
      Align = alTop
      TabOrder = 0
      object DBNavigator1: TDBNavigator
        Left = 16
        Top = 80
        Width = 240
        Height = 25
        DataSource = DataModul1.DataSource1
        TabOrder = 0
      end
      object Button1: TButton
        Left = 32
        Top = 32
        Width = 129
        Height = 25
        Caption = 'Otvori / Zatvori'
        TabOrder = 1
        OnClick = Button1Click
      end
    end
    object Panel3: TPanel
      Left = 1
      Top = 113
      Width = 482
      Height = 270
      Align = alClient
      TabOrder = 1
      object DBGrid1: TDBGrid
        Left = 1
        Top = 1
        Width = 480
        Height = 268
        Align = alClient
        DataSource = DataModul1.DataSource1
        TabOrder = 0
        TitleFont.Charset = DEFAULT_CHARSET
        TitleFont.Color = clWindowText
        TitleFont.Height = -11
        TitleFont.Name = 'Tahoma'
        TitleFont.Style = []
      end
    end
  end
end
