// node web/screenshot.mjs OUT.png [SECONDS]: a picture of the page playing
// the show (from build-web/site, headless Chromium), taken when the music
// reaches SECONDS (default 50), with the console panel open. Makes
// docs/web-page.png.
import { openSite } from './tests/browser.mjs';

const [out = 'docs/web-page.png', seconds = '50'] = process.argv.slice(2);
const site = await openSite(process.env.VELMORA_SITE || 'build-web/site');
try {
  const page = await site.newPage(`start-at=${Math.max(0, Number(seconds) - 3)}`);
  await page.click('#start');
  await page.waitForFunction((s) => velmora.musicPosition() >= s * 176400, { timeout: 900000, polling: 200 },
    Number(seconds));
  await page.evaluate(() => { document.getElementById('console-panel').open = true; });
  await page.setViewport({ width: 680, height: 790 });
  await page.screenshot({ path: out });
  console.log(`wrote ${out}`);
} finally {
  await site.close();
}
