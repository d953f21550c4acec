// The show in the page, played once from 8 s into the music to its own end
// (the page's start-at), in headless Chromium: console, frames against the
// native capture, the position's rate, the end.
//
// Environment: VELMORA_SITE (the built site), VELMORA_CAPTURE (velmora-capture),
// VELMORA_DATA (the show's data folder), VELMORA_OUT (where frames are kept).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { openSite } from './browser.mjs';
import {
  bytesPerSecond, grabAt, grabbedFrames, meanAbsoluteDifference, nativeFrames, pageFps, writePng,
} from './frames.mjs';

const site = process.env.VELMORA_SITE || 'build-web/site';
const out = process.env.VELMORA_OUT || fs.mkdtempSync('/tmp/velmora-web-');
const startAt = 8;
const endOfShow = 19543248;
// One position in each main part of the show (seconds of music): the little
// cow, the title over the cow tunnel, the cow tunnel, the greetings, the logo.
const positions = [12, 50, 80, 95, 107];
// Mean absolute difference (0-255, every channel) under which a page frame
// matches the native frame; the measured values and what breaks it are in
// the README (Web section).
const bound = 6;

let site_;
let page;
let grabs;
let rate;

before(async () => {
  site_ = await openSite(site);
  page = await site_.newPage(`start-at=${startAt}`);
  await grabAt(page, positions);
  await page.evaluate(() => {
    window.positionLog = [];
    setInterval(() => positionLog.push([performance.now(), velmora.musicPosition()]), 100);
  });
  await page.click('#start');
  await page.waitForFunction(() => velmora.state === 'ended', { timeout: 540000, polling: 500 });
  grabs = await grabbedFrames(page);
  rate = await page.evaluate(() => positionLog);
});

after(async () => {
  if (site_) await site_.close();
});

test('the page loads and plays without console errors or error output', async () => {
  const errors = site_.messages.filter((m) => m.type === 'error' || m.type === 'pageerror');
  assert.deepEqual(errors, []);
  assert.deepEqual(await page.evaluate(() => velmora.errorLines), []);
});

test('the console lines come in the show\'s order', async () => {
  const lines = await page.evaluate(() => velmora.lines);
  const expected = [/^--GFX Init--$/, /^Vendor {4}- /, /^Renderer {2}- /, /^Texture {3}- \d+x\d+$/,
    /^Buffer {4}- \d+bpp$/, /^Z-Buffer {2}- \d+bpp$/, /^--Audio Init--$/, /^Device 0: /,
    /^Adding \[kvor\.mp3\]\.\.\.\(MP3 Stream\)\.\.OK!\(\d+\)\.\.$/, /^Loading\.\.\.$/, /^Playing MP3 \d+$/];
  let at = -1;
  for (const pattern of expected) {
    const index = lines.findIndex((line, i) => i > at && pattern.test(line));
    assert.ok(index > at, `no line ${pattern} after line ${at} in:\n${lines.join('\n')}`);
    at = index;
  }
  assert.equal(lines.length, expected.length + lines.filter((l) => /^Device [1-9]/.test(l)).length,
    `unexpected lines:\n${lines.join('\n')}`);
});

test('the position grows at 176,400 bytes a second (within 2 %)', () => {
  // Ten seconds from two seconds after the music is heard.
  const playing = rate.filter(([, p]) => p > 0 && p < endOfShow);
  assert.ok(playing.length > 100, 'the music was not heard for ten seconds');
  const first = playing.find(([t]) => t >= playing[0][0] + 2000);
  const last = playing.filter(([t]) => t <= first[0] + 10000).pop();
  const measured = ((last[1] - first[1]) * 1000) / (last[0] - first[0]);
  assert.ok(Math.abs(measured / bytesPerSecond - 1) < 0.02, `${measured.toFixed(0)} bytes a second`);
  const start = playing[0][1];
  assert.ok(start >= startAt * bytesPerSecond && start < (startAt + 1) * bytesPerSecond,
    `the music started at byte ${start}`);
});

test('the show ends by itself at its end', async () => {
  assert.equal(await page.evaluate(() => velmora.exitStatus), 0);
  const last = rate.filter(([, p]) => p !== null).pop();
  assert.ok(last[1] >= endOfShow - 4 * bytesPerSecond, `the last position read was ${last[1]}`);
  assert.ok(await page.$eval('#end', (e) => !e.hidden), 'no end card');
});

test('frames at five positions match the native capture\'s', async () => {
  assert.equal(grabs.length, positions.length, 'not every position was reached');
  const fps = Math.max(5, Math.round((await pageFps(page, startAt, 110)) || 20));
  const native = nativeFrames({
    capture: process.env.VELMORA_CAPTURE, data: process.env.VELMORA_DATA,
    dir: path.join(out, 'native'), startAt, positions: grabs.map((g) => g.position), fps,
  });
  assert.equal(native.length, positions.length);
  const table = [];
  for (let i = 0; i < grabs.length; i++) {
    writePng(grabs[i].rgb, path.join(out, `page-${positions[i]}.png`));
    const own = meanAbsoluteDifference(grabs[i].rgb, native[i].rgb);
    const others = native.filter((_, j) => j !== i).map((n) => meanAbsoluteDifference(grabs[i].rgb, n.rgb));
    table.push({ seconds: positions[i], window: native[i].window, mad: own.toFixed(2),
      nearestOther: Math.min(...others).toFixed(2) });
  }
  console.log(`page fps ${fps}; mean absolute differences (frames in ${out}):`);
  console.table(table);
  for (const row of table) {
    assert.ok(Number(row.mad) < bound, `at ${row.seconds} s the page differs by ${row.mad} (bound ${bound})`);
    assert.ok(Number(row.nearestOther) > bound, `at ${row.seconds} s another part matches too (${row.nearestOther})`);
  }
});
