// The template folder as the generator and "Neu" use it: every file under its
// exact name, text files in Windows-1252 with CR LF, and the pieces the
// generated pages rely on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildSite } from './fixture/build-fixture.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const templates = process.env.VENALTO_TEMPLATES || path.join(here, '../../templates');
const read = (name) => fs.readFileSync(path.join(templates, name));
const text = (name) => read(name).toString('latin1');

const textFiles = ['warenkorb.txt', 'atswarenkorb.txt', 'sfrwarenkorb.txt', 'b1.txt', 'b2d.txt', 'atsb2d.txt', 'sfrb2d.txt',
  'b2a.txt', 'atsb2a.txt', 'sfrb2a.txt', 'index.htm', 'oben.htm', 'info.htm', 'shopping.js', 'O/shopping.js', 'download.htm',
  'auktion/download.htm', 'warenkorba.htm', 'warenkorbd.htm', 'weiter.htm', 'frm_suche.html', 'form_suche.html',
  'frm_ie_suche.html', 'jg_suche.html', 'auktion/jg_suche.html', 'suche.html', 'black.htm', 'hilfe/index.htm'];
const pictures = ['auktion.gif', 'logo.gif', 'show.gif', 'menu.gif', 'top.gif', 'menuoben.gif'];

test('every template file is there under its exact name', () => {
  for (const name of [...textFiles, ...pictures]) {
    const dir = path.join(templates, path.dirname(name));
    assert.ok(fs.readdirSync(dir).includes(path.basename(name)), `${name} missing`);
  }
});

test('text files are Windows-1252 with CR LF and no byte-order mark', () => {
  for (const name of textFiles) {
    const bytes = read(name);
    assert.ok(bytes.length > 0, name);
    assert.ok(!(bytes[0] === 0xef && bytes[1] === 0xbb), `${name} has a byte-order mark`);
    assert.equal(bytes.at(-2), 0x0d, `${name}: last line without CR LF`);
    assert.equal(bytes.at(-1), 0x0a, `${name}: last line without CR LF`);
    for (let i = 0; i < bytes.length; i++) {
      const b = bytes[i];
      if (b === 0x0a) assert.equal(bytes[i - 1], 0x0d, `${name}: bare LF at byte ${i}`);
      if (b === 0x0d) assert.equal(bytes[i + 1], 0x0a, `${name}: bare CR at byte ${i}`);
      assert.ok(![0x81, 0x8d, 0x8f, 0x90, 0x9d].includes(b), `${name}: byte ${b} undefined in Windows-1252`);
      // UTF-8 for an umlaut would show as two bytes 0xC3 0x80-0xBF.
      assert.ok(!(b === 0xc3 && bytes[i + 1] >= 0x80 && bytes[i + 1] <= 0xbf), `${name}: UTF-8 at byte ${i}`);
    }
  }
});

test('pictures are GIF files with a size', () => {
  for (const name of pictures) {
    const bytes = read(name);
    assert.match(bytes.subarray(0, 6).toString('latin1'), /^GIF8[79]a$/, name);
    assert.ok(bytes.readUInt16LE(6) > 0 && bytes.readUInt16LE(8) > 0, name);
  }
});

test('the texts fit the lines the generator adds around them', () => {
  const lines = (name) => text(name).split('\r\n').slice(0, -1).map((l) => l.trim());
  // The cart ends inside an open row of a table inside a form.
  for (const name of ['warenkorb.txt', 'atswarenkorb.txt', 'sfrwarenkorb.txt']) {
    const all = lines(name).join('\n');
    assert.match(all, /<form[^>]*>\s*<table[^>]*>\s*<tr>$/, name);
  }
  // The second texts of the order forms are rows of the table.
  for (const name of ['b2d.txt', 'atsb2d.txt', 'sfrb2d.txt', 'b2a.txt', 'atsb2a.txt', 'sfrb2a.txt'])
    for (const l of lines(name)) assert.match(l, /^<tr[ >].*<\/tr>$/, `${name}: ${l}`);
  // b1.txt begins the page and brings the script with weiter().
  assert.match(text('b1.txt'), /^<html>/);
  assert.match(text('b1.txt'), /<script[^>]*src="shopping.js"/);
  for (const name of ['shopping.js', 'O/shopping.js']) {
    assert.match(text(name), /function weiter\(\)/);
    assert.match(text(name), /function rein\(anzahl, preis, titel, nummer\)/);
    assert.match(text(name), /function passwort\(wert\)/);
  }
  // The frameset: the main frame and the scripts the frames call through parent.
  assert.match(text('index.htm'), /<frame name="artikelframe"/);
  assert.match(text('index.htm'), /<script[^>]*src="shopping.js"/);
  // Search pages define dbRecs before they load data.js.
  for (const name of ['jg_suche.html', 'auktion/jg_suche.html']) {
    const t = text(name);
    assert.ok(t.indexOf('function dbRecs(') >= 0 && t.indexOf('function dbRecs(') < t.indexOf('src="data.js"'), name);
  }
  assert.match(text('warenkorbd.htm'), /bestellung\.htm/);
  assert.match(text('warenkorba.htm'), /bestellunga\.htm/);
  for (const name of ['download.htm', 'auktion/download.htm']) assert.match(text(name), /href="preise\.xls"/);
});

// The auction and the showroom use the same search page as the shop under
// their own column titles; any other change belongs in both files.
test('the search page of auction and showroom differs from the shop one only in its titles', () => {
  const [shop, objects] = ['jg_suche.html', 'auktion/jg_suche.html'].map((name) => text(name).split('\r\n'));
  assert.equal(objects.length, shop.length);
  const differing = objects.flatMap((line, i) => (line === shop[i] ? [] : [[shop[i], line]]));
  assert.deepEqual(differing, [['  var titel = ["Artikel", "Nummer", "Warengruppe"];',
    '  var titel = ["Objekt", "Nummer", "Objektgruppe"];']]);
});

test('every local link and picture of a generated site points at a file of that site', () => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'venalto-links-'));
  try {
    for (const [kind, country] of [[0, 0], [1, 1], [2, 2]]) {
      const site = path.join(scratch, `${kind}-${country}`);
      buildSite(templates, site, kind, country);
      for (const file of fs.readdirSync(site).filter((f) => /\.html?$/.test(f))) {
        const t = fs.readFileSync(path.join(site, file)).toString('latin1');
        for (const tag of t.match(/<[a-z][^<>]*>/gi) || []) {
          for (const m of tag.matchAll(/\s(?:href|src|background|action)\s*=\s*["']?([^"'\s>]+)/gi)) {
            const target = m[1].replace(/[?#].*$/, '');
            if (target === '' || /^(?:[a-z]+:|\/\/)/i.test(target)) continue;
            assert.ok(fs.existsSync(path.join(site, target)), `${kind}/${country} ${file} -> ${m[1]}`);
          }
        }
      }
    }
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});
