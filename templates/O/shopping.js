// Warenkorb und Passwort des Shops.
// Die Rahmenseite index.htm laedt diese Datei und haelt dort den Warenkorb;
// die Seiten in den Rahmen laden sie ebenfalls und greifen ueber
// shopFenster() auf den Warenkorb der Rahmenseite zu. So bleibt der Inhalt
// erhalten, solange der Besucher im Shop blaettert.

var shopLand = { waehrung: "ATS", euroKurs: 13.7603 };

// Die Rahmenseite, die den Warenkorb haelt; null ausserhalb des Shops.
function shopFenster() {
  var w = window;
  for (var i = 0; i < 4; i++) {
    try {
      if (w.venaltoRahmen) return w;
    } catch (e) {
      return null;
    }
    if (!w.parent || w.parent === w) break;
    w = w.parent;
  }
  return null;
}

// Warum der Warenkorb nicht erreichbar ist. Als Datei geoeffnet (file://) sperrt
// der Browser die Seiten des Shops gegeneinander; sonst ist die Seite ausserhalb
// des Shops geoeffnet.
function ohneShopText() {
  if (window.location.protocol === "file:")
    return "Dieser Shop ist direkt als Datei geöffnet. So lässt der Browser keine Artikel in den Warenkorb legen. " +
           "Bitte öffnen Sie den Shop über einen Webserver: in der Vorschau des Programms oder nach dem Hochladen unter seiner Internetadresse.";
  return "Der Warenkorb steht nur im Shop zur Verfügung. Bitte öffnen Sie den Shop über seine Startseite.";
}

function korbLaden() {
  if (window.venaltoKorb) return;
  window.venaltoKorb = [];
  window.venaltoPasswort = "";
  try {
    var gespeichert = window.sessionStorage.getItem("venaltoKorb");
    if (gespeichert) window.venaltoKorb = JSON.parse(gespeichert) || [];
    window.venaltoPasswort = window.sessionStorage.getItem("venaltoPasswort") || "";
  } catch (e) {
    // Ohne Sitzungsspeicher lebt der Warenkorb nur in der Rahmenseite.
  }
}

function korbSichern(rahmen) {
  try {
    rahmen.sessionStorage.setItem("venaltoKorb", JSON.stringify(rahmen.venaltoKorb));
    rahmen.sessionStorage.setItem("venaltoPasswort", rahmen.venaltoPasswort || "");
  } catch (e) {
  }
  korbAnzeigeAktualisieren(rahmen);
}

function korb() {
  var rahmen = shopFenster();
  return rahmen ? rahmen.venaltoKorb : [];
}

// Preise kommen als Text mit Punkt ("120.99"); gerechnet wird in Cent.
// Aus dem Text gerechnet, nicht ueber eine Gleitkommazahl: 1.005 gibt 101.
function inCent(text) {
  var t = String(text == null ? "" : text).replace(/^\s+|\s+$/g, "").replace(",", ".");
  var m = /^(-?)([0-9]*)(?:\.([0-9]*))?$/.exec(t);
  if (!m || (m[2] === "" && !m[3])) {
    var wert = /^-?[0-9]*\.?[0-9]*[eE][-+]?[0-9]+$/.test(t) ? parseFloat(t) : NaN;
    return isNaN(wert) ? 0 : Math.round(wert * 100);
  }
  var nachkomma = (m[3] || "") + "000";
  var cent = parseInt(m[2] || "0", 10) * 100 + parseInt(nachkomma.substring(0, 2), 10);
  if (parseInt(nachkomma.charAt(2), 10) >= 5) cent += 1;
  return m[1] === "-" ? -cent : cent;
}

function betrag(cent) {
  var negativ = cent < 0;
  var c = Math.abs(Math.round(cent));
  var euro = Math.floor(c / 100);
  var rest = c % 100;
  return (negativ ? "-" : "") + euro + "." + (rest < 10 ? "0" : "") + rest;
}

// Euro-Betrag zu einem Betrag in DEM oder ATS, wie die Artikelseiten ihn zeigen.
function euroCent(cent, kurs) {
  return Math.round(cent / kurs);
}

