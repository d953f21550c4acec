// The page's ?rehearse in headless Chromium: keys pressed as a user presses
// them, the overlay's page text following each jump (bar, beat, cue), play
// and pause, the loop's ends, Escape, a bad position; and the frame shown
// after a jump against velmora-capture's frame at that show time.
//
// Environment: VELMORA_SITE (the built site), VELMORA_CAPTURE and
// VELMORA_DATA (the native capture and its data folder), VELMORA_OUT (where
// the frames go).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { openSite } from './browser.mjs';
import { bytesPerSecond, height, meanAbsoluteDifference, width, writePng } from './frames.mjs';

const site = process.env.VELMORA_SITE || 'build-web/site';
const out = process.env.VELMORA_OUT || '/tmp/velmora-web-rehearse';
let site_;

before(async () => {
  site_ = await openSite(site);
});

after(async () => {
  if (site_) await site_.close();
});

// Starts the page's rehearsal with `query`; every frame the page presents is
// kept (the last one is the one on the canvas: a paused rehearsal draws none).
async function startRehearsal(query) {
  const page = await site_.newPage(query);
  await page.evaluate(() => {
    window.testRun = { swaps: 0, last: null };
    velmora.onSwap = (m) => {
      const gl = m.ctx;
      const pixels = new Uint8Array(640 * 480 * 4);
      gl.readPixels(0, 0, 640, 480, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      testRun.last = pixels;
      testRun.swaps++;
    };
  });
  await page.click('#start');
  return page;
}

// Presses a key (with Shift if asked) and waits until the overlay says
// something else that matches every pattern; returns the overlay's text.
async function press(page, key, patterns, { shift = false } = {}) {
  const before = await page.evaluate(() => velmora.overlayText());
  if (shift) await page.keyboard.down('Shift');
  await page.keyboard.press(key);
  if (shift) await page.keyboard.up('Shift');
  const sources = patterns.map((p) => p.source);
  await page.waitForFunction((old, sources) => {
    const text = velmora.overlayText();
    return text !== old && sources.every((s) => new RegExp(s).test(text));
  }, { timeout: 120000 }, before, sources).catch(() => {});
  const text = await page.evaluate(() => velmora.overlayText());
  for (const pattern of patterns) assert.match(text, pattern, `after ${shift ? 'Shift+' : ''}${key}`);
  return text;
}

function bytesOf(text) {
  return Number(/music [\d.]+ s {2}(\d+) bytes/.exec(text)[1]);
}

// The canvas's last frame as RGB, top row first.
async function shownFrame(page) {
  const rgba = Buffer.from(await page.evaluate(() => {
    let text = '';
    const p = testRun.last;
    for (let i = 0; i < p.length; i += 0x8000) text += String.fromCharCode.apply(null, p.subarray(i, i + 0x8000));
    return btoa(text);
  }), 'base64');
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    const from = (height - 1 - y) * width * 4;
    for (let x = 0; x < width; x++)
      for (let c = 0; c < 3; c++) rgb[(y * width + x) * 3 + c] = rgba[from + x * 4 + c];
  }
  return rgb;
}

