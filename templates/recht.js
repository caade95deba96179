// Shop nach heutigem Recht: Warenkorb, Bestellseite und "Vertrag widerrufen".
// Laedt nach shopping.js und shopdaten.js; rechnet wie shopping.js in Cent.

function rechtDaten() {
  return window.shopRecht || { schweiz: false, steuer: "inkl. MwSt.", versandCent: -1, freiAbCent: -1,
                               auslandCent: -1, agb: false, widerruf: true, merkmale: {} };
}

function tausender(zahl, zeichen) {
  var s = String(zahl);
  var aus = "";
  while (s.length > 3) {
    aus = zeichen + s.substring(s.length - 3) + aus;
    s = s.substring(0, s.length - 3);
  }
  return s + aus;
}

// 129900 -> "1.299,00 €", in der Schweiz "CHF 1'299.00".
function preisText(cent) {
  var negativ = cent < 0;
  var c = Math.abs(Math.round(cent));
  var rest = c % 100;
  var nach = (rest < 10 ? "0" : "") + rest;
  var vor = Math.floor(c / 100);
  if (rechtDaten().schweiz) return "CHF " + (negativ ? "-" : "") + tausender(vor, "'") + "." + nach;
  return (negativ ? "-" : "") + tausender(vor, ".") + "," + nach + " \u20ac";
}

function merkmaleVon(z) {
  var m = rechtDaten().merkmale || {};
  return m[z.nummer + "\n" + z.titel] || "";
}

// Versandkosten zur Warensumme: { cent: Betrag oder -1, text: was der Kunde liest }.
// Ins Ausland gilt ein fester Betrag je Bestellung, ohne Versandkostenfreiheit.
function versandFuer(summe, ausland) {
  var d = rechtDaten();
  if (ausland) {
    var a = typeof d.auslandCent === "number" ? d.auslandCent : -1;
    if (a < 0) return { cent: -1, text: "zzgl. Versandkosten, siehe Seite Versand" };
    return a === 0 ? { cent: 0, text: "versandkostenfrei" } : { cent: a, text: preisText(a) };
  }
  if (d.versandCent < 0)
    return { cent: -1, text: "zzgl. Versandkosten, siehe Seite Versand" };
  if (d.versandCent === 0 || (d.freiAbCent >= 0 && summe >= d.freiAbCent))
    return { cent: 0, text: "versandkostenfrei" };
  return { cent: d.versandCent, text: preisText(d.versandCent) };
}

function zelle(zeile, text, klasse) {
  var c = zeile.insertCell(-1);
  c.textContent = text;
  if (klasse) c.className = klasse;
  return c;
}