function betragMitEuro(cent, land) {
  var text = betrag(cent) + " " + land.waehrung;
  if (land.euroKurs) text += " / " + betrag(euroCent(cent, land.euroKurs)) + " EUR";
  return text;
}

// Eine leere Anzahl zaehlt als 1; sonst nur ganze Zahlen ab 1.
function anzahlLesen(text) {
  var t = String(text == null ? "" : text).replace(/^\s+|\s+$/g, "");
  if (t === "") return 1;
  if (!/^[0-9]{1,4}$/.test(t)) return -1;
  return parseInt(t, 10);
}

// Von den Artikelseiten aufgerufen: parent.rein(Anzahl, Preis, Titel, Nummer).
function rein(anzahl, preis, titel, nummer) {
  var rahmen = shopFenster();
  if (!rahmen) {
    alert(ohneShopText());
    return;
  }
  var menge = anzahlLesen(anzahl);
  if (menge < 1) {
    alert("Bitte geben Sie als Anzahl eine ganze Zahl ab 1 ein, zum Beispiel 2.");
    return;
  }
  var liste = rahmen.venaltoKorb;
  var cent = inCent(preis);
  for (var i = 0; i < liste.length; i++) {
    if (liste[i].nummer === String(nummer) && liste[i].titel === String(titel) && liste[i].cent === cent) {
      liste[i].anzahl = Math.min(liste[i].anzahl + menge, 9999);
      korbSichern(rahmen);
      meldungZeigen(rahmen, menge + " x " + titel + " abgelegt");
      return;
    }
  }
  liste.push({ anzahl: menge, cent: cent, titel: String(titel), nummer: String(nummer) });
  korbSichern(rahmen);
  meldungZeigen(rahmen, menge + " x " + titel + " abgelegt");
}

function korbAendern(index, text) {
  var rahmen = shopFenster();
  if (!rahmen || index < 0 || index >= rahmen.venaltoKorb.length) return false;
  var menge = anzahlLesen(text);
  if (String(text).replace(/^\s+|\s+$/g, "") === "0") {
    rahmen.venaltoKorb.splice(index, 1);
  } else if (menge < 1) {
    alert("Bitte geben Sie als Anzahl eine ganze Zahl ab 1 ein, zum Beispiel 2.");
    return false;
  } else {
    rahmen.venaltoKorb[index].anzahl = menge;
  }
  korbSichern(rahmen);
  return true;
}

function korbEntfernen(index) {
  var rahmen = shopFenster();
  if (!rahmen || index < 0 || index >= rahmen.venaltoKorb.length) return;
  rahmen.venaltoKorb.splice(index, 1);
  korbSichern(rahmen);
}

function korbLeeren() {
  var rahmen = shopFenster();
  if (!rahmen) return;
  rahmen.venaltoKorb.length = 0;
  korbSichern(rahmen);
}

function korbSumme(liste) {
  var summe = 0;
  for (var i = 0; i < liste.length; i++) summe += liste[i].anzahl * liste[i].cent;
  return summe;
}

function korbStueck(liste) {
  var n = 0;
  for (var i = 0; i < liste.length; i++) n += liste[i].anzahl;
  return n;
}

// Die Zahl der Artikel in der Kopfleiste, falls sie ein Feld dafuer hat.
function korbAnzeigeAktualisieren(rahmen) {
  try {
    var oben = rahmen.frames["oben"];
    var feld = oben && oben.document.getElementById("korbanzahl");
    if (feld) {
      var n = korbStueck(rahmen.venaltoKorb);
      feld.textContent = n > 0 ? "(" + n + ")" : "";
    }
  } catch (e) {
  }
}

function meldungZeigen(rahmen, text) {
  try {
    var oben = rahmen.frames["oben"];
    var feld = oben && oben.document.getElementById("korbmeldung");
    if (!feld) return;
    feld.textContent = text;
    feld.style.visibility = "visible";
    if (rahmen.venaltoMeldungUhr) rahmen.clearTimeout(rahmen.venaltoMeldungUhr);
    rahmen.venaltoMeldungUhr = rahmen.setTimeout(function () {
      feld.style.visibility = "hidden";
    }, 3000);
  } catch (e) {
  }
}

