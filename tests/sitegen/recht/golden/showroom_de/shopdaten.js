// Vom Programm geschrieben: die Angaben des Shops für recht.js.
var shopRecht = {
  schweiz: false,
  steuer: "inkl. MwSt.",
  versandCent: 490,
  freiAbCent: 5000,
  auslandCent: 1490,
  agb: true,
  widerruf: false,
  merkmale: {
    "E-2\nKette": "EAN: 4006381333931, Hersteller-Nr.: KT-9, Verfügbarkeit: auf Bestellung",
    "F-1\nTrekkingrad \"Alltag\"": "Rahmenhöhe: 52 cm, Farbe: Grün, Marke: Radwerk",
    "P-3\nKettenöl 100 ml": "Inhalt: 100 ml",
  }
};
