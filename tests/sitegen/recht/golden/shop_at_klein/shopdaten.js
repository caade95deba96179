// Vom Programm geschrieben: die Angaben des Shops für recht.js.
var shopRecht = {
  schweiz: false,
  steuer: "Umsatzsteuerfrei nach § 6 Abs. 1 Z 27 UStG (Kleinunternehmerregelung)",
  versandCent: 490,
  freiAbCent: 5000,
  agb: false,
  widerruf: true,
  merkmale: {
    "F-1\nTrekkingrad \"Alltag\"": "Rahmenhöhe: 52 cm, Farbe: Grün",
    "P-3\nKettenöl 100 ml": "Inhalt: 100 ml",
  }
};
