// Drives the shop in Debian's chromium (headless) through our preview server.
//
// Sites: VENALTO_SITE_SHOP (Shop, Germany), VENALTO_SITE_AUCTION (Auction),
// VENALTO_SITE_AUSTRIA and VENALTO_SITE_SWITZERLAND (Shop) may name folders of a real export; each
// one not given is built from the template folder by fixture/build-fixture.mjs.
// VENALTO_SERVE names the venalto_serve program, VENALTO_TEMPLATES the
// template folder, VENALTO_SCREENSHOTS where the screenshots go.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import * as harness from './harness.mjs';
import { frame, launch, scratchFolder, serve, shots, until, waitForFrameUrl } from './harness.mjs';

const scratch = scratchFolder();
const siteFolder = (envName, name, kind, country) => harness.siteFolder(scratch, envName, name, kind, country);
const openShop = (url) => harness.openShop(browser, url);

let browser;
const servers = [];

before(async () => {
  browser = await launch();
});
after(async () => {
  if (browser) await browser.close();
  for (const s of servers) s.child.kill();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// Every picture of every frame is loaded and has a size.
async function brokenImages(page) {
  const broken = [];
  for (const f of page.frames()) {
    const bad = await f.evaluate(() => Array.from(document.images)
      .filter((img) => !img.complete || img.naturalWidth === 0).map((img) => img.src));
    broken.push(...bad);
  }
  return broken;
}

async function putIntoCart(shop, groupLink, row, quantity) {
  const { page, dialogs } = shop;
  const menu = frame(page, 'menu');
  const link = menu.locator('a', { hasText: groupLink });
  const href = await link.getAttribute('href');
  // Wait for this group's page, not the one the frame may show already.
  if (!frame(page, 'artikelframe').url().endsWith(`/${href}`)) {
    await link.click();
    await waitForFrameUrl(page, 'artikelframe', new RegExp(`/${href.replace('.', '\\.')}$`));
  }
  const group = frame(page, 'artikelframe');
  if (quantity !== undefined) await group.locator('input[name=anzahl]').nth(row).fill(quantity);
  const cart = () => page.evaluate(() => JSON.stringify(window.venaltoKorb));
  const before = await cart();
  const messages = dialogs.length;
  await group.locator('a', { hasText: 'Ablegen' }).nth(row).click();
  await until(async () => dialogs.length > messages || (await cart()) !== before, 'the cart or a message');
  return group;
}

async function openCart(page) {
  await frame(page, 'oben').click('text=Warenkorb');
  return waitForFrameUrl(page, 'artikelframe', /warenkorb\.htm$/);
}

async function cartLines(cart) {
  return cart.locator('table.korb tr.zeile').evaluateAll((rows) => rows.map((r) =>
    Array.from(r.cells).slice(0, 5).map((c, i) => (i === 0 ? c.querySelector('input').value : c.textContent.trim()))));
}

// The trader's address as the site's contact page gives it.
function traderEmail(site) {
  const page = fs.readFileSync(path.join(site, 'kontakt.htm')).toString('latin1');
  return page.match(/href="mailto:([^"]*)"/)[1];
}

describe('Shop, Germany', () => {
  let url;
  let siteDir;
  before(async () => {
    siteDir = siteFolder('VENALTO_SITE_SHOP', 'shop-de', 0, 0);
    const s = await serve(siteDir);
    servers.push(s);
    url = s.url;
  });

  test('the frameset loads with every frame, no errors and no broken pictures', async () => {
    const shop = await openShop(url);
    const { context, page, problems } = shop;
    for (const name of ['artikelframe', 'menu', 'oben', 'home', 'ecke', 'schnellsuche']) assert.ok(frame(page, name), `frame ${name}`);
    await waitForFrameUrl(page, 'artikelframe', /haupt\.htm$/);
    assert.deepEqual(await brokenImages(page), []);
    await page.screenshot({ path: path.join(shots, 'shop-start.png') });
    const group = await putIntoCart(shop, 'Kaffee', 0, '2');
    assert.match(await group.locator('p b').first().textContent(), /Kaffee/);
    await page.screenshot({ path: path.join(shots, 'shop-group.png') });
    await group.click('text=Ansicht öffnen >> nth=0');
    await waitForFrameUrl(page, 'artikelframe', /1i1info\.htm$/);
    assert.deepEqual(await brokenImages(page), []);
    await page.screenshot({ path: path.join(shots, 'shop-article.png') });
    for (const link of ['Info', 'AGB\'S', 'Versand', 'Download', 'Kontakt', 'Shop']) {
      await frame(page, 'oben').click(`text=${link}`);
      await page.waitForTimeout(150);
    }
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('Ablegen puts articles into the cart, which shows line and grand totals with euro', async () => {
    const shop = await openShop(url);
    const { context, page, problems, dialogs } = shop;
    await putIntoCart(shop, 'Kaffee', 0, '2');
    await putIntoCart(shop, 'Tee & Zubehör', 0, '');       // empty quantity counts as 1
    await putIntoCart(shop, 'Tee & Zubehör', 1, 'zwei');   // refused with a message
    assert.equal(dialogs.length, 1);
    assert.match(dialogs[0], /ganze Zahl/);
    await putIntoCart(shop, 'Kaffee', 0, '1');             // same article: quantities add up
    await until(async () => (await frame(page, 'oben').locator('#korbanzahl').textContent()) === '(4)', 'the count in the top bar');
    // The cart survives going elsewhere in the shop.
    await frame(page, 'oben').click('text=Kontakt');
    await waitForFrameUrl(page, 'artikelframe', /kontakt\.htm$/);
    const cart = await openCart(page);
    assert.deepEqual(await cartLines(cart), [
      ['3', 'Arabica Hochland 500 g', 'K-100', '12.50 DEM', '37.50 DEM / 19.17 EUR'],
      ['1', 'Darjeeling First Flush', 'T-10', '8.95 DEM', '8.95 DEM / 4.58 EUR'],
    ]);
    assert.equal(await cart.locator('#gesamtsumme').textContent(), '46.45 DEM / 23.75 EUR');
    await page.screenshot({ path: path.join(shots, 'shop-cart.png') });
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('quantities in the cart can be changed and lines removed', async () => {
    const shop = await openShop(url);
    const { context, page, problems, dialogs } = shop;
    await putIntoCart(shop, 'Kaffee', 0, '1');
    await putIntoCart(shop, 'Kaffee', 1, '1');
    await putIntoCart(shop, 'Tee & Zubehör', 1, '1');
    let cart = await openCart(page);
    await cart.locator('input[name=anzahl0]').fill('4');
    await cart.locator('input[name=anzahl0]').press('Tab');
    assert.equal(await cart.locator('#gesamtsumme').textContent(), '196.90 DEM / 100.67 EUR');
    await cart.locator('input[name=anzahl1]').fill('x');   // refused, the line keeps its quantity
    await cart.locator('input[name=anzahl1]').press('Tab');
    await until(() => dialogs.length === 1, 'the message');
    assert.match(dialogs.at(-1), /ganze Zahl/);
    assert.equal(await cart.locator('input[name=anzahl1]').inputValue(), '1');
    await cart.locator('table.korb tr.zeile').nth(1).locator('input[value=Entfernen]').click();
    assert.deepEqual((await cartLines(cart)).map((l) => l[1]), ['Arabica Hochland 500 g', 'Teekanne Glas 1,2 l']);
    await cart.locator('input[name=anzahl1]').fill('0');    // 0 removes the line
    await cart.locator('input[name=anzahl1]').press('Tab');
    assert.deepEqual(await cartLines(cart), [['4', 'Arabica Hochland 500 g', 'K-100', '12.50 DEM', '50.00 DEM / 25.56 EUR']]);
    await cart.locator('input[value="Warenkorb leeren"]').click();
    assert.match(await cart.locator('#warenkorb').textContent(), /leer/);
    assert.equal(await cart.locator('#bestellknoepfe').isVisible(), false);
    cart = await openCart(page);
    assert.equal(await cart.locator('table.korb').count(), 0);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('the order form carries the cart and sends it in a mailto: to the trader', async () => {
    const shop = await openShop(url);
    const { context, page, problems, mails, dialogs } = shop;
    await putIntoCart(shop, 'Kaffee', 0, '2');
    await putIntoCart(shop, 'Tee & Zubehör', 1, '1');
    const cart = await openCart(page);
    await cart.click('input[value="Bestellen innerhalb Deutschland"]');
    const form = await waitForFrameUrl(page, 'artikelframe', /bestellung\.htm$/);
    const listed = await form.locator('#bestellkorbinhalt').textContent();
    assert.match(listed, /2 x Arabica Hochland 500 g \(Nr\. K-100\) je 12\.50 DEM = 25\.00 DEM/);
    assert.match(listed, /Gesamtsumme: 150\.00 DEM \/ 76\.69 EUR/);
    // Without a payment choice the order is not sent.
    await form.fill('input[name=Name]', 'Erika Müller');
    await form.fill('input[name=Strasse]', 'Lindenweg 3');
    await form.fill('input[name=PLZ]', '54321');
    await form.fill('input[name=Ort]', 'Beispielheim');
    await form.fill('input[name="E-Mail"]', 'erika@example.org');
    await form.click('input[type=submit]');
    await until(() => dialogs.length === 1, 'the message');
    assert.match(dialogs.at(-1), /Zahlungsart/);
    assert.deepEqual(mails, []);
    await page.screenshot({ path: path.join(shots, 'shop-order.png') });
    await form.check('input[value=Vorauskasse]');
    await form.click('input[type=submit]');
    await until(() => mails.length === 1, 'the mailto:');
    const mail = new URL(mails[0]);
    assert.equal(mail.protocol, 'mailto:');
    assert.equal(decodeURIComponent(mail.pathname), traderEmail(siteDir));
    const body = mail.searchParams.get('body');
    for (const expected of ['2 x Arabica Hochland 500 g (Nr. K-100) je 12.50 DEM = 25.00 DEM',
      '1 x Teekanne Glas 1,2 l (Nr. Z-7) je 125.00 DEM = 125.00 DEM', 'Gesamtsumme: 150.00 DEM / 76.69 EUR',
      'Name: Erika Müller', 'Strasse: Lindenweg 3', 'PLZ: 54321', 'Ort: Beispielheim', 'E-Mail: erika@example.org',
      'Zahlungswunsch: Vorauskasse', 'Hiermit bestelle ich mit 7 Tagen Rücktrittsrecht:']) assert.ok(body.includes(expected), `mail body lacks "${expected}":\n${body}`);
    assert.ok(mails[0].length <= 1800);
    assert.equal(mail.searchParams.get('subject'), 'Bestellung');
    // Two seconds later the thank-you page.
    await waitForFrameUrl(page, 'artikelframe', /weiter\.htm$/);
    await page.screenshot({ path: path.join(shots, 'shop-thanks.png') });
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('an order too long for a mailto: link is offered for copying instead', async () => {
    const shop = await openShop(url);
    const { context, page, problems, mails } = shop;
    await putIntoCart(shop, 'Kaffee', 0, '1');
    await (await openCart(page)).click('input[value="Bestellen aus dem Ausland"]');
    const form = await waitForFrameUrl(page, 'artikelframe', /bestellunga\.htm$/);
    for (const [name, value] of [['Name', 'A'], ['Strasse', 'B'], ['PLZ', '1'], ['Ort', 'C'], ['Land', 'Frankreich'], ['E-Mail', 'a@b.fr']])
      await form.fill(`input[name="${name}"]`, value);
    const payment = form.locator('input[name=Zahlungswunsch]');
    if (await form.locator('input[name=Zahlungswunsch]:checked').count() === 0) await payment.first().check();
    const chosen = await form.locator('input[name=Zahlungswunsch]:checked').getAttribute('value');
    await form.fill('textarea[name=Anmerkung]', 'Bitte gut verpacken. '.repeat(80));
    await form.click('input[type=submit]');
    await page.waitForTimeout(2500);
    assert.deepEqual(mails, []);
    assert.ok(await form.locator('#bestelltextkasten').isVisible());
    const text = await form.locator('#bestelltext').inputValue();
    assert.match(text, /1 x Arabica Hochland 500 g/);
    assert.ok(text.includes(`Zahlungswunsch: ${chosen}`), text);
    assert.match(frame(page, 'artikelframe').url(), /bestellunga\.htm$/);  // stays for copying
    await page.screenshot({ path: path.join(shots, 'shop-order-long.png') });
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('the search finds articles by part of name or number, in any case, and links to their group', async () => {
    const shop = await openShop(url);
    const { context, page, problems } = shop;
    await frame(page, 'oben').click('text=Suche');
    const search = await waitForFrameUrl(page, 'artikelframe', /suche\.html$/);
    await search.fill('input[name=suche]', 'ARAB');
    await search.press('input[name=suche]', 'Enter');
    let hits = await waitForFrameUrl(page, 'artikelframe', /jg_suche\.html\?/);
    assert.deepEqual(await hits.locator('table.treffer tr td:first-child').allTextContents(), ['Arabica Hochland 500 g']);
    await page.screenshot({ path: path.join(shots, 'shop-search.png') });
    await hits.click('text=Arabica Hochland 500 g');
    await waitForFrameUrl(page, 'artikelframe', /\/1\.htm$/);
    // By number, through the quick search below the menu.
    await frame(page, 'schnellsuche').fill('input[name=suche]', 'z-7');
    await frame(page, 'schnellsuche').press('input[name=suche]', 'Enter');
    hits = await waitForFrameUrl(page, 'artikelframe', /jg_suche\.html\?suche=z-7/);
    assert.deepEqual(await hits.locator('table.treffer a').evaluateAll((as) => as.map((a) => [a.textContent, a.getAttribute('href')])),
      [['Teekanne Glas 1,2 l', '2.htm']]);
    await frame(page, 'schnellsuche').fill('input[name=suche]', 'gibt es nicht');
    await frame(page, 'schnellsuche').press('input[name=suche]', 'Enter');
    hits = await waitForFrameUrl(page, 'artikelframe', /gibt/);
    assert.match(await hits.locator('#anzahl').textContent(), /nichts gefunden/);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a phone-sized window keeps menu and main frame usable', async () => {
    const context = await browser.newContext({ viewport: { width: 390, height: 760 } });
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForTimeout(300);
    const width = await page.evaluate(() => window.frames['artikelframe'].innerWidth);
    assert.ok(width >= 250, `main frame only ${width}px wide`);
    await page.screenshot({ path: path.join(shots, 'shop-phone.png') });
    await context.close();
  });
});

describe('Auction', () => {
  let url;
  let siteDir;
  before(async () => {
    siteDir = siteFolder('VENALTO_SITE_AUCTION', 'auction-de', 1, 0);
    const s = await serve(siteDir);
    servers.push(s);
    url = s.url;
  });

  test('Passwort setzen keeps the password, which fills the bid form; empty fields are refused', async () => {
    const shop = await openShop(url);
    const { context, page, problems, mails, dialogs } = shop;
    const home = await waitForFrameUrl(page, 'artikelframe', /haupt\.htm$/);
    const message = async (action) => {
      const n = dialogs.length;
      await action();
      await until(() => dialogs.length > n, 'a message');
      return dialogs.at(-1);
    };
    assert.match(await message(() => home.click('input[value="Passwort setzen"]')), /Passwort ein/);
    await home.fill('input[name=passwort]', 'Sonne42');
    assert.match(await message(() => home.click('input[value="Passwort setzen"]')), /gesetzt/);
    await page.screenshot({ path: path.join(shots, 'auction-start.png') });
    await frame(page, 'menu').locator('a').first().click();
    const group = await waitForFrameUrl(page, 'artikelframe', /1\.htm$/);
    await group.click('text=Ansicht öffnen >> nth=0');
    const info = await waitForFrameUrl(page, 'artikelframe', /1i1info\.htm$/);
    assert.equal(await info.locator('input[name=Code]').inputValue(), 'Sonne42');
    await page.screenshot({ path: path.join(shots, 'auction-article.png') });
    assert.equal(await message(() => info.click('input[value=Absenden]')), 'Sie müssen zuerst ein Gebot machen!');
    await info.fill('input[name=Code]', '');
    await info.fill('input[name=Gebot]', '15');
    assert.equal(await message(() => info.click('input[value=Absenden]')), 'Sie müssen zuerst Ihre Codenummer eingeben!');
    await page.waitForTimeout(200);
    assert.deepEqual(mails, []);
    await info.fill('input[name=Code]', 'Sonne42');
    await info.click('input[value=Absenden]');
    await until(() => mails.length === 1, 'the mailto:');
    assert.ok(mails[0].startsWith(`mailto:${traderEmail(siteDir)}`));
    assert.match(decodeURIComponent(mails[0]), /Gebot=15/);
    // The password outlives a reload of the whole shop.
    await page.reload();
    await frame(page, 'menu').locator('a').first().click();
    await (await waitForFrameUrl(page, 'artikelframe', /1\.htm$/)).click('text=Ansicht öffnen >> nth=0');
    assert.equal(await (await waitForFrameUrl(page, 'artikelframe', /1i1info\.htm$/)).locator('input[name=Code]').inputValue(), 'Sonne42');
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe('Shop, Austria', () => {
  let url;
  before(async () => {
    const s = await serve(siteFolder('VENALTO_SITE_AUSTRIA', 'shop-at', 0, 1));
    servers.push(s);
    url = s.url;
  });

  test('the cart shows schilling and euro', async () => {
    const shop = await openShop(url);
    const { context, page, problems } = shop;
    await putIntoCart(shop, 'Tee & Zubehör', 1, '2');
    const cart = await openCart(page);
    assert.deepEqual(await cartLines(cart), [['2', 'Teekanne Glas 1,2 l', 'Z-7', '125.00 ATS', '250.00 ATS / 18.17 EUR']]);
    assert.equal(await cart.locator('#gesamtsumme').textContent(), '250.00 ATS / 18.17 EUR');
    assert.equal(await cart.locator('input[value="Bestellen innerhalb Österreich"]').count(), 1);
    await page.screenshot({ path: path.join(shots, 'austria-cart.png') });
    await cart.click('input[value="Bestellen innerhalb Österreich"]');
    const form = await waitForFrameUrl(page, 'artikelframe', /bestellung\.htm$/);
    assert.match(await form.locator('#bestellkorbinhalt').textContent(), /Gesamtsumme: 250\.00 ATS \/ 18\.17 EUR/);
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe('Shop, Switzerland', () => {
  let url;
  before(async () => {
    const s = await serve(siteFolder('VENALTO_SITE_SWITZERLAND', 'shop-ch', 0, 2));
    servers.push(s);
    url = s.url;
  });

  test('the cart shows francs without euro', async () => {
    const shop = await openShop(url);
    const { context, page, problems } = shop;
    await putIntoCart(shop, 'Kaffee', 1, '3');
    const cart = await openCart(page);
    assert.deepEqual(await cartLines(cart), [['3', 'Espresso Crema 1 kg', 'K-200', '21.90 SFR', '65.70 SFR']]);
    assert.equal(await cart.locator('#gesamtsumme').textContent(), '65.70 SFR');
    assert.equal(await cart.locator('input[value="Bestellen innerhalb der Schweiz"]').count(), 1);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