// Der Warenkorb mit Euro-Preisen, Versandkosten und Gesamtbetrag.
function rechtKorbZeigen() {
  var ziel = document.getElementById("warenkorb");
  if (!ziel) return;
  var rahmen = shopFenster();
  var knoepfe = document.getElementById("bestellknoepfe");
  while (ziel.firstChild) ziel.removeChild(ziel.firstChild);
  if (!rahmen) {
    ziel.appendChild(element(document, "p", "Der Warenkorb steht nur im Shop zur Verf\u00fcgung. Bitte \u00f6ffnen Sie den Shop \u00fcber seine Startseite."));
    var a = element(document, "a", "Zum Shop");
    a.href = "index.htm";
    a.target = "_top";
    ziel.appendChild(a);
    if (knoepfe) knoepfe.style.display = "none";
    return;
  }
  var liste = rahmen.venaltoKorb;
  if (liste.length === 0) {
    ziel.appendChild(element(document, "p", "Ihr Warenkorb ist leer. W\u00e4hlen Sie links eine Warengruppe und legen Sie Artikel mit \u201eAblegen\u201c in den Warenkorb.", "hinweis"));
    if (knoepfe) knoepfe.style.display = "none";
    return;
  }
  if (knoepfe) knoepfe.style.display = "";
  var tabelle = element(document, "table", null, "korb");
  var kopf = tabelle.insertRow(-1);
  var titel = ["Anzahl", "Artikel", "Nummer", "Einzelpreis", "Summe", ""];
  for (var k = 0; k < titel.length; k++) kopf.appendChild(element(document, "th", titel[k], k === 3 || k === 4 ? "zahl" : null));
  for (var i = 0; i < liste.length; i++) {
    var z = liste[i];
    var zeile = tabelle.insertRow(-1);
    zeile.className = "zeile";
    var feld = element(document, "input");
    feld.type = "text";
    feld.size = 3;
    feld.value = String(z.anzahl);
    feld.setAttribute("aria-label", "Anzahl " + z.titel);
    feld.onchange = (function (index) {
      return function () { korbAendern(index, this.value); rechtKorbZeigen(); };
    })(i);
    zeile.insertCell(-1).appendChild(feld);
    var name = zelle(zeile, z.titel);
    if (merkmaleVon(z)) name.appendChild(element(document, "div", merkmaleVon(z), "merkmale"));
    zelle(zeile, z.nummer);
    zelle(zeile, preisText(z.cent), "zahl");
    zelle(zeile, preisText(z.anzahl * z.cent), "zahl summe");
    var knopf = element(document, "input");
    knopf.type = "button";
    knopf.value = "Entfernen";
    knopf.onclick = (function (index) {
      return function () { korbEntfernen(index); rechtKorbZeigen(); };
    })(i);
    zeile.insertCell(-1).appendChild(knopf);
  }
  var summe = korbSumme(liste);
  var versand = versandFuer(summe, false);
  var zz = tabelle.insertRow(-1);
  zz.className = "zwischensumme";
  zelle(zz, "Warensumme (" + korbStueck(liste) + " St\u00fcck)").colSpan = 4;
  zelle(zz, preisText(summe), "zahl");
  zz.insertCell(-1);
  var vz = tabelle.insertRow(-1);
  vz.className = "versand";
  zelle(vz, "Versandkosten (Inland)").colSpan = 4;
  zelle(vz, versand.text, "zahl");
  vz.insertCell(-1);
  var fuss = tabelle.insertRow(-1);
  fuss.className = "gesamt";
  zelle(fuss, versand.cent < 0 ? "Gesamtbetrag ohne Versandkosten" : "Gesamtbetrag").colSpan = 4;
  var gesamt = zelle(fuss, preisText(summe + Math.max(versand.cent, 0)), "zahl");
  gesamt.id = "gesamtsumme";
  var leer = element(document, "input");
  leer.type = "button";
  leer.value = "Warenkorb leeren";
  leer.onclick = function () {
    if (confirm("M\u00f6chten Sie den Warenkorb wirklich leeren?")) { korbLeeren(); rechtKorbZeigen(); }
  };
  fuss.insertCell(-1).appendChild(leer);
  ziel.appendChild(tabelle);
  var p = element(document, "p", null, "hinweis");
  p.appendChild(document.createTextNode("Sie k\u00f6nnen die Anzahl \u00e4ndern; eine 0 entfernt den Artikel. Alle Preise " + rechtDaten().steuer + ", zzgl. "));
  var v = element(document, "a", "Versandkosten");
  v.href = "versand.htm";
  p.appendChild(v);
  p.appendChild(document.createTextNode("."));
  ziel.appendChild(p);
}

// Die Zeilen der Bestellung, wie Bestellseite und E-Mail sie zeigen.
function rechtBestellZeilen(liste, ausland) {
  var zeilen = [];
  for (var i = 0; i < liste.length; i++) {
    var z = liste[i];
    var m = merkmaleVon(z);
    zeilen.push(z.anzahl + " x " + z.titel + (z.nummer ? " (Nr. " + z.nummer + ")" : "") + (m ? " - " + m : "") +
                " je " + preisText(z.cent) + " = " + preisText(z.anzahl * z.cent));
  }
  var summe = korbSumme(liste);
  var versand = versandFuer(summe, ausland);
  zeilen.push("Warensumme: " + preisText(summe));
  zeilen.push("Versandkosten: " + versand.text);
  zeilen.push((versand.cent < 0 ? "Gesamtbetrag ohne Versandkosten: " : "Gesamtbetrag: ") +
              preisText(summe + Math.max(versand.cent, 0)) + " (" + rechtDaten().steuer + ")");
  return zeilen;
}

