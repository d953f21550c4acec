// The page around the show in headless Chromium: the title card, the
// deliverable's settings reaching the program, Escape, and playing again.
//
// Environment: VELMORA_SITE (the built site).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { openSite } from './browser.mjs';

const site = process.env.VELMORA_SITE || 'build-web/site';
let site_;

before(async () => {
  site_ = await openSite(site);
});

after(async () => {
  if (site_) await site_.close();
});

// Runs the show until `frames` frames are presented; returns the texture
// filter of the texture bound at the last of them.
async function runFrames(page, frames) {
  await page.evaluate(() => {
    window.pageRun = { frames: 0, filter: null };
    velmora.onSwap = (m) => {
      pageRun.frames++;
      const gl = m.ctx;
      pageRun.filter = gl.getTexParameter(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER);
    };
  });
  await page.click(await page.$eval('#end', (e) => e.hidden) ? '#start' : '#again');
  await page.waitForFunction((n) => window.pageRun.frames >= n, { timeout: 120000 }, frames);
  return page.evaluate(() => window.pageRun.filter);
}

async function pressEscape(page) {
  const before = Date.now();
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => velmora.state === 'ended', { timeout: 10000 });
  return Date.now() - before;
}

test('the title card offers the three deliverables and a start', async () => {
  const page = await site_.newPage();
  assert.equal(await page.evaluate(() => velmora.state), 'ready');
  assert.deepEqual(await page.$$eval('input[name=build]', (list) => list.map((e) => e.value)),
    ['velmora_window', 'velmora_full32', 'velmora_full16']);
  assert.equal(await page.$eval('#start', (b) => b.disabled), false);
  assert.ok(await page.$('#fullscreen'));
  assert.equal(await page.$eval('#console-panel', (d) => d.open), false);
  await page.close();
});

test('the chosen settings reach the program, Escape ends it at once, and it plays again', async () => {
  const page = await site_.newPage();
  await page.click('input[value=velmora_full16]');
  assert.equal(await runFrames(page, 3), 0x2600, 'full16 filters nearest');
  assert.ok(await pressEscape(page) < 5000);  // at most one frame of a loaded machine
  assert.equal(await page.evaluate(() => velmora.exitStatus), 0);
  assert.equal(await page.$eval('#again', (b) => b.hidden || b.disabled), false);
  const framesAtEnd = await page.evaluate(() => window.pageRun.frames);
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(await page.evaluate(() => window.pageRun.frames), framesAtEnd, 'frames after Escape');

  await page.click('input[value=velmora_window]');
  assert.equal(await runFrames(page, 3), 0x2601, 'the window build filters linearly');
  const lines = await page.evaluate(() => velmora.lines);
  assert.equal(lines[0], '--GFX Init--', 'a new run starts its console afresh');
  await pressEscape(page);
  const errors = site_.messages.filter((m) => m.type === 'error' || m.type === 'pageerror');
  assert.deepEqual(errors, []);
  await page.close();
});

// The page's ?virtual-fps= and ?start-at= take only what the show can
// follow: a rate of 1 to 1000 frames a second (inf or 1e-300 froze the show
// at position 0), a start point the music reaches (from 12,177 s the 32-bit
// position read negative and the show never ended).
test('virtual-fps and start-at out of range are refused with a line', async () => {
  const cases = [
    { query: 'virtual-fps=inf', line: '--virtual-fps wants frames a second from 1 to 1000', status: 2 },
    { query: 'virtual-fps=1e-300', line: '--virtual-fps wants frames a second from 1 to 1000', status: 2 },
    { query: 'start-at=12177', line: 'audio: ignoring VELMORA_START_AT=12177' },
  ];
  for (const c of cases) {
    const page = await site_.newPage(c.query);
    await page.click('#start');
    await page.waitForFunction((line) => velmora.errorLines.some((l) => l.includes(line)),
      { timeout: 120000 }, c.line);
    if (c.status !== undefined) {
      await page.waitForFunction(() => velmora.state === 'ended', { timeout: 10000 });
      assert.equal(await page.evaluate(() => velmora.exitStatus), c.status, c.query);
    } else {
      assert.ok(await page.evaluate(() => velmora.musicPosition()) >= 0, c.query);
      await pressEscape(page);
    }
    await page.close();
  }
});
