PVObject_=pvModule
  Comment=Sample module for trying Tessaray: a made-up bifacial TOPCon glass/glass module (typical 2025 values, not a real product)
  Version=7.2
  Flags=$00900243

  PVObject_Commercial=pvCommercial
    Comment=Tessaray Sample datasheet
    Flags=$0041
    Manufacturer=Tessaray Sample
    Model=TS-620-BTG
    DataSource=Manufacturer datasheet
    YearBeg=2025
    Width=1.134
    Height=2.382
    Depth=0.030
    Weight=33.8
    NPieces=100
    PriceDate=01/01/25 00:00
  End of PVObject pvCommercial

  Technol=mtSiMono
  NCelS=66
  NCelP=2
  NDiode=3
  SubModuleLayout=slTwinHalfCells
  GRef=1000
  TRef=25.0
  PNom=620.0
  PNomTolUp=1.6
  Isc=16.12
  Voc=48.35
  Imp=15.30
  Vmp=40.52
  muISC=7.25
  muVocSpec=-121.0
  muPmpReq=-0.29
  RShunt=600
  Rp_0=2400
  RSerie=0.110
  Gamma=0.985
  VMaxIEC=1500
  CellArea=330.0
  BifacialityFactor=0.80

  PVObject_IAM=pvIAM
    Flags=$00
    IAMMode=UserProfile
    IAMProfile=TCubicProfile
      NPtsMax=9
      NPtsEff=3
      LastCompile=$B18D
      Mode=3
      Point_1=0.0,1.00000
      Point_2=60.0,0.96500
      Point_3=90.0,0.00000
    End of TCubicProfile
  End of PVObject pvIAM
End of PVObject pvModule