// Auktion: das Passwort der Startseite, parent.passwort(Passwort).
function passwort(wert) {
  var rahmen = shopFenster();
  var pw = String(wert == null ? "" : wert).replace(/^\s+|\s+$/g, "");
  if (!rahmen) {
    alert("Das Passwort kann nur im Shop gesetzt werden. Bitte öffnen Sie den Shop über seine Startseite.");
    return;
  }
  if (pw === "") {
    alert("Bitte geben Sie zuerst ein Passwort ein.");
    return;
  }
  rahmen.venaltoPasswort = pw;
  korbSichern(rahmen);
  alert("Ihr Passwort ist gesetzt. Es wird bei jedem Gebot als Codenummer eingetragen.");
}

// Traegt das Passwort in das Gebotsformular einer Objektseite ein.
function passwortEintragen(doc) {
  var rahmen = shopFenster();
  if (!rahmen || !rahmen.venaltoPasswort || !doc) return;
  var f = doc.forms && doc.forms[0];
  if (f && f.Code && f.Code.value === "") f.Code.value = rahmen.venaltoPasswort;
}

function element(doc, name, text, klasse) {
  var e = doc.createElement(name);
  if (text != null) e.textContent = text;
  if (klasse) e.className = klasse;
  return e;
}

// Zeichnet den Warenkorb in das Element mit der id "warenkorb".
function warenkorbZeigen(waehrung, euroKurs) {
  var land = { waehrung: waehrung, euroKurs: euroKurs };
  var ziel = document.getElementById("warenkorb");
  if (!ziel) return;
  var rahmen = shopFenster();
  while (ziel.firstChild) ziel.removeChild(ziel.firstChild);
  var knoepfe = document.getElementById("bestellknoepfe");
  if (!rahmen) {
    ziel.appendChild(element(document, "p", ohneShopText(), "fehler"));
    if (window.location.protocol !== "file:") {
      var a = element(document, "a", "Zum Shop");
      a.href = "index.htm";
      a.target = "_top";
      ziel.appendChild(a);
    }
    if (knoepfe) knoepfe.style.display = "none";
    return;
  }
  var liste = rahmen.venaltoKorb;
  if (liste.length === 0) {
    ziel.appendChild(element(document, "p", "Ihr Warenkorb ist leer. Wählen Sie links eine Warengruppe und legen Sie Artikel mit \u201eAblegen\u201c in den Warenkorb.", "hinweis"));
    if (knoepfe) knoepfe.style.display = "none";
    return;
  }
  if (knoepfe) knoepfe.style.display = "";
  var tabelle = element(document, "table", null, "korb");
  var kopf = tabelle.insertRow(-1);
  var titel = ["Anzahl", "Artikel", "Nummer", "Einzelpreis", "Summe", ""];
  for (var k = 0; k < titel.length; k++) {
    var th = element(document, "th", titel[k], k === 3 || k === 4 ? "zahl" : null);
    kopf.appendChild(th);
  }
  for (var i = 0; i < liste.length; i++) {
    var z = liste[i];
    var zeile = tabelle.insertRow(-1);
    zeile.className = "zeile";
    var feld = element(document, "input");
    feld.type = "text";
    feld.size = 3;
    feld.value = String(z.anzahl);
    feld.name = "anzahl" + i;
    feld.setAttribute("aria-label", "Anzahl " + z.titel);
    feld.onchange = (function (index) {
      return function () {
        korbAendern(index, this.value);
        warenkorbZeigen(waehrung, euroKurs);
      };
    })(i);
    zeile.insertCell(-1).appendChild(feld);
    zeile.insertCell(-1).textContent = z.titel;
    zeile.insertCell(-1).textContent = z.nummer;
    var einzel = zeile.insertCell(-1);
    einzel.textContent = betrag(z.cent) + " " + waehrung;
    einzel.className = "zahl";
    var summe = zeile.insertCell(-1);
    summe.textContent = betragMitEuro(z.anzahl * z.cent, land);
    summe.className = "zahl summe";
    var knopf = element(document, "input");
    knopf.type = "button";
    knopf.value = "Entfernen";
    knopf.onclick = (function (index) {
      return function () {
        korbEntfernen(index);
        warenkorbZeigen(waehrung, euroKurs);
      };
    })(i);
    zeile.insertCell(-1).appendChild(knopf);
  }
  var fuss = tabelle.insertRow(-1);
  fuss.className = "gesamt";
  var text = fuss.insertCell(-1);
  text.colSpan = 4;
  text.textContent = "Gesamtsumme (" + korbStueck(liste) + " Stück)";
  var gesamt = fuss.insertCell(-1);
  gesamt.className = "zahl";
  gesamt.id = "gesamtsumme";
  gesamt.textContent = betragMitEuro(korbSumme(liste), land);
  var leer = element(document, "input");
  leer.type = "button";
  leer.value = "Warenkorb leeren";
  leer.onclick = function () {
    if (confirm("Möchten Sie den Warenkorb wirklich leeren?")) {
      korbLeeren();
      warenkorbZeigen(waehrung, euroKurs);
    }
  };
  fuss.insertCell(-1).appendChild(leer);
  ziel.appendChild(tabelle);
  ziel.appendChild(element(document, "p", "Sie können die Anzahl ändern; eine 0 entfernt den Artikel. Alle Preise inkl. der gesetzlichen MwSt., zuzüglich Versand.", "hinweis"));
}

