// The demo shop, a shop after today's rules, in Debian's chromium: made and
// exported by the real program (VENALTO_BIN), served by venalto_serve, and
// once by Debian's Apache with its own configuration on a loopback port.
//
// VENALTO_BIN names the venalto program, VENALTO_SERVE venalto_serve,
// VENALTO_TEMPLATES the template folder, VENALTO_SCREENSHOTS where the
// screenshots go.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import * as harness from './harness.mjs';
import { frame, freePort, launch, serve, shots, templates, until, waitForFrameUrl } from './harness.mjs';

const venalto = process.env.VENALTO_BIN;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'venalto-recht-'));

// An installation of our own, the demo project in it, and its export.
const exportDemo = (changeProject) => harness.exportDemo(venalto, fs.mkdtempSync(path.join(scratch, 'inst-')), changeProject);

let browser;
const children = [];
let demo;
let url;

before(async () => {
  assert.ok(venalto, 'VENALTO_BIN names the program');
  browser = await launch();
  // The mail program's way, which the web space's tests do not walk.
  demo = exportDemo((text) => text.replace(/\r\nBestellweg=1\r\n/, '\r\nBestellweg=0\r\n'));
  const s = await serve(demo.site);
  children.push(s.child);
  url = s.url;
});
after(async () => {
  if (browser) await browser.close();
  for (const c of children) c.kill();
  fs.rmSync(scratch, { recursive: true, force: true });
});

const openShop = (address, viewport) => harness.openShop(browser, address, viewport);

async function showGroup(page, name) {
  const link = frame(page, 'menu').locator('a', { hasText: name });
  const href = await link.getAttribute('href');
  await link.click();
  return waitForFrameUrl(page, 'artikelframe', new RegExp(`/${href.replace('.', '\\.')}$`));
}

async function putIntoCart(shop, groupName, articleName, quantity) {
  const { page } = shop;
  const group = await showGroup(page, groupName);
  const row = group.locator('tr', { hasText: articleName });
  await row.locator('input[name=anzahl]').fill(quantity);
  const cart = () => page.evaluate(() => JSON.stringify(window.venaltoKorb));
  const before = await cart();
  await row.locator('a', { hasText: 'Ablegen' }).click();
  await until(async () => (await cart()) !== before, 'the cart');
  return group;
}

async function order(shop) {
  const { page } = shop;
  await frame(page, 'oben').click('text=Warenkorb');
  const cart = await waitForFrameUrl(page, 'artikelframe', /warenkorb\.htm$/);
  await cart.click('input[value="Bestellen innerhalb Deutschland"]');
  return { cart, form: await waitForFrameUrl(page, 'artikelframe', /bestellung\.htm$/) };
}

async function fillAddress(form) {
  await form.fill('input[name=Name]', 'Erika Beispiel');
  await form.fill('input[name=Strasse]', 'Lindenweg 3');
  await form.fill('input[name=PLZ]', '54321');
  await form.fill('input[name=Ort]', 'Beispielheim');
  await form.fill('input[name="E-Mail"]', 'erika@example.org');
}

