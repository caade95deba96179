// Vom Programm geschrieben: die Angaben des Shops für recht.js.
var shopRecht = {
  schweiz: false,
  steuer: "inkl. MwSt.",
  versandCent: 490,
  freiAbCent: 5000,
  agb: true,
  widerruf: true,
  merkmale: {
    "F-1\nTrekkingrad \"Alltag\"": "Rahmenhöhe: 52 cm, Farbe: Grün",
    "P-3\nKettenöl 100 ml": "Inhalt: 100 ml",
  }
};
