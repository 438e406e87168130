PVObject_=pvModule
  Comment=Generic monofacial module of the Tessaray catalogue (typical values, not a real product)
  Version=7.2
  Flags=$00900243

  PVObject_Commercial=pvCommercial
    Comment=Tessaray Generic datasheet
    Flags=$0041
    Manufacturer=Tessaray Generic
    Model=Monofacial 450 Wp
    DataSource=Manufacturer datasheet
    YearBeg=2021
    Width=1.038
    Height=2.094
    Depth=0.030
    Weight=23.5
    NPieces=100
    PriceDate=01/01/24 00:00
  End of PVObject pvCommercial

  Technol=mtSiMono
  NCelS=72
  NCelP=2
  NDiode=3
  SubModuleLayout=slTwinHalfCells
  GRef=1000
  TRef=25.0
  PNom=450.0
  PNomTolUp=3.0
  Isc=11.52
  Voc=49.6
  Imp=10.89
  Vmp=41.32
  muISC=2.80
  muVocSpec=-150.0
  muPmpReq=-0.35
  RShunt=400
  Rp_0=1600
  RSerie=0.180
  Gamma=0.972
  VMaxIEC=1500
  CellArea=210.0

  PVObject_IAM=pvIAM
    Flags=$00
    IAMMode=UserProfile
    IAMProfile=TCubicProfile
      NPtsMax=9
      NPtsEff=3
      LastCompile=$B18D
      Mode=3
      Point_1=0.0,1.00000
      Point_2=60.0,0.96000
      Point_3=90.0,0.00000
    End of TCubicProfile
  End of PVObject pvIAM
End of PVObject pvModule
