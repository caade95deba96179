// Lighthouse (npm, pinned) on the demo shop after today's rules, with the
// demo's pictures replaced by 4000 x 3000 phone photos: on the start, a
// group and an article page, SEO 100 and best practices at least 95; on the
// phone profile (Lighthouse's default) performance at least 90. One chromium
// for all three pages.
//
// VENALTO_BIN names the venalto program, VENALTO_SERVE venalto_serve,
// VENALTO_TEMPLATES the template folder.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import lighthouse from 'lighthouse';
import * as harness from './harness.mjs';
import { freePort, serve } from './harness.mjs';
import { chromium } from 'playwright-core';

const venalto = process.env.VENALTO_BIN;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'venalto-lighthouse-'));
let browser;
let server;
let port;

// The demo's pictures as a phone takes them: JPEG photos of 4000 x 3000
// under the names the articles give (the readers go by content).
function phonePhotos(dataFolder) {
  const photo = path.join(scratch, 'foto.jpg');
  execFileSync('convert', ['-size', '4000x3000', 'gradient:#6b8e23-#87ceeb', '-attenuate', '0.4', '+noise', 'Gaussian',
    '-quality', '92', photo]);
  for (const f of fs.readdirSync(dataFolder))
    if (f.endsWith('.gif') && f !== 'logo.gif') fs.copyFileSync(photo, path.join(dataFolder, f));
}

before(async () => {
  assert.ok(venalto, 'VENALTO_BIN names the program');
  const root = fs.mkdtempSync(path.join(scratch, 'inst-'));
  const demo = harness.exportDemo(venalto, root, (ifs) => {
    phonePhotos(path.join(root, 'base', 'demo', 'data'));
    return ifs;
  });
  server = await serve(demo.site);
  // The shop's address is where the server serves it, so that the canonical
  // links name this host; exported again, into the folder being served.
  const project = path.join(root, 'base', 'demo.ifs');
  const origin = new URL(server.url).origin.replace('http:', 'https:');
  const text = fs.readFileSync(project, 'latin1');
  assert.match(text, /\r\nAdresse=https:\/\/www\.fahrradhaus\.example\/shop\/\r\n/);
  fs.writeFileSync(project, text.replace('Adresse=https://www.fahrradhaus.example/shop/', `Adresse=${origin}/`), 'latin1');
  execFileSync(venalto, ['--export', project, demo.site], {
    env: { ...process.env, VENALTO_SYSCONFDIR: path.join(root, 'etc'), QT_QPA_PLATFORM: 'offscreen' },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  port = await freePort();
  browser = await chromium.launch({
    executablePath: process.env.VENALTO_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: [`--remote-debugging-port=${port}`],
  });
});
after(async () => {
  if (browser) await browser.close();
  if (server) server.child.kill();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// The start page is a frameset, which paints nothing of its own: Lighthouse
// finds no first paint in it and measures the performance of what its main
// frame shows first, haupt.htm.
const pages = [
  { name: 'start page', file: 'index.htm', painted: 'haupt.htm' },
  { name: 'group page', file: '1.htm' },
  { name: 'article page', file: '1i2info.htm' },
];

async function audit(file, categories) {
  const run = await lighthouse(new URL(file, server.url).href, {
    port,
    output: 'json',
    logLevel: 'error',
    onlyCategories: categories,
  });
  if (process.env.VENALTO_LIGHTHOUSE_REPORT)
    fs.writeFileSync(path.join(process.env.VENALTO_LIGHTHOUSE_REPORT, `${file}.json`), run.report);
  return run.lhr;
}

for (const p of pages) {
  test(`Lighthouse on the ${p.name}`, async () => {
    const lhr = await audit(p.file, p.painted ? ['seo', 'best-practices'] : ['seo', 'best-practices', 'performance']);
    const perf = p.painted ? await audit(p.painted, ['performance']) : lhr;
    const of = (c) => (c === 'performance' ? perf : lhr);
    const score = (c) => Math.round(of(c).categories[c].score * 100);
    const failed = (c) => of(c).categories[c].auditRefs
      .map((r) => of(c).audits[r.id])
      .filter((a) => a.score !== null && a.score < 1 && a.scoreDisplayMode !== 'informative')
      .map((a) => a.id);
    assert.equal(perf.configSettings.formFactor, 'mobile');
    assert.equal(score('seo'), 100, `SEO: ${failed('seo').join(', ')}`);
    assert.ok(score('best-practices') >= 95, `best practices ${score('best-practices')}: ${failed('best-practices').join(', ')}`);
    assert.ok(score('performance') >= 90, `performance ${score('performance')}: ${failed('performance').join(', ')}`);
  });
}
