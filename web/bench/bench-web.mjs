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

// Frames per second in the page at each position: the show runs in virtual
// time at 60 frames a second of show time from `start-at` at the position
// (as show_fps runs the native show), the 300 lead-in frames drawing nothing
// (a zero-size scissor box); then 20 frames are drawn in full and timed. The
// browser shows at most one frame per display refresh (60 a second here).
async function pageFps(gl) {
  const s = await openSite(site, { gl });
  const result = { renderer: null, fps: [] };
  for (const p of positions) {
    const page = await s.newPage(`start-at=${p}&virtual-fps=60`);
    result.renderer = await page.evaluate(() => {
      const gl = document.createElement('canvas').getContext('webgl');
      const info = gl.getExtension('WEBGL_debug_renderer_info');
      return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
    });
    await page.evaluate((from) => {
      window.benchFrames = [];
      velmora.onFrameStart = (m) => {
        const gl = m.ctx;
        const drawn = m._velmoraMusicPosition() >= from;
        if (drawn) benchFrames.push(performance.now());
        else {
          gl.enable(gl.SCISSOR_TEST);
          gl.scissor(0, 0, 0, 0);
        }
      };
      velmora.onSwap = (m) => {
        m.ctx.disable(m.ctx.SCISSOR_TEST);
        m.ctx.scissor(0, 0, 640, 480);
      };
    }, p * rate);
    await page.click('#start');
    await page.waitForFunction(() => window.benchFrames.length >= 21, { timeout: 1800000, polling: 500 });
    const times = await page.evaluate(() => benchFrames.slice(0, 21));
    result.fps.push((20 * 1000) / (times[20] - times[0]));
    await page.close();
  }
  await s.close();
  return result;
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
console.log('\n## Frames per second (page: 20 frames in virtual time from each position; native: show_fps, median of 60 frames)');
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
