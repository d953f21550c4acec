// The web build's benchmark (bench/web/bench_web.sh runs it):
//   node bench/bench-web.mjs SITE BUILD_DIR
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { openSite } from '../tests/browser.mjs';

const [site, build] = process.argv.slice(2);
const top = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const rate = 176400;
// bench/show's show_fps measures the native show at these positions.
const positions = [1, 25, 40, 65, 95, 105];
const median = (v) => { const s = [...v].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

// Download size.
const sizes = Object.fromEntries(fs.readdirSync(site).map((f) => [f, fs.statSync(path.join(site, f)).size]));
const total = Object.values(sizes).reduce((a, b) => a + b, 0);
console.log('## Download');
for (const [file, size] of Object.entries(sizes).sort((a, b) => b[1] - a[1])) console.log(`${file}\t${size}`);
console.log(`total\t${total} bytes (${(total / 1e6).toFixed(2)} MB; the music ${(sizes['kvor.mp3'] / 1e6).toFixed(2)} MB)`);

// Load time, fresh browser contexts (nothing cached).
{
  const s = await openSite(site);
  const times = [];
  for (let i = 0; i < 5; i++) {
    const context = await s.browser.createBrowserContext();
    const page = await context.newPage();
    await page.goto(s.base, { waitUntil: 'load' });
    await page.waitForFunction(() => window.velmora && velmora.readyAt !== null, { timeout: 120000 });
    times.push(await page.evaluate(() => velmora.readyAt));
    await context.close();
  }
  await s.close();
  console.log(`\n## Load time (navigation to Start ready, local server)\nmedian ${median(times).toFixed(0)} ms of ${times.map((t) => t.toFixed(0)).join(', ')}`);
}

// Frames per second in the page around each position, one run to the end.
async function pageFps(gl) {
  const s = await openSite(site, { gl });
  const page = await s.newPage();
  const renderer = await page.evaluate(() => {
    const gl = document.createElement('canvas').getContext('webgl');
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
  });
  await page.evaluate(() => {
    window.benchFrames = [];
    velmora.onFrameStart = (m) => benchFrames.push([performance.now(), m._velmoraMusicPosition()]);
  });
  await page.click('#start');
  await page.waitForFunction(() => velmora.state === 'ended', { timeout: 1800000, polling: 1000 });
  const frames = await page.evaluate(() => benchFrames);
  await s.close();
  return { renderer, fps: positions.map((p) => {
    const inside = frames.filter(([, q]) => q >= (p - 1.5) * rate && q < (p + 1.5) * rate);
    return inside.length < 2 ? null : ((inside.length - 1) * 1000) / (inside[inside.length - 1][0] - inside[0][0]);
  }) };
}

function nativeFps() {
  const text = execFileSync(path.join(top, 'bench/show/run-show-fps.sh'),
    [build, '60', path.join(build, 'data')], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  const rows = text.split('\n').filter((l) => /^\| *[0-9.]+ *\|/.test(l)).map((l) => l.split('|'));
  return positions.map((p) => {
    const row = rows.find((r) => Number(r[1]) === p);
    return row ? Number(row[3]) : null;
  });
}

const web = {};
for (const gl of ['swiftshader', 'llvmpipe']) web[gl] = await pageFps(gl);
const native = nativeFps();
console.log('\n## Frames per second (page: frames within 1.5 s of music around each position in one run of the whole show; native: show_fps, median of 60 frames)');
console.log(`page renderers: SwiftShader = ${web.swiftshader.renderer}; llvmpipe = ${web.llvmpipe.renderer}`);
console.log('| music (s) | native llvmpipe | page SwiftShader | ratio | page llvmpipe | ratio |');
console.log('|---|---|---|---|---|---|');
const f = (x) => (x === null ? '-' : x.toFixed(1));
const r = (a, b) => (a === null || !b ? '-' : (a / b).toFixed(2));
positions.forEach((p, i) => {
  const ss = web.swiftshader.fps[i];
  const lp = web.llvmpipe.fps[i];
  console.log(`| ${p} | ${f(native[i])} | ${f(ss)} | ${r(ss, native[i])} | ${f(lp)} | ${r(lp, native[i])} |`);
});