describe('demo shop after today\'s rules', () => {
  test('the export told the trader what the mode asks of him, and wrote the site\'s .htaccess', () => {
    assert.match(demo.stderr, /Mustertexte in den Datenordner/);
    assert.match(demo.stderr, /§ 356a BGB/);
    assert.equal(fs.readFileSync(path.join(demo.site, '.htaccess'), 'latin1'),
      '# Die Seiten des Shops sind in UTF-8 geschrieben.\r\nAddCharset UTF-8 .htm .html .js\r\n');
  });

  test('euro prices with their notes on group and article pages, the base price beside the price', async () => {
    const shop = await openShop(url);
    const { context, page, problems } = shop;
    await waitForFrameUrl(page, 'artikelframe', /haupt\.htm$/);
    await page.screenshot({ path: path.join(shots, 'recht-start.png') });
    const group = await showGroup(page, 'Fahrräder');
    const text = await group.locator('body').innerText();
    assert.match(text, /1\.299,00 €/);
    assert.match(text, /Alle Preise in € inkl\. MwSt\., zzgl\. Versandkosten\./);
    assert.doesNotMatch(text, /DEM/);
    await page.screenshot({ path: path.join(shots, 'recht-group.png') });
    await group.locator('tr', { hasText: 'Trekkingrad Schwarzwald' }).locator('a', { hasText: 'Ansicht öffnen' }).click();
    const article = await waitForFrameUrl(page, 'artikelframe', /info\.htm$/);
    assert.match(await article.locator('body').innerText(), /899,00 €\s*inkl\. MwSt\., zzgl\. Versandkosten/);
    await page.screenshot({ path: path.join(shots, 'recht-article.png') });
    const parts = await showGroup(page, 'Ersatzteile');
    assert.match(await parts.locator('tr', { hasText: 'Kettenöl' }).innerText(), /6,90 €\s*Grundpreis: 69,00 EUR \/ 1 l/);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('the order page reaches "Zahlungspflichtig bestellen" with the summary, shipping and total above it', async () => {
    const shop = await openShop(url);
    const { context, page, problems, mails } = shop;
    await putIntoCart(shop, 'Ersatzteile', 'Schlauch', '2');
    await putIntoCart(shop, 'Fahrräder', 'Stadtrad', '1');
    const { cart, form } = await order(shop);
    const summary = await form.locator('#bestellkorb').innerText();
    // Without name/value pairs the description's first line names the features.
    assert.match(summary, /Schlauch 28"\s+Mit Sclaverandventil\.\s+E-4001\s+2\s+6,50 €\s+13,00 €/);
    assert.match(summary, /Stadtrad Königin\s+Rahmenhöhe: 48 cm\s+F-1002\s+1\s+649,00 €\s+649,00 €/);
    assert.match(summary, /Versandkosten\s+versandkostenfrei/);
    assert.equal(await form.locator('#gesamtsumme').textContent(), '662,00 €');
    // Summary, sentence and button in this order, the button the last control of the form.
    const button = form.locator('input[type=submit]');
    assert.equal(await button.count(), 1);
    assert.equal(await button.getAttribute('value'), 'Zahlungspflichtig bestellen');
    const y = async (sel) => (await form.locator(sel).boundingBox()).y;
    assert.ok((await y('#bestellkorb')) < (await y('#bestellsatz')) && (await y('#bestellsatz')) < (await y('input[type=submit]')));
    assert.match(await form.locator('#bestellsatz').innerText(),
      /^Informationen zu Ihrem Widerrufsrecht finden Sie in der Widerrufsbelehrung\. Es gilt das gesetzliche Mängelhaftungsrecht\. Mit Klick auf „Zahlungspflichtig bestellen“ geben Sie eine verbindliche Bestellung ab\.$/);
    const names = await form.locator('input, select, textarea').evaluateAll((els) => els.map((e) => e.name).filter(Boolean));
    assert.deepEqual(names.filter((n) => /konto|blz|karte/i.test(n)), []);
    assert.match(await form.locator('body').innerText(), /Vorauskasse: Überweisung an IBAN DE89 3704 0044 0532 0130 00, BIC COBADEFFXXX/);
    await fillAddress(form);
    await form.check('input[value=Vorauskasse]');
    await page.screenshot({ path: path.join(shots, 'recht-order.png'), fullPage: true });
    await form.locator('#bestellformular').screenshot({ path: path.join(shots, 'recht-order-form.png') });
    await button.click();
    await until(() => mails.length === 1, 'the mailto:');
    const mail = new URL(mails[0]);
    assert.equal(decodeURIComponent(mail.pathname), 'info@fahrradhaus.example');
    const body = mail.searchParams.get('body');
    for (const expected of ['2 x Schlauch 28" (Nr. E-4001) - Mit Sclaverandventil. je 6,50 € = 13,00 €',
      '1 x Stadtrad Königin (Nr. F-1002) - Rahmenhöhe: 48 cm je 649,00 € = 649,00 €',
      'Versandkosten: versandkostenfrei', 'Gesamtbetrag: 662,00 € (inkl. MwSt.)', 'Name: Erika Beispiel',
      'Zahlungswunsch: Vorauskasse']) assert.ok(body.includes(expected), `mail body lacks "${expected}":\n${body}`);
    assert.doesNotMatch(body, /akzeptiert|Rücktrittsrecht|DEM/);
    assert.ok(body.includes('Es gilt das gesetzliche Mängelhaftungsrecht.'));
    // Whether a mail program opened the page cannot know: it shows the text to send by any way.
    const box = form.locator('#bestelltextkasten');
    assert.ok(await box.isVisible());
    assert.match(await box.innerText(), /noch nicht bei uns/);
    assert.ok((await form.locator('#bestelltext').inputValue()).includes('Zahlungswunsch: Vorauskasse'));
    assert.doesNotMatch(await form.locator('body').innerText(), /E-Mail-Programm hat/);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('from abroad: only the countries served, their shipping in the total, no order without a payment', async () => {
    const shop = await openShop(url);
    const { context, page, problems, mails } = shop;
    await putIntoCart(shop, 'Ersatzteile', 'Schlauch', '2');
    await frame(page, 'oben').click('text=Warenkorb');
    const cart = await waitForFrameUrl(page, 'artikelframe', /warenkorb\.htm$/);
    await cart.click('input[value="Bestellen aus dem Ausland"]');
    const form = await waitForFrameUrl(page, 'artikelframe', /bestellunga\.htm$/);
    await form.waitForSelector('#gesamtsumme');
    assert.match(await form.locator('#lieferlaender').innerText(), /^Wir liefern ins Ausland nur nach: Österreich, Schweiz\.$/);
    assert.deepEqual(await form.locator('select[name=Land] option').allInnerTexts(), ['Bitte wählen', 'Österreich', 'Schweiz']);
    // Abroad has its own amount and no free shipping.
    assert.equal(await form.locator('#versandkosten').textContent(), '19,90 €');
    assert.equal(await form.locator('#gesamtsumme').textContent(), '32,90 €');
    await fillAddress(form);
    await form.selectOption('select[name=Land]', 'Schweiz');
    await form.click('input[type=submit]');
    await until(() => shop.dialogs.length === 1, 'the alert');
    assert.deepEqual(shop.dialogs, ['Bitte wählen Sie eine Zahlungsart.']);
    assert.deepEqual(mails, []);
    await page.screenshot({ path: path.join(shots, 'recht-order-abroad.png'), fullPage: true });
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('below the free-shipping amount the shipping costs join the total, in cart and order', async () => {
    const shop = await openShop(url);
    const { context, page, problems } = shop;
    await putIntoCart(shop, 'Ersatzteile', 'Schlauch', '2');
    const { cart, form } = await order(shop);
    assert.equal(await form.locator('#versandkosten').textContent(), '4,90 €');
    assert.equal(await form.locator('#gesamtsumme').textContent(), '17,90 €');
    await frame(page, 'oben').click('text=Warenkorb');
    const again = await waitForFrameUrl(page, 'artikelframe', /warenkorb\.htm$/);
    assert.equal(await again.locator('#gesamtsumme').textContent(), '17,90 €');
    await page.screenshot({ path: path.join(shots, 'recht-cart.png') });
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('"Vertrag widerrufen": name, contract and e-mail, a review, then "Widerruf bestätigen"', async () => {
    const shop = await openShop(url);
    const { context, page, problems, mails } = shop;
    await frame(page, 'oben').click('text=Vertrag widerrufen');
    const w = await waitForFrameUrl(page, 'artikelframe', /widerrufen\.htm$/);
    assert.equal(await w.locator('input[type=submit]').isVisible(), false);
    await w.click('#widerrufweiter'); // nothing filled: stays on the first step
    assert.equal(await w.locator('#schritt2').isVisible(), false);
    await w.fill('input[name=Name]', 'Erika Beispiel');
    await w.fill('input[name=Bestelldatum]', '02.06.2026');
    await w.fill('textarea[name=Vertrag]', 'Stadtrad Königin, Bestellung vom 2. Juni');
    await w.fill('input[name="E-Mail"]', 'erika@example.org');
    await page.screenshot({ path: path.join(shots, 'recht-withdrawal.png') });
    await w.click('#widerrufweiter');
    assert.equal(await w.locator('#schritt2').isVisible(), true);
    const review = await w.locator('#widerrufuebersicht').innerText();
    assert.match(review, /Hiermit widerrufe ich den folgenden Vertrag:/);
    assert.match(review, /Vertrag:\s+Stadtrad Königin, Bestellung vom 2\. Juni/);
    assert.deepEqual(mails, []);
    await page.screenshot({ path: path.join(shots, 'recht-withdrawal-confirm.png') });
    await w.click('input[type=submit][value="Widerruf bestätigen"]');
    await until(() => mails.length === 1, 'the mailto:');
    const mail = new URL(mails[0]);
    assert.equal(mail.searchParams.get('subject'), 'Widerruf');
    const body = mail.searchParams.get('body');
    for (const expected of ['Hiermit widerrufe ich den folgenden Vertrag:', 'Name: Erika Beispiel', 'Bestellt am: 02.06.2026',
      'Vertrag: Stadtrad Königin, Bestellung vom 2. Juni', 'E-Mail für die Bestätigung: erika@example.org'])
      assert.ok(body.includes(expected), `mail body lacks "${expected}":\n${body}`);
    assert.equal(await w.locator('#widerrufgesendet').isVisible(), true);
    assert.doesNotMatch(await w.locator('body').innerText(), /E-Mail-Programm hat/);
    assert.match(await w.locator('#widerruftext').innerText(), /Name: Erika Beispiel/);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('every link of the footers and the top bar resolves', async () => {
    // The pages the run wrote; the fixed ones come from the template folder,
    // in UTF-8 and their code page named so.
    // What the mode adds to a template: its code page, language and main part.
    const withoutCharset = (t) => t.replace(/<meta[^>]*charset[^>]*>\r\n/i, '').replace(/<html lang="de"/i, '<html')
      .replace(/<\/?main>\r\n/g, '');
    const fixed = (f) => fs.existsSync(path.join(templates, f)) &&
      withoutCharset(new TextDecoder('windows-1252').decode(fs.readFileSync(path.join(templates, f)))) ===
      withoutCharset(fs.readFileSync(path.join(demo.site, f), 'utf8'));
    // The start page is the frameset, with the shop's own head in place of its title.
    const pages = fs.readdirSync(demo.site).filter((f) => f.endsWith('.htm') && f !== 'index.htm' && !fixed(f));
    const targets = new Set();
    for (const f of pages) {
      const text = fs.readFileSync(path.join(demo.site, f), 'utf8');
      const footer = text.match(/<p class="fuss"[^\n]*<\/p>/);
      const area = f === 'oben.htm' ? text : footer ? footer[0] : '';
      // The frameset (written in the mode for its head) and the frame parts have none.
      if (!['index.htm', 'oben.htm', 'menu.htm', 'white.htm'].includes(f)) assert.ok(footer, `${f} has the footer`);
      for (const m of area.matchAll(/href="([^"]+)"/g)) targets.add(m[1]);
    }
    for (const t of ['impressum.htm', 'datenschutz.htm', 'agb.htm', 'widerruf.htm', 'versand.htm', 'widerrufen.htm', 'warenkorb.htm'])
      assert.ok(targets.has(t), t);
    const shop = await openShop(url);
    const { context, page, problems } = shop;
    for (const t of targets) {
      const response = await page.request.get(new URL(t, url).href);
      assert.equal(response.status(), 200, t);
    }
    for (const [link, file, shot] of [['Impressum', 'impressum', 'recht-imprint'], ['Datenschutz', 'datenschutz', 'recht-privacy'],
      ['Widerruf', 'widerruf', 'recht-withdrawal-notice']]) {
      await frame(page, 'oben').click(`a:text-is("${link}")`);
      const f = await waitForFrameUrl(page, 'artikelframe', new RegExp(`/${file}\\.htm$`));
      await page.screenshot({ path: path.join(shots, `${shot}.png`) });
      assert.match(await f.locator('body').innerText(), /ENTWURF – bitte prüfen/);
    }
    assert.deepEqual(problems, []);
    await context.close();
  });
});

// --- Apache with a host default of UTF-8 -----------------------------------

const apache = '/usr/sbin/apache2';

describe('under Apache', { skip: !fs.existsSync(apache) && 'Debian\'s apache2 is not installed' }, () => {
  let base;
  let child;
  before(async () => {
    const port = await freePort();
    const dir = fs.mkdtempSync(path.join(scratch, 'apache-'));
    const docroot = path.join(dir, 'site');
    fs.cpSync(demo.site, docroot, { recursive: true });
    // The server's workers run as nobody: the copy must be readable.
    for (let p = docroot; p !== '/' ; p = path.dirname(p)) fs.chmodSync(p, fs.statSync(p).mode | 0o555);
    execFileSync('chmod', ['-R', 'a+rX', docroot]);
    const modules = '/usr/lib/apache2/modules';
    fs.writeFileSync(path.join(dir, 'apache.conf'), [
      `ServerRoot "${dir}"`, `Listen 127.0.0.1:${port}`, 'ServerName 127.0.0.1',
      `LoadModule mpm_prefork_module ${modules}/mod_mpm_prefork.so`,
      `LoadModule authz_core_module ${modules}/mod_authz_core.so`,
      `LoadModule mime_module ${modules}/mod_mime.so`,
      `LoadModule dir_module ${modules}/mod_dir.so`,
      'User nobody', 'Group nogroup',
      `PidFile "${dir}/apache.pid"`, `ErrorLog "${dir}/error.log"`, 'LogLevel warn',
      'TypesConfig /etc/mime.types', 'AddDefaultCharset UTF-8', 'DirectoryIndex index.htm',
      `DocumentRoot "${docroot}"`,
      `<Directory "${docroot}">`, '  AllowOverride FileInfo', '  Require all granted', '</Directory>',
      'AccessFileName .htaccess', '',
    ].join('\n'));
    // A process group of its own: on shutdown Apache signals its whole group.
    child = spawn(apache, ['-f', path.join(dir, 'apache.conf'), '-DFOREGROUND'], { stdio: ['ignore', 'ignore', 'inherit'], detached: true });
    base = `http://127.0.0.1:${port}/`;
    for (let i = 0; i < 100; i++) {
      try {
        const r = await fetch(base + 'index.htm');
        if (r.ok) return;
      } catch (e) { /* not yet listening */ }
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error(`apache2 did not answer; see ${dir}/error.log`);
  });
  after(async () => {
    if (!child || child.exitCode !== null) return;
    const ended = new Promise((resolve) => child.once('exit', resolve));
    process.kill(-child.pid, 'SIGTERM');
    await ended;
  });

  test('a page of the mode still shows "Fahrräder", and its scripts and pages name UTF-8', async () => {
    for (const f of ['1.htm', 'impressum.htm', 'recht.js', 'data.js']) {
      const r = await fetch(base + f);
      assert.equal(r.status, 200, f);
      assert.match(r.headers.get('content-type'), /charset=UTF-8/i, f);
    }
    const shop = await openShop(base + 'index.htm');
    const { context, page } = shop;
    const menu = frame(page, 'menu');
    await menu.waitForLoadState('load');
    assert.match(await menu.locator('body').innerText(), /Fahrräder/);
    const group = await showGroup(page, 'Fahrräder');
    const text = await group.locator('body').innerText();
    assert.match(text, /Fahrräder/);
    assert.doesNotMatch(text, /\uFFFD/);
    assert.match(text, /1\.299,00 €/);
    await context.close();
  });
});
