// Orders and withdrawals through the trader's web space, end to end: the
// demo project with "Bestellungen über meinen Webspace (PHP)", exported by
// the real program (VENALTO_BIN), served by Debian's PHP built-in server on a
// loopback port, mail() going to a script of ours that keeps every mail.
// Chromium orders as a visitor would and withdraws in two steps; the kept
// mails and the order folder are then read back.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import * as harness from './harness.mjs';
import { frame, freePort, launch, shots, until, waitForFrameUrl } from './harness.mjs';

const venalto = process.env.VENALTO_BIN;
const php = '/usr/bin/php';
const trader = 'info@fahrradhaus.example';
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'venalto-bestellung-'));

function exportDemo() {
  // The demo takes the web space itself.
  return harness.exportDemo(venalto, path.join(scratch, 'inst'), (text) => {
    assert.match(text, /\r\nBestellweg=1\r\n/);
    return text;
  });
}

async function startPhp(site) {
  const mails = path.join(scratch, 'mails');
  fs.mkdirSync(mails);
  const sendmail = path.join(scratch, 'sendmail.sh');
  fs.writeFileSync(sendmail, '#!/bin/sh\nf=$(mktemp "$1/mail.XXXXXXXX") && cat > "$f"\n', { mode: 0o755 });
  const port = await freePort();
  const child = spawn(php, ['-n', '-d', `sendmail_path=${sendmail} ${mails}`, '-d', 'display_errors=0',
    '-S', `127.0.0.1:${port}`, '-t', site], { stdio: ['ignore', 'ignore', 'inherit'] });
  const url = `http://127.0.0.1:${port}/`;
  for (let i = 0; i < 200; i++) {
    try {
      if ((await fetch(url + 'index.htm')).ok) return { child, url, mails };
    } catch (e) { /* not listening yet */ }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error('php -S does not answer');
}

// A kept mail: its headers (RFC 2047 words decoded) and its quoted-printable UTF-8 body.
function readMail(file) {
  const raw = fs.readFileSync(file, 'latin1').replace(/\r\n/g, '\n');
  const split = raw.indexOf('\n\n');
  const headers = {};
  for (const line of raw.slice(0, split).replace(/\n[ \t]+/g, ' ').split('\n')) {
    const at = line.indexOf(':');
    headers[line.slice(0, at).toLowerCase()] = line.slice(at + 1).trim()
      .replace(/=\?UTF-8\?B\?([^?]*)\?=\s*/gi, (m, b64) => Buffer.from(b64, 'base64').toString('utf8'));
  }
  const qp = raw.slice(split + 2).replace(/=\n/g, '');
  const bytes = [];
  for (let i = 0; i < qp.length; i++) {
    if (qp[i] === '=' && /^[0-9A-F]{2}$/.test(qp.slice(i + 1, i + 3))) {
      bytes.push(parseInt(qp.slice(i + 1, i + 3), 16));
      i += 2;
    } else bytes.push(qp.charCodeAt(i));
  }
  return { headers, body: Buffer.from(bytes).toString('utf8') };
}

function newMails(folder, seen) {
  const out = [];
  for (const f of fs.readdirSync(folder).sort()) {
    if (seen.has(f)) continue;
    seen.add(f);
    out.push(readMail(path.join(folder, f)));
  }
  return out;
}

// Today in Germany, as the handler writes it.
function todayInBerlin() {
  return new Intl.DateTimeFormat('de-DE', { timeZone: 'Europe/Berlin', day: '2-digit', month: '2-digit', year: 'numeric' })
    .format(new Date());
}

let browser;
let server;
let demo;
const seen = new Set();

before(async () => {
  assert.ok(venalto, 'VENALTO_BIN names the program');
  demo = exportDemo();
  server = await startPhp(demo.site);
  browser = await launch();
});
after(async () => {
  if (browser) await browser.close();
  if (server) server.child.kill();
  fs.rmSync(scratch, { recursive: true, force: true });
});

async function openShop() {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') problems.push(`console ${m.type()}: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`script error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`failed: ${r.url()}`));
  page.on('response', (r) => { if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`); });
  page.on('request', (r) => { if (r.url().startsWith('mailto:')) problems.push(`mail program opened: ${r.url()}`); });
  await page.goto(server.url + 'index.htm', { waitUntil: 'load' });
  return { context, page, problems };
}

async function putIntoCart(page, groupName, articleName, quantity) {
  const link = frame(page, 'menu').locator('a', { hasText: groupName });
  const href = await link.getAttribute('href');
  await link.click();
  const group = await waitForFrameUrl(page, 'artikelframe', new RegExp(`/${href.replace('.', '\\.')}$`));
  const row = group.locator('tr', { hasText: articleName });
  await row.locator('input[name=anzahl]').fill(quantity);
  const cart = () => page.evaluate(() => JSON.stringify(window.venaltoKorb));
  const before = await cart();
  await row.locator('a', { hasText: 'Ablegen' }).click();
  await until(async () => (await cart()) !== before, 'the cart');
}

describe('orders and withdrawals through the web space', () => {
  // php -S reads no .htaccess and announces UTF-8, as nginx hosts do.
  test('served by php -S, the pages read as they are written', async () => {
    const { context, page, problems } = await openShop();
    const menu = frame(page, 'menu');
    await menu.waitForLoadState('load');
    assert.match(await menu.locator('body').innerText(), /Fahrräder/);
    const imprint = await (await context.newPage()).goto(server.url + 'impressum.htm');
    assert.match(imprint.headers()['content-type'], /charset=UTF-8/i);
    const text = await imprint.frame().locator('body').innerText();
    assert.match(text, /§ 5 Digitale-Dienste-Gesetz \(DDG\)/);
    assert.match(text, /Musterstraße 1/);
    assert.doesNotMatch(text, /\uFFFD|Ã/);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('the export wrote the handler, its config and the guarded folder, and no reminder of the mail program', () => {
    for (const f of ['bestellung.php', 'bestellung-config.php', 'bestellungen/.htaccess', 'bestellungen/index.html'])
      assert.ok(fs.existsSync(path.join(demo.site, f)), f);
    for (const f of ['bestellung.php', 'bestellung-config.php']) {
      const lint = spawnSync(php, ['-n', '-l', path.join(demo.site, f)], { encoding: 'utf8' });
      assert.equal(lint.status, 0, lint.stdout + lint.stderr);
    }
    assert.doesNotMatch(demo.stderr, /§ 356a BGB/);
  });

  test('two articles, a pause as a person takes, "Zahlungspflichtig bestellen": two mails, the order kept', async () => {
    const { context, page, problems } = await openShop();
    await putIntoCart(page, 'Ersatzteile', 'Schlauch', '2');
    await putIntoCart(page, 'Fahrräder', 'Stadtrad', '1');
    await frame(page, 'oben').click('text=Warenkorb');
    const cart = await waitForFrameUrl(page, 'artikelframe', /warenkorb\.htm$/);
    await cart.click('input[value="Bestellen innerhalb Deutschland"]');
    const form = await waitForFrameUrl(page, 'artikelframe', /bestellung\.htm$/);
    const loaded = Date.now();
    assert.equal(await form.locator('#gesamtsumme').textContent(), '662,00 €');
    await form.fill('input[name=Name]', 'Erika Beispiel');
    await form.fill('input[name=Strasse]', 'Lindenweg 3');
    await form.fill('input[name=PLZ]', '54321');
    await form.fill('input[name=Ort]', 'Beispielheim');
    await form.fill('input[name="E-Mail"]', 'erika@example.org');
    await form.fill('textarea[name=Anmerkung]', 'Bitte klingeln – Hinterhaus');
    await form.check('input[value=Vorauskasse]');
    await page.waitForTimeout(Math.max(0, 3500 - (Date.now() - loaded)));
    await form.click('input[type=submit][value="Zahlungspflichtig bestellen"]');
    const answer = await waitForFrameUrl(page, 'artikelframe', /bestellung\.php$/);
    const text = await answer.locator('body').innerText();
    assert.match(text, /Vielen Dank für Ihre Bestellung!/);
    assert.match(text, /Eine Eingangsbestätigung mit dem Text Ihrer Bestellung haben wir an erika@example\.org gesendet\./);
    await page.screenshot({ path: path.join(shots, 'bestellung-danke.png') });
    const number = text.match(/Vorgangsnummer: (\S+)/)[1];

    const mails = newMails(server.mails, seen);
    assert.deepEqual(mails.map((m) => m.headers.to).sort(), ['erika@example.org', trader]);
    const toTrader = mails.find((m) => m.headers.to === trader);
    const toCustomer = mails.find((m) => m.headers.to === 'erika@example.org');
    assert.equal(toTrader.headers.subject, 'Bestellung von Erika Beispiel');
    assert.match(toTrader.headers['reply-to'], /<erika@example\.org>$/);
    assert.match(toCustomer.headers.subject, /^Eingangsbestätigung Ihrer Bestellung bei /);
    for (const m of mails) {
      assert.equal(m.headers['content-type'], 'text/plain; charset=UTF-8');
      assert.equal(m.headers.cc, undefined);
      assert.equal(m.headers.bcc, undefined);
      for (const expected of ['2 x Schlauch 28" (Nr. E-4001) - Mit Sclaverandventil. je 6,50 € = 13,00 €',
        '1 x Stadtrad Königin (Nr. F-1002) - Rahmenhöhe: 48 cm je 649,00 € = 649,00 €',
        'Versandkosten: versandkostenfrei', 'Gesamtbetrag: 662,00 € (inkl. MwSt.)', 'Name: Erika Beispiel',
        'Anmerkung: Bitte klingeln – Hinterhaus', 'Zahlungswunsch: Vorauskasse',
        `Datum und Uhrzeit des Eingangs: ${todayInBerlin()} um `, `Vorgangsnummer: ${number}`])
        assert.ok(m.body.includes(expected), `mail to ${m.headers.to} lacks "${expected}":\n${m.body}`);
    }
    assert.match(toCustomer.body, /bestätigt nur den Eingang Ihrer Bestellung/);
    assert.match(toCustomer.body, /Muster-Widerrufsformular/);
    assert.match(toCustomer.body, /Es gilt das gesetzliche Mängelhaftungsrecht\./);
    // The demo has chosen its return costs: the notice carries that sentence and no draft.
    assert.match(toCustomer.body, /Sie tragen die unmittelbaren Kosten der Rücksendung der Waren\./);
    assert.doesNotMatch(toCustomer.body, /ENTWURF|BITTE ENTSCHEIDEN|Wir tragen die Kosten/);

    const stored = fs.readFileSync(path.join(demo.site, 'bestellungen', `${number}.php`), 'utf8');
    assert.ok(stored.startsWith('<?php http_response_code(404); exit; ?>\n'));
    assert.match(stored, /Gesamtbetrag: 662,00 €/);
    assert.match(stored, /E-Mail an den Händler gesendet\./);
    // The order has arrived: the cart is empty again.
    assert.equal(await page.evaluate(() => window.venaltoKorb.length), 0);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('"Vertrag widerrufen": Enter does not skip the review; "Widerruf bestätigen" gives its two mails', async () => {
    const { context, page, problems } = await openShop();
    await frame(page, 'oben').click('text=Vertrag widerrufen');
    const w = await waitForFrameUrl(page, 'artikelframe', /widerrufen\.htm$/);
    const loaded = Date.now();
    await w.fill('input[name=Name]', 'Erika Beispiel');
    await w.fill('input[name=Bestelldatum]', '02.06.2026');
    await w.fill('textarea[name=Vertrag]', 'Stadtrad Königin, Bestellung vom 2. Juni');
    await w.fill('input[name="E-Mail"]', 'erika@example.org');
    await page.waitForTimeout(Math.max(0, 3500 - (Date.now() - loaded)));
    await w.press('input[name=Name]', 'Enter');
    await until(async () => w.locator('#schritt2').isVisible(), 'the review');
    assert.match(frame(page, 'artikelframe').url(), /widerrufen\.htm$/);
    assert.deepEqual(newMails(server.mails, seen), []);
    assert.match(await w.locator('#widerrufuebersicht').innerText(), /Vertrag:\s+Stadtrad Königin, Bestellung vom 2\. Juni/);
    await w.click('input[type=submit][value="Widerruf bestätigen"]');
    const answer = await waitForFrameUrl(page, 'artikelframe', /bestellung\.php$/);
    const text = await answer.locator('body').innerText();
    assert.match(text, /Ihr Widerruf ist eingegangen/);
    assert.match(text, new RegExp(`Datum und Uhrzeit des Eingangs: ${todayInBerlin().replace(/\./g, '\\.')} um \\d\\d:\\d\\d:\\d\\d Uhr`));
    await page.screenshot({ path: path.join(shots, 'bestellung-widerruf.png') });

    const mails = newMails(server.mails, seen);
    assert.deepEqual(mails.map((m) => m.headers.to).sort(), ['erika@example.org', trader]);
    const toCustomer = mails.find((m) => m.headers.to === 'erika@example.org');
    assert.match(toCustomer.headers.subject, /^Eingangsbestätigung Ihres Widerrufs bei /);
    assert.match(toCustomer.body, /wir bestätigen den Eingang Ihrer Widerrufserklärung/);
    for (const m of mails)
      for (const expected of ['Hiermit widerrufe ich den folgenden Vertrag:', 'Name: Erika Beispiel', 'Bestellt am: 02.06.2026',
        'Vertrag: Stadtrad Königin, Bestellung vom 2. Juni', 'E-Mail für die Bestätigung: erika@example.org',
        `Datum und Uhrzeit des Eingangs: ${todayInBerlin()} um `])
        assert.ok(m.body.includes(expected), `mail to ${m.headers.to} lacks "${expected}":\n${m.body}`);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
