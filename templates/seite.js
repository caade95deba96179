// Eine Seite des Shops, allein geoeffnet (aus einem Suchergebnis oder einem
// geteilten Verweis), ist selbst die Rahmenseite: sie haelt den Warenkorb, den
// der Sitzungsspeicher des Browsers mit der Startseite teilt. Im Shop blendet
// sie Kopfleiste, Sortiment und "Ablegen" aus; die Rahmen zeigen sie schon.
// Laedt nach shopping.js.

var venaltoAllein = window.top === window.self;
if (venaltoAllein) {
  document.documentElement.className += " allein";
  var venaltoRahmen = true;
  korbLaden();
} else {
  document.documentElement.className += " im-rahmen";
}

// Allein hat die Seite keine Kopfleiste im Rahmen "oben": Zaehler und Meldung stehen in ihr selbst.
var venaltoZaehlerOben = korbAnzeigeAktualisieren;
korbAnzeigeAktualisieren = function (rahmen) {
  venaltoZaehlerOben(rahmen);
  if (rahmen !== window) return;
  var feld = document.getElementById("korbanzahl");
  if (!feld) return;
  var n = korbStueck(rahmen.venaltoKorb);
  feld.textContent = n > 0 ? "(" + n + ")" : "";
};

var venaltoMeldungOben = meldungZeigen;
meldungZeigen = function (rahmen, text) {
  if (rahmen !== window) return venaltoMeldungOben(rahmen, text);
  var feld = document.getElementById("korbmeldung");
  if (!feld) return;
  feld.textContent = text;
  feld.style.visibility = "visible";
  if (window.venaltoMeldungUhr) window.clearTimeout(window.venaltoMeldungUhr);
  window.venaltoMeldungUhr = window.setTimeout(function () {
    feld.style.visibility = "hidden";
  }, 3000);
};

// "Ablegen" der Artikelseite: dieselbe Zeile wie in der Warengruppe.
function ablegen(form) {
  rein(form.anzahl.value, form.getAttribute("data-preis"), form.getAttribute("data-titel"), form.getAttribute("data-nummer"));
  return false;
}

if (venaltoAllein) {
  document.addEventListener("DOMContentLoaded", function () {
    korbAnzeigeAktualisieren(window);
  });
}
