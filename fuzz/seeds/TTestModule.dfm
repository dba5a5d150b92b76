object Module1: TTestModule
  Height = 328
  object Gadget1: TGadget
    Number = -11
    Ratio = 1.5
    Text = 'It''s' + #13#10 +
      'next'#33
    Flag = True
    Mode = mdFast
    Link = Gadget2
    Options = [ixUnique, ixDescending]
    Font.Style = []
    Font.Height = -14
    Lines.Strings = (
      'user_name=sysdba'
      'b')
    Items = <
      item
        Name = 'PK'
        Options = [ixUnique]
      end
      item
        Name = 'IDX'
      end>
    OnFire = Gadget1Fire
    object Inner: TGadget
    end
  end
  object Gadget2: TGadget
    Link = DataModul1.DataSource1
  end
end
