// What the browser tests share: the sites (a real export named by an
// environment variable, or a fixture site built from the template folder), the
// preview server that serves them, and waiting for frames and javascript: links.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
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
