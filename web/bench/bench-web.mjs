// The web build's benchmark (bench/web/bench_web.sh runs it):
//   node bench/bench-web.mjs SITE BUILD_DIR [BASELINE_SITE]
// BASELINE_SITE: another build of the site, measured in the same run (a
// change's before and after under the same load).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { openSite } from '../tests/browser.mjs';

const [site, build, baseline] = process.argv.slice(2);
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

// Frames per second in the page at each position, in virtual time: the show
// runs at 60 frames a second of show time from `start-at` at the position (as
// show_fps runs the native show), the 300 lead-in frames drawing nothing (a
// zero-size scissor box); then 20 frames are drawn in full and timed. The
// browser shows at most one frame per display refresh (60 a second here).
//
// Each drawn frame is split into its parts: the program (the display
// callback in WebAssembly, the GL emulation's vertex work included, up to
// glutSwapBuffers), the GL emulation's WebGL calls (draws and texture
// uploads; the browser queues them for its GPU process) and the browser (the
// rest of the time from one frame's start to the next: compositing, the GPU
// process catching up, waiting for the display's refresh, timers). A site
// built before the split was measurable shows "-" for the WebGL calls.
// With `force`, each drawn frame ends with a one-pixel readPixels, which
// waits until the GPU process has executed the frame's WebGL commands, that
// is until the renderer has drawn the frame: its time (`render`) is what the
// drawing itself costs in the browser, to compare with the native frame
// (1000 / native frames a second). Forcing it loses the overlap of drawing
// with the next frame's work, so those passes give no frame rate.
async function pageFps(siteDir, gl, { force = false } = {}) {
  const s = await openSite(siteDir, { gl });
  const result = { renderer: null, fps: [], split: [] };
  for (const p of positions) {
    const page = await s.newPage(`start-at=${p}&virtual-fps=60`);
    result.renderer = await page.evaluate(() => {
      const gl = document.createElement('canvas').getContext('webgl');
      const info = gl.getExtension('WEBGL_debug_renderer_info');
      return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
    });
    await page.evaluate((from, force) => {
      window.benchFrames = [];
      const pixel = new Uint8Array(4);
      const webgl = (m) => (m._velmoraWebglMilliseconds ? m._velmoraWebglMilliseconds() : null);
      let drawn = false;
      velmora.onFrameStart = (m) => {
        const gl = m.ctx;
        drawn = m._velmoraMusicPosition() >= from;
        if (drawn) benchFrames.push({ start: performance.now(), webgl: webgl(m) });
        else {
          gl.enable(gl.SCISSOR_TEST);
          gl.scissor(0, 0, 0, 0);
        }
      };
      velmora.onSwap = (m) => {
        if (drawn) {
          const frame = benchFrames[benchFrames.length - 1];
          frame.swap = performance.now();
          frame.webgl = frame.webgl === null ? null : webgl(m) - frame.webgl;
          if (force) {
            const t = performance.now();
            m.ctx.readPixels(0, 0, 1, 1, m.ctx.RGBA, m.ctx.UNSIGNED_BYTE, pixel);
            frame.render = performance.now() - t;
          }
        }
        m.ctx.disable(m.ctx.SCISSOR_TEST);
        m.ctx.scissor(0, 0, 640, 480);
      };
    }, p * rate, force);
    await page.click('#start');
    await page.waitForFunction(() => window.benchFrames.length >= 21, { timeout: 1800000, polling: 500 });
    const frames = await page.evaluate(() => benchFrames.slice(0, 21));
    result.fps.push((20 * 1000) / (frames[20].start - frames[0].start));
    const parts = frames.slice(0, 20).map((f, i) => {
      const callback = f.swap - f.start;
      return { program: callback - (f.webgl || 0), webgl: f.webgl, browser: frames[i + 1].start - f.start - callback,
        render: f.render ?? null };
    });
    const mean = (key) => (parts.some((x) => x[key] === null) ? null : parts.reduce((a, b) => a + b[key], 0) / parts.length);
    result.split.push({ program: mean('program'), webgl: mean('webgl'), browser: mean('browser'), render: mean('render') });
    await page.close();
  }
  await s.close();
  return result;
}