// Der Bestelltext: jede Zeile des Warenkorbs mit Anzahl, Preis und Summe.
function bestellZeilen(liste, land) {
  var zeilen = [];
  for (var i = 0; i < liste.length; i++) {
    var z = liste[i];
    zeilen.push(z.anzahl + " x " + z.titel + (z.nummer ? " (Nr. " + z.nummer + ")" : "") +
                " je " + betrag(z.cent) + " " + land.waehrung + " = " + betrag(z.anzahl * z.cent) + " " + land.waehrung);
  }
  zeilen.push("Gesamtsumme: " + betragMitEuro(korbSumme(liste), land));
  return zeilen;
}

// Ein mailto-Link sollte nicht laenger sein, als verbreitete E-Mail-Programme annehmen.
var mailtoGrenze = 1800;

function mailtoAdresse(form) {
  var ziel = String(form.getAttribute("action") || "");
  ziel = ziel.replace(/^mailto:/i, "");
  var frage = ziel.indexOf("?");
  return frage >= 0 ? ziel.substring(0, frage) : ziel;
}

function mailtoLink(adresse, betreff, text) {
  return "mailto:" + adresse + "?subject=" + encodeURIComponent(betreff) +
         "&body=" + encodeURIComponent(text.replace(/\r?\n/g, "\r\n"));
}

// Die Felder des Formulars als "Name: Wert", leere Felder und Knoepfe ausgelassen.
function formularZeilen(form) {
  var zeilen = [];
  for (var i = 0; i < form.elements.length; i++) {
    var e = form.elements[i];
    if (!e.name || e.disabled || e.name === "Artikel") continue;
    var typ = (e.type || "").toLowerCase();
    if (typ === "submit" || typ === "button" || typ === "reset") continue;
    if ((typ === "radio" || typ === "checkbox") && !e.checked) continue;
    var wert = String(e.value).replace(/^\s+|\s+$/g, "");
    if (wert === "") continue;
    zeilen.push(e.name + ": " + wert);
  }
  return zeilen;
}

