PVObject_=pvModule
  Comment=Made-up test module without its size
  Version=7.2
  Flags=$00900243

  PVObject_Commercial=pvCommercial
    Comment=Sunward Test datasheet
    Flags=$0041
    Manufacturer=Sunward Test
    Model=SW-300-X
    DataSource=Manufacturer datasheet
    YearBeg=2015
    NPieces=100
    PriceDate=01/01/24 00:00
  End of PVObject pvCommercial

  Technol=mtSiPoly
  NCelS=60
  NCelP=2
  NDiode=3
  SubModuleLayout=slTwinHalfCells
  GRef=1000
  TRef=25.0
  PNom=300.0
  PNomTolUp=3.0
  Isc=9.5
  Voc=40.0
  Imp=9.0
  Vmp=33.3
  muISC=2.80
  muVocSpec=-150.0
  muPmpReq=-0.41
  RShunt=400
  Rp_0=1600
  RSerie=0.180
  Gamma=0.972
  VMaxIEC=1000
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