// Bestellseite: die Zusammenfassung direkt ueber dem Knopf und das Absenden.
function bestellseiteVorbereiten(ausland) {
  var form = document.getElementById("bestellformular");
  var ziel = document.getElementById("bestellkorb");
  if (!form || !ziel) return;
  var liste = korb();
  while (ziel.firstChild) ziel.removeChild(ziel.firstChild);
  if (liste.length === 0) {
    ziel.appendChild(element(document, "p", "Ihr Warenkorb ist leer. Bitte legen Sie zuerst Artikel in den Warenkorb.", "fehler"));
  } else {
    var tabelle = element(document, "table", null, "korb zusammenfassung");
    var kopf = tabelle.insertRow(-1);
    var titel = ["Artikel", "Nummer", "Anzahl", "Einzelpreis", "Summe"];
    for (var k = 0; k < titel.length; k++) kopf.appendChild(element(document, "th", titel[k], k >= 2 ? "zahl" : null));
    for (var i = 0; i < liste.length; i++) {
      var z = liste[i];
      var zeile = tabelle.insertRow(-1);
      var name = zelle(zeile, z.titel);
      if (merkmaleVon(z)) name.appendChild(element(document, "div", merkmaleVon(z), "merkmale"));
      zelle(zeile, z.nummer);
      zelle(zeile, String(z.anzahl), "zahl");
      zelle(zeile, preisText(z.cent), "zahl");
      zelle(zeile, preisText(z.anzahl * z.cent), "zahl");
    }
    var summe = korbSumme(liste);
    var versand = versandFuer(summe, ausland);
    var vz = tabelle.insertRow(-1);
    vz.className = "versand";
    zelle(vz, "Versandkosten").colSpan = 4;
    zelle(vz, versand.text, "zahl").id = "versandkosten";
    var fuss = tabelle.insertRow(-1);
    fuss.className = "gesamt";
    zelle(fuss, (versand.cent < 0 ? "Gesamtbetrag ohne Versandkosten" : "Gesamtbetrag") + " (" + rechtDaten().steuer + ")").colSpan = 4;
    zelle(fuss, preisText(summe + Math.max(versand.cent, 0)), "zahl").id = "gesamtsumme";
    ziel.appendChild(tabelle);
  }
  var webspace = ueberWebspace(form);
  if (form.Artikel) form.Artikel.value = webspace ? korbFuerWebspace(liste) : rechtBestellZeilen(liste, ausland).join("\r\n");
  if (webspace) return;
  form.addEventListener("submit", function (ereignis) {
    ereignis.preventDefault();
    rechtBestellungSenden(form, ausland);
  });
}

// Was das Formular an bestellung.php sendet: je Artikel Anzahl, Nummer, Name
// und Preis in Cent. Den Text der Bestellung rechnet der Webspace selbst aus
// seiner Artikelliste.
function korbFuerWebspace(liste) {
  var zeilen = [];
  for (var i = 0; i < liste.length; i++)
    zeilen.push(liste[i].anzahl + "\t" + liste[i].nummer + "\t" + liste[i].titel + "\t" + liste[i].cent);
  return zeilen.join("\r\n");
}

// Das Formular geht an bestellung.php auf dem Webspace und wird nicht
// aufgehalten; das Skript traegt nur die Ladezeit ein (ms seit 1970).
function ueberWebspace(form) {
  if (form.getAttribute("data-weg") !== "webspace") return false;
  if (form.geladen) form.geladen.value = String(new Date().getTime());
  return true;
}

function rechtBestellungSenden(form, ausland) {
  window.venaltoGesendet = false;
  var liste = korb();
  if (liste.length === 0) {
    alert("Ihr Warenkorb ist leer. Bitte legen Sie zuerst Artikel in den Warenkorb.");
    return;
  }
  var radios = document.querySelectorAll("input[name=Zahlungswunsch]");
  if (radios.length > 0) {
    var gewaehlt = false;
    for (var i = 0; i < radios.length; i++) if (radios[i].checked) gewaehlt = true;
    if (!gewaehlt) {
      alert("Bitte w\u00e4hlen Sie eine Zahlungsart.");
      return;
    }
  }
  var art = form.getAttribute("data-art") || "Bestellung";
  var text = [art + " \u00fcber den Online-Shop", "", "Bestellte Artikel:"];
  text = text.concat(rechtBestellZeilen(liste, ausland));
  text.push("");
  text = text.concat(formularZeilen(form));
  text.push("");
  text.push("Es gilt das gesetzliche M\u00e4ngelhaftungsrecht.");
  text.push("");
  text.push("Abgeschickt am " + new Date().toLocaleString("de-DE"));
  var voll = text.join("\n");
  var adresse = mailtoAdresse(form);
  var link = mailtoLink(adresse, art, voll);
  // Ob sich ein E-Mail-Programm oeffnet, erfaehrt die Seite nicht: sie zeigt
  // den Bestelltext immer, damit er auch auf anderem Weg zu uns kommt.
  var kasten = document.getElementById("bestelltextkasten");
  var kurz = link.length <= mailtoGrenze;
  if (kasten) {
    document.getElementById("bestelltext").value = voll.replace(/\n/g, "\r\n");
    document.getElementById("bestellmail").href = kurz ? link :
      mailtoLink(adresse, art, "Bitte f\u00fcgen Sie hier den kopierten Bestelltext ein.\n");
    kasten.style.display = "block";
    kasten.scrollIntoView();
  }
  if (!kurz) return;
  window.venaltoGesendet = true;
  window.location.href = link;
}