// Bestellformular: zeigt den Warenkorb und schickt ihn mit der Bestellung.
function bestellungVorbereiten() {
  var zeile = document.getElementById("bestellkorb");
  var form = document.forms[0];
  if (!zeile || !form) return;
  var land = { waehrung: zeile.getAttribute("data-waehrung") || shopLand.waehrung,
               euroKurs: parseFloat(zeile.getAttribute("data-eurokurs") || "0") };
  var liste = korb();
  var ziel = document.getElementById("bestellkorbinhalt");
  if (ziel) {
    while (ziel.firstChild) ziel.removeChild(ziel.firstChild);
    if (!shopFenster()) {
      ziel.appendChild(element(document, "p", ohneShopText(), "fehler"));
    } else if (liste.length === 0) {
      ziel.appendChild(element(document, "p", "Ihr Warenkorb ist leer. Bitte legen Sie zuerst Artikel in den Warenkorb.", "fehler"));
    } else {
      var zeilen = bestellZeilen(liste, land);
      var ul = element(document, "ul", null, "bestellliste");
      for (var i = 0; i < zeilen.length; i++)
        ul.appendChild(element(document, "li", zeilen[i], i === zeilen.length - 1 ? "gesamt" : null));
      ziel.appendChild(ul);
    }
  }
  if (form.Artikel) form.Artikel.value = bestellZeilen(liste, land).join("\r\n");
  form.addEventListener("submit", function (ereignis) {
    ereignis.preventDefault();
    bestellungSenden(form, land, zeile.getAttribute("data-art") || "Bestellung");
  });
}

function bestellungSenden(form, land, art) {
  window.venaltoGesendet = false;
  var liste = korb();
  if (!shopFenster()) {
    alert(ohneShopText());
    return;
  }
  if (liste.length === 0) {
    alert("Ihr Warenkorb ist leer. Bitte legen Sie zuerst Artikel in den Warenkorb.");
    return;
  }
  var radios = document.querySelectorAll("input[name=Zahlungswunsch]");
  if (radios.length > 0) {
    var gewaehlt = false;
    for (var i = 0; i < radios.length; i++) if (radios[i].checked) gewaehlt = true;
    if (!gewaehlt) {
      alert("Bitte wählen Sie eine Zahlungsart.");
      return;
    }
  }
  var text = [];
  text.push(art + " über den Online-Shop");
  text.push("");
  // Der Satz ueber dem Formular ("Hiermit bestelle ich ..."), so wie der Kunde ihn sah.
  var tabelle = document.getElementById("bestellkorb");
  while (tabelle && tabelle.nodeName !== "TABLE") tabelle = tabelle.parentNode;
  var satz = tabelle && tabelle.previousElementSibling;
  if (satz && satz.nodeName === "P" && /^Hiermit/.test(satz.textContent)) {
    text.push(satz.textContent.replace(/^\s+|\s+$/g, ""));
    text.push("");
  }
  text.push("Artikel:");
  text = text.concat(bestellZeilen(liste, land));
  text.push("");
  text = text.concat(formularZeilen(form));
  text.push("");
  text.push("Die AGB und Versandmodalitäten sind bekannt und werden akzeptiert.");
  var voll = text.join("\n");
  var adresse = mailtoAdresse(form);
  var link = mailtoLink(adresse, art, voll);
  var kasten = document.getElementById("bestelltextkasten");
  if (link.length > mailtoGrenze && kasten) {
    // Zu lang fuer einen mailto-Link: der Besucher kopiert den Text selbst.
    var feld = document.getElementById("bestelltext");
    feld.value = voll.replace(/\n/g, "\r\n");
    var kurz = document.getElementById("bestellmail");
    kurz.href = mailtoLink(adresse, art, "Bitte fügen Sie hier den kopierten Bestelltext ein.\n");
    kasten.style.display = "block";
    kasten.scrollIntoView();
    return;
  }
  window.venaltoGesendet = true;
  window.location.href = link;
}

function bestelltextKopieren() {
  var feld = document.getElementById("bestelltext");
  if (!feld) return;
  feld.select();
  var ok = false;
  try {
    ok = document.execCommand("copy");
  } catch (e) {
  }
  if (navigator.clipboard && window.isSecureContext) navigator.clipboard.writeText(feld.value);
  alert(ok ? "Der Bestelltext ist kopiert. Fügen Sie ihn in die E-Mail ein." : "Bitte kopieren Sie den markierten Text mit Strg+C.");
}

// Nach dem Absenden (vom Formular nach zwei Sekunden aufgerufen): Dankeseite.
function weiter() {
  if (window.venaltoGesendet) window.location.href = "weiter.htm";
}

if (window.venaltoRahmen) korbLaden();
