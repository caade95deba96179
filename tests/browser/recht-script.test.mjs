// The cart and order script of the mode (recht.js after shopping.js and the
// shop's data), run in a bare script context: prices, shipping at home and
// abroad, the order lines, and an order that must not go out.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const templates = process.env.VENALTO_TEMPLATES || path.join(here, '../../templates');

// A context with the shop's data as shopdaten.js gives it, a cart, and just
// enough of a document for the order step.
function load(shopRecht, liste = []) {
  const alerts = [];
  const elements = {};
  const context = {
    alert: (m) => alerts.push(m), navigator: {}, JSON, Math, parseFloat, parseInt, isNaN, String, encodeURIComponent,
    Date, document: { querySelectorAll: () => context.radios, getElementById: (id) => elements[id] || null },
    location: { href: '' }, setTimeout: () => {}, radios: [],
  };
  context.window = context;
  vm.createContext(context);
  for (const f of ['shopping.js', 'recht.js'])
    vm.runInContext(fs.readFileSync(path.join(templates, f)).toString('latin1'), context);
  context.shopRecht = { schweiz: false, steuer: 'inkl. MwSt.', versandCent: 490, freiAbCent: 5000, auslandCent: 1490,
    agb: false, widerruf: true, merkmale: {}, ...shopRecht };
  context.venaltoRahmen = true;
  context.venaltoKorb = liste;
  return { context, alerts, elements };
}

test('prices: every cent shows with two digits, thousands grouped', () => {
  const { context } = load({});
  for (let c = 1; c <= 9; c++) assert.equal(context.preisText(1200 + c), `12,0${c} €`);
  const cases = [[0, '0,00 €'], [5, '0,05 €'], [1205, '12,05 €'], [1210, '12,10 €'], [129900, '1.299,00 €'],
    [123456789, '1.234.567,89 €'], [-435, '-4,35 €']];
  for (const [cent, text] of cases) assert.equal(context.preisText(cent), text, String(cent));
  const swiss = load({ schweiz: true }).context;
  assert.equal(swiss.preisText(129905), "CHF 1'299.05");
});

test('shipping: free from exactly the amount, unknown said as such, abroad the flat amount', () => {
  const cases = [
    // [data, sum, abroad, cent, text]
    [{}, 4999, false, 490, '4,90 €'],
    [{}, 5000, false, 0, 'versandkostenfrei'], // the boundary itself is free
    [{}, 5001, false, 0, 'versandkostenfrei'],
    [{ versandCent: 435 }, 100, false, 435, '4,35 €'],
    [{ versandCent: 29, freiAbCent: -1 }, 1000000, false, 29, '0,29 €'],
    [{ versandCent: 0 }, 1, false, 0, 'versandkostenfrei'],
    [{ versandCent: -1 }, 100, false, -1, 'zzgl. Versandkosten, siehe Seite Versand'],
    // Abroad: its own amount, no free shipping, never the domestic one.
    [{}, 4999, true, 1490, '14,90 €'],
    [{}, 999999, true, 1490, '14,90 €'],
    [{ auslandCent: 0 }, 100, true, 0, 'versandkostenfrei'],
    [{ auslandCent: -1 }, 100, true, -1, 'zzgl. Versandkosten, siehe Seite Versand'],
    [{ auslandCent: undefined }, 100, true, -1, 'zzgl. Versandkosten, siehe Seite Versand'],
  ];
  for (const [data, sum, abroad, cent, text] of cases) {
    const v = load(data).context.versandFuer(sum, abroad);
    assert.deepEqual({ cent: v.cent, text: v.text }, { cent, text }, JSON.stringify({ data, sum, abroad }));
  }
});

test('order lines: features beside the article, shipping and total at home and abroad', () => {
  const liste = [{ anzahl: 3, cent: 145, titel: 'Ventil', nummer: 'V-1' },
    { anzahl: 1, cent: 4710, titel: 'Rad', nummer: 'R-2' }];
  const { context } = load({ merkmale: { 'R-2\nRad': 'Farbe: Grün' } }, liste);
  assert.deepEqual(Array.from(context.rechtBestellZeilen(liste, false)), [
    '3 x Ventil (Nr. V-1) je 1,45 € = 4,35 €',
    '1 x Rad (Nr. R-2) - Farbe: Grün je 47,10 € = 47,10 €',
    'Warensumme: 51,45 €', 'Versandkosten: versandkostenfrei', 'Gesamtbetrag: 51,45 € (inkl. MwSt.)']);
  assert.deepEqual(Array.from(context.rechtBestellZeilen(liste, true)).slice(2), [
    'Warensumme: 51,45 €', 'Versandkosten: 14,90 €', 'Gesamtbetrag: 66,35 € (inkl. MwSt.)']);
  const unknown = load({ versandCent: -1 }, liste).context;
  assert.deepEqual(Array.from(unknown.rechtBestellZeilen(liste, false)).slice(3),
    ['Versandkosten: zzgl. Versandkosten, siehe Seite Versand', 'Gesamtbetrag ohne Versandkosten: 51,45 € (inkl. MwSt.)']);
  // 0,29 x 3 and 4,35 are exact in cents, whatever binary fractions make of them.
  const exact = load({ versandCent: 435, freiAbCent: -1 }, [{ anzahl: 3, cent: 29, titel: 'Kappe', nummer: '' }]).context;
  assert.deepEqual(Array.from(exact.rechtBestellZeilen(exact.venaltoKorb, false)).slice(1),
    ['Warensumme: 0,87 €', 'Versandkosten: 4,35 €', 'Gesamtbetrag: 5,22 € (inkl. MwSt.)']);
});

test('without a payment chosen the order does not go out', () => {
  const liste = [{ anzahl: 1, cent: 1205, titel: 'Lampe', nummer: 'L-1' }];
  const form = { getAttribute: (n) => (n === 'action' ? 'mailto:info@laden.example' : 'Bestellung'), elements: [] };
  for (const checked of [false, true]) {
    const { context, alerts, elements } = load({}, liste);
    context.radios = [{ checked: false }, { checked }];
    elements.bestelltextkasten = { style: {}, scrollIntoView: () => {} };
    elements.bestelltext = { value: '' };
    elements.bestellmail = { href: '' };
    context.rechtBestellungSenden(form, false);
    if (!checked) {
      assert.deepEqual(alerts, ['Bitte wählen Sie eine Zahlungsart.']);
      assert.equal(context.location.href, '');
      assert.equal(context.venaltoGesendet, false);
      assert.equal(elements.bestelltext.value, '');
    } else {
      assert.deepEqual(alerts, []);
      assert.match(context.location.href, /^mailto:info@laden\.example\?subject=Bestellung&body=/);
      // The text is shown too, to send by any way; no claim the mail program opened.
      assert.equal(elements.bestelltextkasten.style.display, 'block');
      assert.match(elements.bestelltext.value, /1 x Lampe \(Nr\. L-1\) je 12,05 € = 12,05 €/);
      assert.match(elements.bestelltext.value, /Es gilt das gesetzliche Mängelhaftungsrecht\./);
    }
  }
  // An empty cart never goes out either.
  const empty = load({}, []);
  empty.context.radios = [{ checked: true }];
  empty.context.rechtBestellungSenden(form, false);
  assert.equal(empty.context.location.href, '');
  assert.equal(empty.alerts.length, 1);
});