// "Vertrag widerrufen": erst die Angaben, dann die Pruefung mit "Widerruf bestaetigen".
function widerrufsseiteVorbereiten() {
  var form = document.getElementById("widerrufsformular");
  if (!form) return;
  if (ueberWebspace(form)) {
    // Die Eingabetaste im ersten Schritt fuehrt zur Pruefung, nicht am zweiten Schritt vorbei.
    form.addEventListener("submit", function (ereignis) {
      if (document.getElementById("schritt2").style.display !== "block") {
        ereignis.preventDefault();
        widerrufPruefen();
      }
    });
    return;
  }
  form.addEventListener("submit", function (ereignis) {
    ereignis.preventDefault();
    widerrufSenden(form);
  });
}

function widerrufAngaben(form) {
  return [["Name", form.Name.value], ["Bestellt am", form.Bestelldatum.value], ["Vertrag", form.Vertrag.value],
          ["Anmerkung", form.Anmerkung.value], ["E-Mail f\u00fcr die Best\u00e4tigung", form["E-Mail"].value]];
}

function widerrufPruefen() {
  var form = document.getElementById("widerrufsformular");
  var pflicht = [form.Name, form.Vertrag, form["E-Mail"]];
  for (var i = 0; i < pflicht.length; i++) {
    if (!pflicht[i].checkValidity() || String(pflicht[i].value).replace(/^\s+|\s+$/g, "") === "") {
      pflicht[i].reportValidity ? pflicht[i].reportValidity() : alert("Bitte f\u00fcllen Sie die mit * bezeichneten Felder aus.");
      pflicht[i].focus();
      return;
    }
  }
  var ziel = document.getElementById("widerrufuebersicht");
  while (ziel.firstChild) ziel.removeChild(ziel.firstChild);
  ziel.appendChild(element(document, "p", "Hiermit widerrufe ich den folgenden Vertrag:"));
  var angaben = widerrufAngaben(form);
  var tabelle = element(document, "table", null, "uebersicht");
  for (var k = 0; k < angaben.length; k++) {
    var wert = String(angaben[k][1]).replace(/^\s+|\s+$/g, "");
    if (wert === "") continue;
    var zeile = tabelle.insertRow(-1);
    zelle(zeile, angaben[k][0] + ":");
    zelle(zeile, wert);
  }
  ziel.appendChild(tabelle);
  document.getElementById("schritt1").style.display = "none";
  document.getElementById("schritt2").style.display = "block";
}

function widerrufAendern() {
  document.getElementById("schritt2").style.display = "none";
  document.getElementById("schritt1").style.display = "block";
}

function widerrufSenden(form) {
  var text = ["Widerrufserkl\u00e4rung \u00fcber den Online-Shop", "", "Hiermit widerrufe ich den folgenden Vertrag:"];
  var angaben = widerrufAngaben(form);
  for (var k = 0; k < angaben.length; k++) {
    var wert = String(angaben[k][1]).replace(/^\s+|\s+$/g, "");
    if (wert !== "") text.push(angaben[k][0] + ": " + wert);
  }
  text.push("");
  text.push("Abgeschickt am " + new Date().toLocaleString("de-DE"));
  window.venaltoWiderruf = mailtoLink(mailtoAdresse(form), "Widerruf", text.join("\n"));
  window.location.href = window.venaltoWiderruf;
  form.style.display = "none";
  var erklaerung = document.getElementById("widerruftext");
  if (erklaerung) erklaerung.textContent = text.join("\n");
  document.getElementById("widerrufgesendet").style.display = "block";
}
