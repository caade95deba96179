// The arithmetic and texts of the cart script, run in a bare script context.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const templates = process.env.VENALTO_TEMPLATES || path.join(here, '../../templates');

function load(name) {
  const source = fs.readFileSync(path.join(templates, name)).toString('latin1');
  const context = { window: {}, alert: () => {}, navigator: {}, JSON, Math, parseFloat, parseInt, isNaN, String, encodeURIComponent };
  context.window = context;
  vm.createContext(context);
  vm.runInContext(source, context);
  return context;
}

const shop = load('shopping.js');

test('quantities: empty is one, whole numbers from 1, anything else refused', () => {
  const cases = [['', 1], ['  ', 1], ['3', 3], [' 12 ', 12], ['9999', 9999], ['0', 0],
    ['10000', -1], ['2,5', -1], ['2.5', -1], ['-1', -1], ['zwei', -1], ['1e2', -1], [undefined, 1]];
  for (const [text, expected] of cases) assert.equal(shop.anzahlLesen(text), expected, JSON.stringify(text));
});

test('prices in cents from the page texts', () => {
  const cases = [['120.99', 12099], ['  0.00', 0], ['    125.00', 12500], ['7,5', 750], ['-3.10', -310],
    ['1.005', 101], ['', 0], ['abc', 0], ['1.2.3', 0]];
  for (const [text, expected] of cases) assert.equal(shop.inCent(text), expected, text);
  assert.equal(shop.betrag(12099), '120.99');
  assert.equal(shop.betrag(5), '0.05');
  assert.equal(shop.betrag(-310), '-3.10');
});

test('euro amounts match those of the article pages for every price up to 2000', () => {
  // The article pages show the price times 1/rate, rounded to the hundredth.
  for (const [rate, currency] of [[1.95583, 'DEM'], [13.7603, 'ATS']]) {
    for (let cents = 0; cents <= 200000; cents++) {
      const page = (cents / 100 * (1 / rate)).toFixed(2);
      const cart = shop.betrag(shop.euroCent(cents, rate));
      if (page !== cart) assert.fail(`${cents / 100} ${currency}: page ${page}, cart ${cart}`);
    }
  }
  assert.equal(shop.betragMitEuro(12099, { waehrung: 'DEM', euroKurs: 1.95583 }), '120.99 DEM / 61.86 EUR');
  assert.equal(shop.betragMitEuro(100000, { waehrung: 'ATS', euroKurs: 13.7603 }), '1000.00 ATS / 72.67 EUR');
  assert.equal(shop.betragMitEuro(100000, { waehrung: 'SFR', euroKurs: 0 }), '1000.00 SFR');
});

test('order lines name quantity, article, number, prices and the total', () => {
  const lines = shop.bestellZeilen([{ anzahl: 2, cent: 1250, titel: 'Kaffee', nummer: 'K-1' },
    { anzahl: 1, cent: 99, titel: 'Zucker', nummer: '' }], { waehrung: 'DEM', euroKurs: 1.95583 });
  assert.deepEqual(Array.from(lines), ['2 x Kaffee (Nr. K-1) je 12.50 DEM = 25.00 DEM', '1 x Zucker je 0.99 DEM = 0.99 DEM',
    'Gesamtsumme: 25.99 DEM / 13.29 EUR']);
  const link = shop.mailtoLink('a@b.de', 'Bestellung', 'Zeile 1\nÄrger & Co?');
  assert.equal(link, 'mailto:a@b.de?subject=Bestellung&body=Zeile%201%0D%0A%C3%84rger%20%26%20Co%3F');
  assert.equal(shop.mailtoAdresse({ getAttribute: () => 'mailto:x@y.at?subject=z' }), 'x@y.at');
});

test('the Austrian script differs only in its country', () => {
  const de = fs.readFileSync(path.join(templates, 'shopping.js')).toString('latin1').split('\r\n');
  const at = fs.readFileSync(path.join(templates, 'O/shopping.js')).toString('latin1').split('\r\n');
  assert.equal(de.length, at.length);
  const differing = de.map((l, i) => [l, at[i]]).filter(([a, b]) => a !== b);
  assert.deepEqual(differing, [['var shopLand = { waehrung: "DEM", euroKurs: 1.95583 };', 'var shopLand = { waehrung: "ATS", euroKurs: 13.7603 };']]);
  assert.equal(load('O/shopping.js').shopLand.waehrung, 'ATS');
});
