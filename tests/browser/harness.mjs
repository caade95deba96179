// What the browser tests share: the sites (a real export named by an
// environment variable, or a fixture site built from the template folder), the
// preview server that serves them, and waiting for frames and javascript: links.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { buildSite } from './fixture/build-fixture.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const templates = process.env.VENALTO_TEMPLATES || path.join(here, '../../templates');
const serveProgram = process.env.VENALTO_SERVE || path.join(here, '../../build/src/platform/http/venalto_serve');
export const shots = process.env.VENALTO_SCREENSHOTS || path.join(os.tmpdir(), 'venalto-screenshots');
fs.mkdirSync(shots, { recursive: true });

// A scratch folder for fixture sites; removed by close().
export function scratchFolder() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'venalto-browser-'));
}

// The folder named by envName, or a fixture site of that kind and country built into scratch.
export function siteFolder(scratch, envName, name, kind, country) {
  if (process.env[envName]) return process.env[envName];
  const folder = path.join(scratch, name);
  buildSite(templates, folder, kind, country);
  return folder;
}

// Starts venalto_serve on a folder; resolves with the child and the address it prints.
export function serve(folder) {
  return new Promise((resolve, reject) => {
    const child = spawn(serveProgram, [folder], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`venalto_serve ended with ${code}`)));
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) resolve({ child, url: out.split('\n')[0].trim() });
    });
  });
}

export function launch() {
  return chromium.launch({ executablePath: process.env.VENALTO_CHROMIUM || '/usr/bin/chromium', headless: true });
}

// One page with a record of everything that went wrong in it: console errors,
// script errors, failed loads, and every mailto: the shop tried to open;
// confirm boxes are accepted, alerts dismissed, both kept.
export async function openShop(browser, address, viewport = { width: 1280, height: 800 }) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  const problems = [];
  const mails = [];
  const dialogs = [];
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') problems.push(`console ${m.type()}: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`script error: ${e.message}`));
  page.on('requestfailed', (r) => { if (!r.url().startsWith('mailto:')) problems.push(`failed: ${r.url()}`); });
  page.on('response', (r) => { if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`); });
  page.on('request', (r) => { if (r.url().startsWith('mailto:')) mails.push(r.url()); });
  page.on('dialog', async (d) => {
    dialogs.push(d.message());
    if (d.type() === 'confirm') await d.accept(); else await d.dismiss();
  });
  await page.goto(address, { waitUntil: 'load' });
  return { context, page, problems, mails, dialogs };
}

// An installation of our own in root (venalto is the program), the demo
// project in it, changed by changeProject (text to text) when given, and its export.
export function exportDemo(venalto, root, changeProject) {
  const base = path.join(root, 'base');
  fs.mkdirSync(path.join(root, 'etc'), { recursive: true });
  fs.cpSync(templates, path.join(base, 'data'), { recursive: true });
  fs.writeFileSync(path.join(root, 'etc', 'venaltopfad.ini'), `[Pfad]\r\nPfad=${base}\r\n`);
  const env = { ...process.env, VENALTO_SYSCONFDIR: path.join(root, 'etc'), QT_QPA_PLATFORM: 'offscreen' };
  execFileSync(venalto, ['--make-demo', base], { env, stdio: ['ignore', 'ignore', 'inherit'] });
  const project = path.join(base, 'demo.ifs');
  if (changeProject) fs.writeFileSync(project, changeProject(fs.readFileSync(project, 'latin1')), 'latin1');
  const site = path.join(root, 'site');
  const ran = spawnSync(venalto, ['--export', project, site], { env, encoding: 'utf8' });
  if (ran.status !== 0) throw new Error(`venalto --export failed: ${ran.stderr}`);
  return { site, stderr: ran.stderr };
}

// A port on 127.0.0.1 that was free a moment ago.
export function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
    s.on('error', reject);
  });
}

export const frame = (page, name) => page.frame({ name });

export async function waitForFrameUrl(page, name, pattern) {
  for (let i = 0; i < 100; i++) {
    const f = frame(page, name);
    if (f && pattern.test(f.url())) {
      await f.waitForLoadState('load');
      return f;
    }
    await page.waitForTimeout(50);
  }
  throw new Error(`frame ${name} never showed ${pattern}; it shows ${frame(page, name)?.url()}`);
}

// Polls until cond() holds; javascript: links and their alerts run after the click returns.
export async function until(cond, what) {
  for (let i = 0; i < 200; i++) {
    if (await cond()) return;
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error(`timed out waiting for ${what}`);
}
