// The demo shop after today's rules, checked by axe-core (WCAG 2.1 A and AA,
// with 2.2's target size) on a phone (390×844) and a desktop (1366×900):
// every document of the frameset and every page type of the main frame,
// the cart and the order page with articles in the cart, the withdrawal's
// review step. None may have a critical or serious violation, and each page
// of the main frame has one main part and one h1. Beside that, what axe
// cannot see: the phone's article page has "Ablegen" with its quantity, and
// the "abgelegt" message covers no link.
//
// VENALTO_BIN names the venalto program, VENALTO_SERVE venalto_serve,
// VENALTO_SCREENSHOTS where the screenshots go.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import * as harness from './harness.mjs';
import { frame, launch, serve, shots, until, waitForFrameUrl } from './harness.mjs';

const venalto = process.env.VENALTO_BIN;
const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'venalto-barrierefrei-'));
const viewports = [['phone', { width: 390, height: 844 }], ['desktop', { width: 1366, height: 900 }]];
const contextOptions = (name, viewport) => (name === 'phone' ? { viewport, isMobile: true, hasTouch: true } : { viewport });
const rules = { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'] } };

let browser;
let server;
let demo;

before(async () => {
  assert.ok(venalto, 'VENALTO_BIN names the program');
  demo = harness.exportDemo(venalto, path.join(scratch, 'inst'));
  server = await serve(demo.site);
  browser = await launch();
});
after(async () => {
  if (browser) await browser.close();
  if (server) server.child.kill();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// axe's findings in one frame (or the top document) that are critical or serious.
async function violations(target) {
  if (!(await target.evaluate(() => typeof window.axe === 'object'))) await target.addScriptTag({ content: axeSource });
  const result = await target.evaluate((r) => window.axe.run(document, r), rules);
  return result.violations.filter((v) => v.impact === 'critical' || v.impact === 'serious')
    .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).slice(0, 4).join(', ')}`);
}

async function openShop(name, viewport) {
  const context = await browser.newContext(contextOptions(name, viewport));
  const page = await context.newPage();
  await page.goto(server.url, { waitUntil: 'load' });
  await waitForFrameUrl(page, 'artikelframe', /haupt\.htm$/);
  return { context, page };
}

async function show(page, file) {
  await frame(page, 'artikelframe').evaluate((f) => { window.location.href = f; }, file);
  return waitForFrameUrl(page, 'artikelframe', new RegExp(`/${file.replace('.', '\\.')}$`));
}

async function putIntoCart(page, file, quantity) {
  const group = await show(page, file);
  await group.locator('input[name=anzahl]').first().fill(quantity);
  const before = await page.evaluate(() => JSON.stringify(window.venaltoKorb));
  await group.locator('a', { hasText: 'Ablegen' }).first().click();
  await until(async () => (await page.evaluate(() => JSON.stringify(window.venaltoKorb))) !== before, 'the cart');
}

// Every page of the main frame the run wrote or copied, one of each kind
// of numbered page (group, article).
function mainFramePages() {
  const frameset = new Set(['index.htm', 'oben.htm', 'menu.htm', 'black.htm', 'white.htm', 'form_suche.html']);
  // Pages that only pass the visitor on to another are never seen.
  const passesOn = (f) => /location\.replace\(/.test(fs.readFileSync(path.join(demo.site, f), 'utf8'));
  const all = fs.readdirSync(demo.site).filter((f) => /\.html?$/.test(f) && !frameset.has(f) && !passesOn(f));
  const numbered = (re) => all.filter((f) => re.test(f)).sort().slice(0, 1);
  return [...all.filter((f) => !/^\d/.test(f)), ...numbered(/^\d+\.htm$/), ...numbered(/^\d+i\d+info\.htm$/)].sort();
}

describe('accessible after WCAG 2.1 AA on a phone and a desktop', () => {
  for (const [name, viewport] of viewports) {
    test(`${name}: no critical or serious finding on any page`, async () => {
      const { context, page } = await openShop(name, viewport);
      const found = [];
      const check = async (where, target) => {
        for (const v of await violations(target)) found.push(`${where}: ${v}`);
      };
      await check('index.htm', page);
      for (const f of ['oben', 'menu', 'ecke', 'home', 'schnellsuche']) {
        const part = frame(page, f);
        if (part) await check(`frame ${f}`, part);
      }
      // axe counts these as good practice only; every page of the main frame has one of each.
      const landmarks = async (where, target) => {
        const n = await target.evaluate(() => [document.querySelectorAll('main, [role=main]').length,
          document.querySelectorAll('h1').length]);
        if (n[0] !== 1 || n[1] !== 1) found.push(`${where}: ${n[0]} main, ${n[1]} h1`);
      };
      for (const file of mainFramePages()) {
        const f = await show(page, file);
        await check(file, f);
        await landmarks(file, f);
      }
      await putIntoCart(page, '1.htm', '2');
      await check('warenkorb.htm with articles', await show(page, 'warenkorb.htm'));
      await check('bestellung.htm with articles', await show(page, 'bestellung.htm'));
      await page.screenshot({ path: path.join(shots, `barrierefrei-${name}-bestellung.png`) });
      const w = await show(page, 'widerrufen.htm');
      await w.fill('input[name=Name]', 'Erika Beispiel');
      await w.fill('textarea[name=Vertrag]', 'Stadtrad');
      await w.fill('input[name="E-Mail"]', 'erika@example.org');
      await w.click('#widerrufweiter');
      await check('widerrufen.htm, the review', w);
      await page.screenshot({ path: path.join(shots, `barrierefrei-${name}-widerruf.png`) });
      assert.deepEqual(found, []);
      await context.close();
    });
  }

  test('phone: the article page puts its article into the cart with its quantity', async () => {
    const { context, page } = await openShop('phone', viewports[0][1]);
    const article = await show(page, '1i1info.htm');
    await article.locator('input[name=anzahl]').fill('3');
    await article.locator('a, input, button', { hasText: 'Ablegen' }).first().click();
    await until(async () => (await page.evaluate(() => window.venaltoKorb.length)) === 1, 'the cart');
    assert.equal(await page.evaluate(() => window.venaltoKorb[0].anzahl), 3);
    await page.screenshot({ path: path.join(shots, 'barrierefrei-phone-artikel.png') });
    await context.close();
  });

  for (const [name, viewport] of viewports) {
    test(`${name}: the "abgelegt" message covers no link of the top bar`, async () => {
      const { context, page } = await openShop(name, viewport);
      await putIntoCart(page, '1.htm', '1');
      const top = frame(page, 'oben');
      await until(async () => top.locator('#korbmeldung').evaluate((m) => getComputedStyle(m).visibility === 'visible'), 'the message');
      const overlaps = await top.evaluate(() => {
        const m = document.getElementById('korbmeldung').getBoundingClientRect();
        const meets = (r) => r.left < m.right && m.left < r.right && r.top < m.bottom && m.top < r.bottom;
        return [...document.querySelectorAll('a')].filter((a) => meets(a.getBoundingClientRect())).map((a) => a.textContent);
      });
      assert.deepEqual(overlaps, []);
      await context.close();
    });
  }
});