// velmora-capture's frames (60 frames a second, as a rehearsal's) at music
// positions `bytes`: for each, the first whose position is at or past it.
function captureFrames(bytes, name) {
  const dir = path.join(out, name);
  fs.mkdirSync(dir, { recursive: true });
  const env = { ...process.env };
  delete env.VELMORA_START_AT;
  const at = bytes.map((b) => ((b - 0.5) / bytesPerSecond).toFixed(9)).join(',');
  execFileSync(process.env.VELMORA_CAPTURE, ['--data', process.env.VELMORA_DATA, '--frames', dir, '--at', at,
    '--fps', '60', '--quiet'], { env, stdio: ['ignore', 'ignore', 'inherit'] });
  return fs.readFileSync(path.join(dir, 'frames.tsv'), 'utf8').trim().split('\n').slice(1).map((row) => {
    const [file, , , position] = row.split('\t');
    const rgb = execFileSync('convert', [path.join(dir, file), '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 24 });
    return { position: Number(position), rgb };
  });
}

test('the keys jump by cue, bar and beat, and the overlay says where', async () => {
  const page = await startRehearsal('rehearse&at=cue%20little-cow-end&paused&overlay');
  await page.waitForFunction(() => /frame \d+/.test(velmora.overlayText()), { timeout: 120000 });
  const start = await page.evaluate(() => velmora.overlayText());
  for (const pattern of [/^PAUSED {2}music 29\.7\d\d s/, /bar 14 {2}beat 1\.\d\d of 4/,
    /last cue little-cow-end \(beat 52\.0\), 0\.\d\d beats ago/, /next cue title-productions/])
    assert.match(start, pattern);

  // Each row: the key, Shift, and what the overlay then says.
  const steps = [
    ['PageDown', false, [/last cue title-productions/, /PAUSED/]],
    ['PageUp', false, [/last cue little-cow-end \(beat 52\.0\), 0\.\d\d beats ago/]],
    ['ArrowRight', false, [/bar 15 {2}beat 1\.\d\d of 4 {2}\(beat 56\.\d\d\)/]],
    ['ArrowRight', true, [/bar 15 {2}beat 2\.\d\d of 4 {2}\(beat 57\.\d\d\)/]],
    ['ArrowLeft', true, [/bar 15 {2}beat 1\.\d\d of 4 {2}\(beat 56\.\d\d\)/]],
    ['ArrowLeft', false, [/bar 14 {2}beat 1\.\d\d of 4/]],
    ['Home', false, [/music 0\.000 s {2}0 bytes {2}frame 0\n/, /before the first beat/]],
    ['BracketLeft', false, [/loop 0\.000 s to \? \(not active\)/]],
    ['PageDown', false, [/last cue tunnel-approach-from/]],
    ['BracketRight', false, [/loop 0\.000 s to \d+\.\d{3} s\n/]],
  ];
  for (const [key, shift, patterns] of steps) await press(page, key, patterns, { shift });
  await page.keyboard.press('Backspace');
  await page.waitForFunction(() => !/loop /.test(velmora.overlayText()), { timeout: 10000 });
  await page.keyboard.press('KeyO');
  await page.waitForFunction(() => velmora.overlayText() === '', { timeout: 10000 });
  assert.equal(await page.$eval('#overlay', (e) => e.hidden), true);
  await page.keyboard.press('KeyO');
  await page.waitForFunction(() => velmora.overlayText() !== '', { timeout: 10000 });

  // Play from the cue, then pause: the position moves while playing only.
  await press(page, 'PageDown', [/last cue title-from/]);
  const paused = bytesOf(await page.evaluate(() => velmora.overlayText()));
  await press(page, 'Space', [/^PLAYING/]);
  await page.waitForFunction((from) => Number(/(\d+) bytes/.exec(velmora.overlayText())[1]) > from + 20000,
    { timeout: 120000 }, paused);
  await press(page, 'Space', [/^PAUSED/]);
  const held = await page.evaluate(() => velmora.overlayText());
  await new Promise((resolve) => setTimeout(resolve, 1000));
  assert.equal(await page.evaluate(() => velmora.overlayText()), held, 'paused, the overlay stands still');

  // Escape ends the page's show at once, as without ?rehearse.
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => velmora.state === 'ended', { timeout: 10000 });
  assert.equal(await page.evaluate(() => velmora.exitStatus), 0);
  const errors = site_.messages.filter((m) => m.type === 'error' || m.type === 'pageerror');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a frame after a jump is the capture\'s frame at that show time', async (t) => {
  if (!process.env.VELMORA_CAPTURE || !fs.existsSync(process.env.VELMORA_CAPTURE)) {
    t.skip('no velmora-capture (VELMORA_CAPTURE)');
    return;
  }
  const page = await startRehearsal('rehearse&at=cue%20title-third-letter&paused&overlay');
  await page.waitForFunction(() => /frame \d+/.test(velmora.overlayText()), { timeout: 120000 });
  // The start, a jump back by a beat and one forward by a cue, crossing it.
  const startMs = await page.evaluate(() => velmora.module._velmoraRehearseJumpMs());
  console.log(`the start's jump (every frame from the start) took ${startMs.toFixed(0)} ms`);
  const shown = [['start', await page.evaluate(() => velmora.overlayText())]];
  shown.push(['shift-left', await press(page, 'ArrowLeft', [/PAUSED/], { shift: true })]);
  const frames = [];
  frames.push(await shownFrame(page));
  shown.push(['page-down', await press(page, 'PageDown', [/last cue title-third-letter/])]);
  frames.push(await shownFrame(page));
  const jumpMs = await page.evaluate(() => velmora.module._velmoraRehearseJumpMs());
  console.log(`Page Down, a beat forward from the frame shown, took ${jumpMs.toFixed(0)} ms`);
  await page.keyboard.press('Escape');
  await page.close();
  // The capture's frame at the shown position and its two neighbours: the
  // shown frame is within the web tests' tolerance of the first and nearer to
  // it than to either neighbour (one frame of this part of the show moves the
  // picture by about 1: the tolerance alone would let a frame off by one pass).
  const framePeriod = bytesPerSecond / 60;
  for (let i = 0; i < 2; i++) {
    const [name, text] = shown[i + 1];
    const at = bytesOf(text);
    const [previous, native, next] = captureFrames([at - framePeriod, at, at + framePeriod / 2], name);
    assert.equal(native.position, at, `${name}: the same music position`);
    assert.equal(previous.position, at - framePeriod, `${name}: the frame before`);
    assert.ok(next.position > at, `${name}: the frame after`);
    writePng(frames[i], path.join(out, `${name}-page.png`));
    const [difference, before, after_] = [native, previous, next].map((f) => meanAbsoluteDifference(frames[i], f.rgb));
    console.log(`${name}: position ${at}, mean absolute difference ${difference.toFixed(3)} ` +
      `(the frame before ${before.toFixed(3)}, after ${after_.toFixed(3)})`);
    assert.ok(difference < 1.5, `${name}: ${difference} from the capture's frame`);
    assert.ok(difference < before && difference < after_, `${name}: nearer a neighbour than the capture's frame`);
  }
});

test('a loop comes back to its start\'s frame; a bad position is refused with status 2', async () => {
  const page = await startRehearsal('rehearse&loop=b52,b53&overlay');
  await page.waitForFunction(() => /frame \d+/.test(velmora.overlayText()), { timeout: 120000 });
  const start = /frame (\d+)/.exec(await page.evaluate(() => velmora.overlayText()))[1];
  assert.match(await page.evaluate(() => velmora.overlayText()), /loop 29\.724 s to 30\.291 s\n/);
  // Playing on (a live frame names no capture frame), then back at the start's.
  await page.waitForFunction(() => /^PLAYING.*bytes {2}\n/.test(velmora.overlayText()), { timeout: 120000 });
  await page.waitForFunction((frame) => velmora.overlayText().includes(`frame ${frame}\n`),
    { timeout: 120000 }, start);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => velmora.state === 'ended', { timeout: 10000 });
  await page.close();

  for (const [query, line] of [
    ['rehearse&at=cue%20nowhere', "--at: no cue named 'nowhere'"],
    ['rehearse&loop=b53,b52', '--loop: the end must come after the start'],
  ]) {
    const bad = await startRehearsal(query);
    await bad.waitForFunction(() => velmora.state === 'ended', { timeout: 120000 });
    assert.equal(await bad.evaluate(() => velmora.exitStatus), 2, query);
    const lines = await bad.evaluate(() => velmora.errorLines);
    assert.ok(lines.some((l) => l.startsWith('velmora: ?rehearse: ') && l.includes(line)), `${query}: ${lines}`);
    await bad.close();
  }
});
