// The show in the page, in headless Chromium. One run in real time with its
// music, from 95 s into the piece (the page's start-at) to its own end: the
// console, the position's rate, the end. One run in virtual time from 8 s
// (as velmora-capture runs the show): frames at five positions against the
// native capture's.
//
// Environment: VELMORA_SITE (the built site), VELMORA_CAPTURE (velmora-capture),
// VELMORA_DATA (the show's data folder), VELMORA_OUT (where frames are kept).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { openSite } from './browser.mjs';
import { bytesPerSecond, grabAt, grabbedFrames, meanAbsoluteDifference, nativeFrames, writePng } from './frames.mjs';

const site = process.env.VELMORA_SITE || 'build-web/site';
const out = process.env.VELMORA_OUT || fs.mkdtempSync('/tmp/velmora-web-');
const endOfShow = 19543248;

let browser;
before(async () => {
  browser = await openSite(site);
});
after(async () => {
  if (browser) await browser.close();
});

describe('in real time, from 95 s to the end', () => {
  const startAt = 95;
  let page;
  let log;  // [page time in ms, music position] every 100 ms

  before(async () => {
    page = await browser.newPage(`start-at=${startAt}`);
    await page.evaluate(() => {
      window.positionLog = [];
      setInterval(() => positionLog.push([performance.now(), velmora.musicPosition()]), 100);
    });
    await page.click('#start');
    await page.waitForFunction(() => velmora.state === 'ended', { timeout: 600000, polling: 500 });
    log = await page.evaluate(() => positionLog);
  });

  test('no console errors and no error output', async () => {
    const errors = browser.messages.filter((m) => m.type === 'error' || m.type === 'pageerror');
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

  test('the position starts at the start-at point and grows at 176,400 bytes a second (within 2 %)', () => {
    const playing = log.filter(([, p]) => p > 0);
    assert.ok(playing.length > 0, 'the music never played');
    assert.equal(playing[0][1], startAt * bytesPerSecond);
    // Ten seconds from two seconds into the music.
    const first = playing.find(([, p]) => p >= (startAt + 2) * bytesPerSecond);
    const last = playing.filter(([t]) => t <= first[0] + 10000).pop();
    assert.ok(last[0] - first[0] > 9000, 'less than ten seconds of music were heard');
    const rate = ((last[1] - first[1]) * 1000) / (last[0] - first[0]);
    assert.ok(Math.abs(rate / bytesPerSecond - 1) < 0.02, `${rate.toFixed(0)} bytes a second`);
    for (let i = 1; i < playing.length; i++) assert.ok(playing[i][1] >= playing[i - 1][1], 'the position went back');
  });

  test('the show ends by itself at its end', async () => {
    assert.equal(await page.evaluate(() => velmora.exitStatus), 0);
    const last = log.filter(([, p]) => p !== null).pop();
    assert.ok(last[1] >= endOfShow - bytesPerSecond / 2, `the last position read was ${last[1]}`);
    assert.ok(await page.$eval('#end', (e) => !e.hidden), 'no end card');
  });
});

describe('in virtual time, against the native capture', () => {
  const startAt = 8;
  const fps = 20;
  // One position in each main part of the show (seconds of music): the little
  // cow, the title over the cow tunnel, the cow tunnel, the greetings and star
  // cloud, the logo.
  const seconds = [12, 50, 80, 95, 107];
  // Mean absolute difference (every channel, 0-255) under which a page frame
  // matches the native one: what differs is only how two rasterisers round.
  const bound = 1.5;

  test('frames at five positions match the native capture\'s', async () => {
    const page = await browser.newPage(`start-at=${startAt}&virtual-fps=${fps}`);
    await grabAt(page, seconds);
    await page.click('#start');
    await page.waitForFunction((n) => window.testRun.grabs.length >= n || velmora.state !== 'running',
      { timeout: 600000, polling: 500 }, seconds.length);
    const grabs = await grabbedFrames(page);
    await page.close();
    assert.equal(grabs.length, seconds.length, 'not every position was reached');
    const native = nativeFrames({
      capture: process.env.VELMORA_CAPTURE, data: process.env.VELMORA_DATA,
      dir: path.join(out, 'native'), startAt, seconds, fps,
    });
    assert.equal(native.length, seconds.length);
    const table = seconds.map((s, i) => {
      writePng(grabs[i].rgb, path.join(out, `page-${s}.png`));
      const others = native.filter((_, j) => j !== i).map((n) => meanAbsoluteDifference(grabs[i].rgb, n.rgb));
      return { seconds: s, window: native[i].window, pagePosition: grabs[i].position,
        nativePosition: native[i].position, mad: meanAbsoluteDifference(grabs[i].rgb, native[i].rgb),
        nearestOtherPart: Math.min(...others) };
    });
    console.log(`mean absolute differences (frames in ${out}):`);
    console.table(table);
    for (const row of table) {
      assert.equal(row.pagePosition, row.nativePosition, `the frames at ${row.seconds} s are not the same frame`);
      assert.ok(row.mad < bound, `at ${row.seconds} s the page differs by ${row.mad.toFixed(2)} (bound ${bound})`);
      assert.ok(row.nearestOtherPart > 4 * bound, `at ${row.seconds} s another part differs by only ${row.nearestOtherPart.toFixed(2)}`);
    }
  });
});
