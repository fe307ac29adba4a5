// The reader's alternative, measured the way the app is: Debian's Chromium,
// headless, with a fresh profile and background networking off, opening the
// site's front page, then ten article pages one after another (going back to
// the front page after each).
//
//   node chromium.mjs [--idle SECONDS] FRONT_URL ARTICLE_URL... > result.json
//
// Prints JSON: launch to first contentful paint of the front page (ms, from
// just before the browser is started), the resident memory summed over all
// of the browser's processes (current and peak, KiB) after the front page and
// after the articles, and with --idle the CPU used by all of them (% of one
// core) while the front page sits idle that long.

import { chromium } from 'playwright-core';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const args = process.argv.slice(2);
let idleSeconds = 0;
if (args[0] === '--idle') {
  idleSeconds = Number(args[1]);
  args.splice(0, 2);
}
const [front, ...articles] = args;
const profile = mkdtempSync(join(tmpdir(), 'kivora-bench-chromium-'));

function statusField(pid, field) {
  try {
    const line = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith(field + ':'));
    return line ? parseInt(line.split(/\s+/)[1], 10) : 0;
  } catch {
    return 0;
  }
}

// Every process whose command line names this run's profile, plus their
// descendants (zygotes and renderers do not all repeat the profile).
function browserProcesses() {
  const parents = new Map();
  const roots = new Set();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = parseInt(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1], 10);
      parents.set(Number(entry), ppid);
      const cmd = readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      if (cmd.includes(profile)) roots.add(Number(entry));
    } catch { /* gone */ }
  }
  const all = new Set(roots);
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, ppid] of parents) {
      if (!all.has(pid) && all.has(ppid)) { all.add(pid); grew = true; }
    }
  }
  return [...all];
}

function memory() {
  const pids = browserProcesses();
  return {
    processes: pids.length,
    rssKiB: pids.reduce((sum, pid) => sum + statusField(pid, 'VmRSS'), 0),
    peakKiB: pids.reduce((sum, pid) => sum + statusField(pid, 'VmHWM'), 0),
  };
}

// User and system time of all the browser's processes, in clock ticks (100/s).
function cpuTicks() {
  let ticks = 0;
  for (const pid of browserProcesses()) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += parseInt(fields[11], 10) + parseInt(fields[12], 10);
    } catch { /* gone */ }
  }
  return ticks;
}

const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const started = Date.now();
const browser = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  viewport: { width: 1280, height: 800 },
  args: [
    '--disable-background-networking',
    '--no-first-run',
    '--no-default-browser-check',
    '--disable-component-update',
    '--disable-sync',
    '--no-sandbox',
  ],
});
try {
  const page = browser.pages()[0] ?? await browser.newPage();
  await page.goto(front, { waitUntil: 'load' });
  const paint = await page.evaluate(() => new Promise((resolve) => {
    const find = () => performance.getEntriesByName('first-contentful-paint')[0];
    const entry = find();
    if (entry) return resolve(performance.timeOrigin + entry.startTime);
    new PerformanceObserver(() => { const e = find(); if (e) resolve(performance.timeOrigin + e.startTime); })
      .observe({ type: 'paint', buffered: true });
  }));
  await settle(2000);
  const afterFront = memory();
  let idleCpuPct = null;
  if (idleSeconds > 0) {
    const ticks = cpuTicks();
    const since = Date.now();
    await settle(idleSeconds * 1000);
    idleCpuPct = (100 * (cpuTicks() - ticks) / 100) / ((Date.now() - since) / 1000);
  }
  for (const url of articles) {
    await page.goto(url, { waitUntil: 'load' });
    await page.goBack({ waitUntil: 'load' });
  }
  await settle(2000);
  const afterArticles = memory();
  process.stdout.write(JSON.stringify({
    launchToFirstContentfulPaintMs: Math.round(paint - started),
    afterFront,
    afterArticles,
    idleCpuPct,
  }) + '\n');
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
