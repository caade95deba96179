// A link from a search result or a messenger opens an article page of the
// demo shop (today's rules) on its own: it is a whole page of the shop, with
// the shop's name linking to the start page, the group menu ("Sortiment" on
// a phone), the cart with its count and a working "Ablegen"; inside the
// frames the same page shows none of that but its "Ablegen". On a phone and a
// desktop screen.
//
// VENALTO_BIN names the venalto program, VENALTO_SERVE venalto_serve,
// VENALTO_TEMPLATES the template folder, VENALTO_SCREENSHOTS where the
// screenshots go.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import * as harness from './harness.mjs';
import { frame, launch, serve, shots, until, waitForFrameUrl } from './harness.mjs';

const venalto = process.env.VENALTO_BIN;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'venalto-deeplink-'));
let browser;
let server;
let url;
// An address in the shop's folder (the server names the start page).
const at = (page) => new URL(page, url).href;

before(async () => {
  assert.ok(venalto, 'VENALTO_BIN names the program');
  browser = await launch();
  const demo = harness.exportDemo(venalto, fs.mkdtempSync(path.join(scratch, 'inst-')));
  server = await serve(demo.site);
  url = server.url;
});
after(async () => {
  if (browser) await browser.close();
  if (server) server.child.kill();
  fs.rmSync(scratch, { recursive: true, force: true });
});

const screens = [
  { name: 'phone', viewport: { width: 390, height: 844 }, phone: true },
  { name: 'desktop', viewport: { width: 1366, height: 900 }, phone: false },
];

for (const screen of screens) {
  test(`an article page opened on its own is a whole shop page (${screen.name})`, async () => {
    const shop = await harness.openShop(browser, at('1i2info.htm'), screen.viewport);
    const { page } = shop;
    try {
      const name = page.locator('div.kopfleiste a.shopname');
      assert.ok(await name.isVisible(), 'the shop name stands at the top');
      assert.equal(await name.getAttribute('href'), 'index.htm');
      const menu = page.locator('nav#sortiment');
      const groups = await menu.locator('a').count();
      assert.ok(groups >= 2, 'the menu lists the groups');
      // The picture in a size for the screen, the original left at home.
      const picture = page.locator('img.artikelbild');
      assert.match(await picture.getAttribute('srcset'), /-160\.jpg 160w$/);
      assert.ok(await picture.evaluate((img) => img.complete && img.naturalWidth > 0), 'the picture shows');
      if (screen.phone) {
        assert.equal(await menu.isVisible(), false, 'on a phone the menu waits behind "Sortiment"');
        await page.locator('a.sortimentlink').click();
        await until(() => menu.isVisible(), 'the menu after "Sortiment"');
      } else {
        assert.ok(await menu.isVisible(), 'the menu is shown');
        assert.equal(await page.locator('a.sortimentlink').isVisible(), false);
      }
      // The page fits the screen: nothing to scroll sideways.
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      assert.ok(overflow <= 1, `the page is ${overflow} px too wide`);
      await page.screenshot({ path: path.join(shots, `direkt-artikel-${screen.viewport.width}x${screen.viewport.height}.png`), fullPage: true });

      // "Ablegen" works outside the frames; the cart link shows the count and opens the cart in the shop.
      await page.locator('form.ablegen input[name=anzahl]').fill('2');
      await page.locator('form.ablegen input[type=submit]').click();
      await until(async () => (await page.locator('#korbanzahl').textContent()) === '(2)', 'the count in the cart link');
      await page.locator('a.korblink').click();
      const cart = await waitForFrameUrl(page, 'artikelframe', /\/warenkorb\.htm$/);
      await until(async () => (await cart.locator('#warenkorb').textContent()).includes('Warenkorb') === false
        && (await cart.locator('table.korb').count()) === 1, 'the cart inside the shop');
      assert.equal(await cart.locator('table.korb tr.zeile').count(), 1);
      assert.deepEqual(shop.dialogs, []);
      assert.deepEqual(shop.problems, []);
    } finally {
      await shop.context.close();
    }
  });
}

test('inside the frames the article page shows none of the frames\' own parts, and keeps "Ablegen"', async () => {
  const shop = await harness.openShop(browser, at('index.htm#1i2info.htm'), { width: 1366, height: 900 });
  const { page } = shop;
  try {
    const article = await waitForFrameUrl(page, 'artikelframe', /\/1i2info\.htm$/);
    for (const part of ['div.kopfleiste', 'nav#sortiment'])
      assert.equal(await article.locator(part).isVisible(), false, part);
    // On a phone the article page is where a visitor decides.
    assert.equal(await article.locator('form.ablegen').isVisible(), true);
    assert.ok(await frame(page, 'menu').locator('a').count() >= 2);
    assert.deepEqual(shop.problems, []);
  } finally {
    await shop.context.close();
  }
});

test('a group page opened on its own on a phone lists cards that put articles into the cart', async () => {
  const shop = await harness.openShop(browser, at('1.htm'), { width: 390, height: 844 });
  const { page } = shop;
  try {
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 1, `the page is ${overflow} px too wide`);
    const row = page.locator('tr[bgcolor]').first();
    assert.equal(await row.evaluate((r) => getComputedStyle(r).display), 'grid');
    await page.screenshot({ path: path.join(shots, 'direkt-gruppe-390x844.png'), fullPage: true });
    await row.locator('input[name=anzahl]').fill('3');
    await row.locator('a', { hasText: 'Ablegen' }).click();
    await until(async () => (await page.locator('#korbanzahl').textContent()) === '(3)', 'the count in the cart link');
    assert.deepEqual(shop.dialogs, []);
    assert.deepEqual(shop.problems, []);
  } finally {
    await shop.context.close();
  }
});
