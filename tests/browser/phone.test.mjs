// The shop on a phone (390×844) and on a desktop (1280×800): every page of the
// main frame fits its frame, the group menu opens from the "Sortiment" button,
// and a shop opened from disk says why its cart does not work.
//
// Sites as in shop.test.mjs; VENALTO_SITE_SHOWROOM names an exported Showroom
// and VENALTO_SITE_DEMO the exported demo project, which is tested only then.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { buildSite } from './fixture/build-fixture.mjs';
import { frame, launch, scratchFolder, serve, shots, siteFolder, templates, until, waitForFrameUrl } from './harness.mjs';

const phone = { width: 390, height: 844 };
const desktop = { width: 1280, height: 800 };
// A phone lays the page out as wide as its viewport tag asks, and is touched.
const contextOptions = (viewport) => (viewport === phone ? { viewport, isMobile: true, hasTouch: true } : { viewport });
const viewports = [['phone', phone], ['desktop', desktop]];

const sites = [
  { name: 'demo', env: 'VENALTO_SITE_DEMO', kind: 0, exportedOnly: true },
  { name: 'shop', env: 'VENALTO_SITE_SHOP', kind: 0 },
  { name: 'auction', env: 'VENALTO_SITE_AUCTION', kind: 1 },
  { name: 'showroom', env: 'VENALTO_SITE_SHOWROOM', kind: 2 },
];

// The desktop frameset as it always was: x, y, width, height of each frame.
const desktopFrames = {
  ecke: [0, 0, 180, 64], oben: [180, 0, 990, 64], home: [1170, 0, 110, 64],
  menu: [0, 64, 180, 640], schnellsuche: [0, 704, 180, 96], artikelframe: [180, 64, 1100, 736],
};

// The pages of the today's-rules mode, which the demo project has switched on.
const modePages = ['impressum.htm', 'datenschutz.htm', 'widerruf.htm', 'widerrufen.htm'];

// The frameset's own pieces; every other page of a site opens in the main frame.
const framesetPages = new Set(['index.htm', 'oben.htm', 'menu.htm', 'black.htm', 'white.htm', 'form_suche.html']);

function mainFramePages(folder) {
  const pages = fs.readdirSync(folder).filter((f) => /\.html?$/.test(f) && !framesetPages.has(f)).sort();
  return [...pages, 'jg_suche.html?suche=e'];
}

let browser;
let scratch;
const servers = [];

before(async () => {
  scratch = scratchFolder();
  browser = await launch();
});
after(async () => {
  if (browser) await browser.close();
  for (const s of servers) s.child.kill();
  fs.rmSync(scratch, { recursive: true, force: true });
});

