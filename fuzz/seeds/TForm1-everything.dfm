object Form1: TForm1
  ClientWidth = 400
  ClientHeight = 300
  Caption = 'Form1'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'Tahoma'
  Font.Style = [fsBold]
  PixelsPerInch = 120
  TextHeight = 13
  Scaled = True
  object Panel1: TPanel
    Left = 0
    Top = 0
    Width = 400
    Height = 41
    Align = alTop
    Caption = 'Panel1'
    BevelOuter = bvLowered
    BevelInner = bvRaised
    BevelWidth = 2
    BorderWidth = 1
    Color = clWindow
    TabOrder = 0
    object Button1: TButton
      Left = 8
      Top = 8
      Width = 75
      Height = 25
      Align = alLeft
      Caption = '&Open'
      TabOrder = 0
      OnClick = Button1Click
    end
  end
  object DBNavigator1: TDBNavigator
    Align = alBottom
    DataSource = DataModul1.DataSource1
    TabOrder = 1
  end
  object DBGrid1: TDBGrid
    Align = alClient
    DataSource = DataModul1.DataSource1
    TabOrder = 2
    TitleFont.Height = -11
  end
end