// Frames per second in the page in real time, with the music, from
// `start-at` at each position: the frames drawn in the first 8 s of page time
// after the music reaches the position (the 300 lead-in frames, drawing
// nothing as above, and the music's start come first).
async function realTimeFps(siteDir, gl) {
  const s = await openSite(siteDir, { gl });
  const fps = [];
  for (const p of positions) {
    const page = await s.newPage(`start-at=${p}`);
    await page.evaluate((from) => {
      window.benchFrames = [];
      velmora.onFrameStart = (m) => {
        const gl = m.ctx;
        if (m._velmoraMusicPosition() >= from) benchFrames.push(performance.now());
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
    await page.waitForFunction(() => benchFrames.length > 0 && (performance.now() - benchFrames[0] >= 8000 ||
      velmora.state !== 'running'), { timeout: 1800000, polling: 250 });
    const times = await page.evaluate(() => benchFrames.filter((t) => t - benchFrames[0] < 8000));
    fps.push(times.length > 1 ? ((times.length - 1) * 1000) / (times[times.length - 1] - times[0]) : null);
    await page.close();
  }
  await s.close();
  return fps;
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

const load = () => os.loadavg()[0].toFixed(1);
const f = (x) => (x === null || x === undefined || Number.isNaN(x) ? '-' : x.toFixed(1));
const r = (a, b) => (a === null || !b ? '-' : (a / b).toFixed(2));
const sites = [['page', site], ...(baseline ? [['baseline', baseline]] : [])];
const renderers = ['swiftshader', 'llvmpipe'];
const rendererName = { swiftshader: 'SwiftShader', llvmpipe: 'llvmpipe' };
const results = {};
const loads = [load()];
for (const [name, dir] of sites) {
  for (const gl of renderers) {
    results[`${name} ${gl}`] = { ...(await pageFps(dir, gl)), real: await realTimeFps(dir, gl),
      forced: (await pageFps(dir, gl, { force: true })).split };
    loads.push(load());
  }
}
const native = nativeFps();
loads.push(load());
console.log('\n## Frames per second (virtual: 20 frames in virtual time from each position; real: 8 s in real time' +
  ' with the music from start-at at each position; native: show_fps, median of 60 frames)');
console.log(`load (1-minute average) during the run: ${loads.join(', ')}`);
for (const gl of renderers) console.log(`page renderer ${rendererName[gl]}: ${results[`page ${gl}`].renderer}`);
for (const [name] of sites) {
  console.log(`\n### ${name === 'page' ? site : baseline}`);
  console.log('| music (s) | native llvmpipe | ' + renderers.map((gl) =>
    `${rendererName[gl]} virtual | ratio | ${rendererName[gl]} real | ratio`).join(' | ') + ' |');
  console.log('|---|---|' + renderers.map(() => '---|---|---|---|').join(''));
  positions.forEach((p, i) => {
    const cells = renderers.map((gl) => {
      const x = results[`${name} ${gl}`];
      return `${f(x.fps[i])} | ${r(x.fps[i], native[i])} | ${f(x.real[i])} | ${r(x.real[i], native[i])}`;
    });
    console.log(`| ${p} | ${f(native[i])} | ${cells.join(' | ')} |`);
  });
  console.log('\nTime per frame in virtual time (ms, mean of the 20 frames): program / WebGL calls / browser');
  console.log('| music (s) | ' + renderers.map((gl) => rendererName[gl]).join(' | ') + ' |');
  console.log('|---|' + renderers.map(() => '---|').join(''));
  positions.forEach((p, i) => {
    const cells = renderers.map((gl) => {
      const x = results[`${name} ${gl}`].split[i];
      return `${f(x.program)} / ${f(x.webgl)} / ${f(x.browser)}`;
    });
    console.log(`| ${p} | ${cells.join(' | ')} |`);
  });
  console.log('\nThe drawing itself, forced at the end of each frame by a one-pixel read (ms a frame, mean of 20),' +
    ' beside the native frame (1000 / native frames a second)');
  console.log('| music (s) | native frame | ' + renderers.map((gl) => `${rendererName[gl]} drawing | ratio`).join(' | ') + ' |');
  console.log('|---|---|' + renderers.map(() => '---|---|').join(''));
  positions.forEach((p, i) => {
    const frame = native[i] ? 1000 / native[i] : null;
    const cells = renderers.map((gl) => {
      const x = results[`${name} ${gl}`].forced[i].render;
      return `${f(x)} | ${r(x, frame)}`;
    });
    console.log(`| ${p} | ${f(frame)} | ${cells.join(' | ')} |`);
  });
}