async function open(url, viewport) {
  const context = await browser.newContext(contextOptions(viewport));
  const page = await context.newPage();
  const problems = [];
  const dialogs = [];
  page.on('pageerror', (e) => problems.push(`script error: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('dialog', async (d) => {
    dialogs.push(d.message());
    await d.dismiss();
  });
  await page.goto(url, { waitUntil: 'load' });
  await waitForFrameUrl(page, 'artikelframe', /haupt\.htm$/);
  return { context, page, problems, dialogs };
}

// x, y, width and height of the named frames in the window.
function frameRects(page, names) {
  return page.evaluate((names) => Object.fromEntries(names.map((n) => {
    const r = document.getElementsByName(n)[0].getBoundingClientRect();
    return [n, [r.x, r.y, r.width, r.height].map(Math.round)];
  })), names);
}

const frameWidth = (page, name) => page.evaluate((n) => window.frames[n].innerWidth, name);

// Pages that pass the visitor on at once (the order buttons, the other search addresses).
const passesOn = (folder, file) => /location\.replace\(/.test(fs.readFileSync(path.join(folder, file.replace(/\?.*/, ''))).toString('latin1'));

// Loads a page into the main frame and waits for the frameset to have fitted it.
async function show(page, folder, base, file) {
  const f = frame(page, 'artikelframe');
  await f.goto(new URL(file, base).href, { waitUntil: 'load' });
  if (passesOn(folder, file)) await page.waitForTimeout(150);
  await until(async () => {
    try {
      return await f.evaluate(() => document.readyState === 'complete' && !!document.getElementById('venalto-seite'));
    } catch {
      return false;
    }
  }, `the frameset's stylesheet in ${file}`);
  return f;
}

// How far the document of a frame reaches past its right edge: its scroll
// width, how far it can be scrolled sideways, and elements beyond the edge.
function overflow(f) {
  return f.evaluate(() => {
    const root = document.scrollingElement || document.documentElement;
    const y = window.scrollY;
    window.scrollTo(100000, y);
    const scrolled = window.scrollX;
    window.scrollTo(0, y);
    const beyond = [];
    for (const e of document.body.querySelectorAll('*')) {
      const r = e.getBoundingClientRect();
      if (r.width > 0 && r.height > 0 && (r.right > root.clientWidth + 1 || r.left < -1))
        beyond.push(`<${e.tagName.toLowerCase()}> ${Math.round(r.left)}..${Math.round(r.right)}`);
    }
    return { width: root.clientWidth, scrollWidth: root.scrollWidth, scrolled, beyond: beyond.slice(0, 4) };
  });
}

async function assertFits(f, what) {
  const o = await overflow(f);
  assert.ok(o.scrollWidth <= o.width && o.scrolled === 0 && o.beyond.length === 0,
    `${what}: ${o.scrollWidth}px wide in a ${o.width}px frame, scrolls ${o.scrolled}px sideways; ${o.beyond.join(', ')}`);
}

// Every "Ablegen" of a group page in the window, with its quantity field beside it.
async function assertAblegenOnScreen(page, f, what) {
  const left = (await frameRects(page, ['artikelframe'])).artikelframe[0];
  const rows = await f.evaluate(() => Array.from(document.querySelectorAll('a[href^="javascript:parent.rein"]')).map((a) => {
    const input = a.closest('tr').querySelector('input[name=anzahl]');
    const box = (e) => { const r = e.getBoundingClientRect(); return { l: r.left, r: r.right, t: r.top, b: r.bottom }; };
    return { link: box(a), input: box(input) };
  }));
  assert.ok(rows.length > 0, `${what}: no Ablegen`);
  const screen = page.viewportSize().width;
  for (const [i, { link, input }] of rows.entries()) {
    assert.ok(left + link.l >= 0 && left + link.r <= screen, `${what}, row ${i + 1}: Ablegen at ${left + link.l}..${left + link.r}`);
    assert.ok(input.r <= link.l && input.t < link.b && link.t < input.b, `${what}, row ${i + 1}: the quantity is not beside Ablegen`);
  }
}

async function openMenu(page) {
  await frame(page, 'ecke').click('#sortiment');
  await until(async () => (await frameWidth(page, 'menu')) >= 340, 'the open menu');
}

for (const site of sites) {
  describe(`${site.name} site`, () => {
    let folder;
    let url;
    const skip = site.exportedOnly && !process.env[site.env] ? `${site.env} is not set` : false;
    before(async () => {
      if (skip) return;
      folder = siteFolder(scratch, site.env, `${site.name}-de`, site.kind, 0);
      const s = await serve(folder);
      servers.push(s);
      url = s.url;
    });

    test('the Sortiment button opens the group menu on a phone; a group link loads its group and closes it', { skip }, async () => {
      const { context, page, problems } = await open(url, phone);
      assert.ok((await frameWidth(page, 'artikelframe')) >= 340);
      assert.equal(await frameWidth(page, 'menu'), 0);
      await page.screenshot({ path: path.join(shots, `${site.name}-phone-start.png`) });
      const button = frame(page, 'ecke').locator('#sortiment');
      assert.equal(await button.getAttribute('aria-expanded'), 'false');
      await openMenu(page);
      assert.equal(await button.getAttribute('aria-expanded'), 'true');
      // The quick search below the menu shows its whole hint.
      const hint = await frame(page, 'schnellsuche').locator('input[name=suche]').evaluate((input) => {
        const style = getComputedStyle(input);
        const text = document.createElement('canvas').getContext('2d');
        text.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
        const room = input.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        return { needs: text.measureText(input.placeholder).width, room, text: input.placeholder };
      });
      assert.ok(hint.text && hint.needs <= hint.room, `the quick search hint "${hint.text}" needs ${hint.needs}px of ${hint.room}px`);
      // The home frame is hidden on a phone; its link stands below the menu.
      const home = await frame(page, 'home').locator('a').getAttribute('href');
      assert.equal(await frame(page, 'menu').locator('a', { hasText: 'HOME' }).getAttribute('href'), home);
      await page.screenshot({ path: path.join(shots, `${site.name}-phone-menu.png`) });
      const link = frame(page, 'menu').locator('a').nth(1);
      const href = await link.getAttribute('href');
      const name = (await link.textContent()).trim();
      await link.click();
      const group = await waitForFrameUrl(page, 'artikelframe', new RegExp(`/${href.replace('.', '\\.')}$`));
      await until(async () => (await frameWidth(page, 'menu')) === 0, 'the menu to close');
      assert.ok((await frameWidth(page, 'artikelframe')) >= 340);
      assert.equal(await button.getAttribute('aria-expanded'), 'false');
      // The group's heading: an h1 in the today's-rules mode.
      assert.equal((await group.locator('h1, p b').first().textContent()).trim(), name);
      // Opened and closed again without a choice, the group stays.
      await openMenu(page);
      await button.click();
      await until(async () => (await frameWidth(page, 'artikelframe')) >= 340, 'the main frame again');
      assert.match(frame(page, 'artikelframe').url(), new RegExp(`/${href.replace('.', '\\.')}$`));
      assert.deepEqual(problems, []);
      await context.close();
    });

    for (const [label, viewport] of viewports) {
      test(`on a ${label} every page of the main frame fits the frame`, { skip }, async () => {
        const { context, page, problems } = await open(url, viewport);
        if (label === 'phone') assert.ok((await frameWidth(page, 'artikelframe')) >= 340);
        if (site.kind === 0) {
          // Two articles in the cart, put there on the phone itself, so that cart and order forms have lines.
          if (label === 'phone') await openMenu(page);
          await frame(page, 'menu').locator('a').first().click();
          const group = await waitForFrameUrl(page, 'artikelframe', /\/1\.htm$/);
          await group.locator('input[name=anzahl]').first().fill('2');
          await group.locator('a', { hasText: 'Ablegen' }).first().click();
          await group.locator('a', { hasText: 'Ablegen' }).nth(1).click();
          await until(async () => (await frame(page, 'oben').locator('#korbanzahl').textContent()) === '(3)', 'the cart count');
        }
        const base = new URL(url);
        const pages = mainFramePages(folder);
        if (site.name === 'demo') for (const p of modePages) assert.ok(pages.includes(p), `the demo site has no ${p}`);
        for (const file of pages) {
          const f = await show(page, folder, base, file);
          await assertFits(f, `${label}, ${file}`);
          if (site.kind === 0 && /^[0-9]+\.htm$/.test(file)) await assertAblegenOnScreen(page, f, `${label}, ${file}`);
        }
        if (label === 'phone') {
          for (const [file, shot] of [['1.htm', 'group'], ['1i1info.htm', 'article'], ['warenkorb.htm', 'cart'],
            ['bestellung.htm', 'order'], ['jg_suche.html?suche=e', 'search'], ...modePages.map((p) => [p, p.replace('.htm', '')])]) {
            if ((site.kind !== 0 && (shot === 'cart' || shot === 'order')) || !pages.includes(file.replace(/\?.*/, ''))) continue;
            await show(page, folder, base, file);
            await page.screenshot({ path: path.join(shots, `${site.name}-phone-${shot}.png`) });
          }
        }
        assert.deepEqual(problems, []);
        await context.close();
      });
    }

    test('on a desktop the frameset keeps its layout, also after the window was phone-sized', { skip }, async () => {
      const { context, page, problems } = await open(url, desktop);
      const names = Object.keys(desktopFrames);
      assert.deepEqual(await frameRects(page, names), desktopFrames);
      assert.equal(await frame(page, 'ecke').locator('#sortiment').isVisible(), false);
      assert.equal(await frame(page, 'ecke').locator('img').isVisible(), true);
      await page.setViewportSize(phone);
      await until(async () => (await frameWidth(page, 'artikelframe')) === phone.width, 'the phone layout');
      await openMenu(page);
      await page.setViewportSize(desktop);
      await until(async () => (await frameWidth(page, 'menu')) === 180, 'the desktop layout');
      assert.deepEqual(await frameRects(page, names), desktopFrames);
      assert.equal(await frame(page, 'ecke').locator('#sortiment').isVisible(), false);
      // The group table stays a table: each article on one line.
      await frame(page, 'menu').locator('a').first().click();
      const group = await waitForFrameUrl(page, 'artikelframe', /\/1\.htm$/);
      const tops = await group.locator('tr[bgcolor]').first().evaluate((tr) => Array.from(tr.cells).map((c) => Math.round(c.getBoundingClientRect().top)));
      assert.equal(new Set(tops).size, 1, `cells of the first row at ${tops}`);
      assert.deepEqual(problems, []);
      await context.close();
    });
  });
}

// A GIF of the given size: one pixel drawn on a wide canvas.
function wideGif(width, height) {
  return Buffer.from([0x47, 0x49, 0x46, 0x38, 0x39, 0x61, width & 255, width >> 8, height & 255, height >> 8, 0x80, 0, 0,
    0x1d, 0x35, 0x57, 0xff, 0xd2, 0x3f, 0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3b]);
}

// What a trader may type: names and numbers without a break, a picture wider
// than any phone, an address in the description.
const hardCatalogue = [
  { gruppe: 'Kapitänsmützen und Zubehör für die Donaudampfschifffahrt',
    name: 'Donaudampfschifffahrtsgesellschaftskapitänsmützenaufbewahrungsbox', nummer: 'DDSG-KAPITAENSMUETZE-XXL-000000001',
    preis: '1234567,89', bild: 'breit.gif',
    notes: ['Mehr unter http://www.kaffeehaus.example/sortiment/zubehoer/aufbewahrung/kapitaensmuetzen/donau.htm', 'und im Laden.'],
    beginn: '01.03.2001', ende: '15.03.2001', aktuell: '1000000,00', von: 'Hans-Joachim-Friedrich von Hohenzollern-Sigmaringen' },
  { gruppe: 'Kapitänsmützen und Zubehör für die Donaudampfschifffahrt', name: 'Mütze', nummer: 'M', preis: '9', bild: '', notes: [],
    beginn: '', ende: '', aktuell: '', von: '' },
];

describe('a catalogue with long words and a wide picture on a phone', () => {
  const skip = process.env.VENALTO_SITE_SHOP ? 'built from the template folder, tested with the fixture sites' : false;
  for (const [kind, name] of [[0, 'shop'], [1, 'auction'], [2, 'showroom']]) {
    test(`${name}: every page of the main frame fits the frame`, { skip }, async () => {
      const folder = path.join(scratch, `hard-${name}`);
      buildSite(templates, folder, kind, 0, hardCatalogue);
      fs.writeFileSync(path.join(folder, 'breit.gif'), wideGif(1600, 400));
      const s = await serve(folder);
      servers.push(s);
      const { context, page, problems } = await open(s.url, phone);
      if (kind === 0) {
        await openMenu(page);
        await frame(page, 'menu').locator('a').first().click();
        const group = await waitForFrameUrl(page, 'artikelframe', /\/1\.htm$/);
        await group.locator('a', { hasText: 'Ablegen' }).first().click();
        await until(async () => (await frame(page, 'oben').locator('#korbanzahl').textContent()) === '(1)', 'the cart count');
      }
      for (const file of mainFramePages(folder)) {
        const f = await show(page, folder, new URL(s.url), file);
        await assertFits(f, file);
        if (kind === 0 && file === '1.htm') await assertAblegenOnScreen(page, f, file);
      }
      const picture = await (await show(page, folder, new URL(s.url), '1i1info.htm')).locator('img').evaluate((img) => [img.naturalWidth, img.width]);
      assert.ok(picture[0] === 1600 && picture[1] < 390, `picture ${picture}`);
      await page.screenshot({ path: path.join(shots, `hard-${name}-phone-article.png`) });
      assert.deepEqual(problems, []);
      await context.close();
    });
  }
});

describe('the cart where the frameset cannot be reached', () => {
  let folder;
  let url;
  before(async () => {
    folder = siteFolder(scratch, 'VENALTO_SITE_SHOP', 'disk-de', 0, 0);
    const s = await serve(folder);
    servers.push(s);
    url = s.url;
  });

  for (const [label, viewport] of viewports) {
    test(`a shop opened from disk says on a ${label} that it needs a web server`, async () => {
      const context = await browser.newContext(contextOptions(viewport));
      const page = await context.newPage();
      await page.goto(pathToFileURL(path.join(folder, 'index.htm')).href, { waitUntil: 'load' });
      await until(() => frame(page, 'hinweis'), 'the hint');
      const hint = frame(page, 'hinweis').locator('#hinweis');
      await until(() => hint.isVisible(), 'the hint to show');
      assert.match(await hint.textContent(), /als Datei geöffnet.*über einen Webserver/);
      const box = await hint.boundingBox();
      assert.ok(box.y >= 0 && box.y + box.height <= viewport.height && box.width >= viewport.width - 1, JSON.stringify(box));
      if (label === 'phone') {
        assert.ok((await frameRects(page, ['artikelframe'])).artikelframe[2] >= 340);
        await frame(page, 'ecke').click('#sortiment');
      }
      await frame(page, 'menu').locator('a').first().click();
      await waitForFrameUrl(page, 'artikelframe', /\/1\.htm$/);
      await frame(page, 'oben').click('text=Warenkorb');
      const cart = await waitForFrameUrl(page, 'artikelframe', /\/warenkorb\.htm$/);
      assert.match(await cart.locator('#warenkorb').textContent(), /über einen Webserver/);
      assert.ok(await hint.isVisible());
      await page.screenshot({ path: path.join(shots, `disk-${label}.png`) });
      await context.close();
    });
  }

  test('a cart opened outside the frameset leads to the start page', async () => {
    const context = await browser.newContext(contextOptions(phone));
    const page = await context.newPage();
    await page.goto(new URL('warenkorb.htm', url).href, { waitUntil: 'load' });
    assert.match(await page.locator('#warenkorb').textContent(), /nur im Shop.*über seine Startseite/);
    assert.equal(await page.locator('#warenkorb a', { hasText: 'Zum Shop' }).getAttribute('href'), 'index.htm');
    await context.close();
  });
});
