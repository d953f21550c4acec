// The test harness's browser: Debian's Chromium, headless, driven by
// puppeteer-core, rendering WebGL with SwiftShader, and the site served from
// a local server of our own. Every console message and page error is kept.
import puppeteer from 'puppeteer-core';
import { serve } from '../serve.mjs';

export const chromiumPath = process.env.VELMORA_CHROMIUM || '/usr/bin/chromium';

// gl: 'llvmpipe' (Mesa's renderer through ANGLE, the default: the native
// show's rasterizer, and fast enough for the tests) or 'swiftshader'.
export async function openSite(site, { autoplay = true, gl = process.env.VELMORA_GL || 'llvmpipe' } = {}) {
  const server = await serve(site, 0);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const args = ['--no-sandbox', ...(gl === 'swiftshader' ? ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'] : ['--use-angle=gl-egl', '--use-gl=angle', '--ignore-gpu-blocklist']),
    '--window-size=800,800', '--mute-audio'];
  if (autoplay) args.push('--autoplay-policy=no-user-gesture-required');
  const browser = await puppeteer.launch({ executablePath: chromiumPath, headless: true, args,
    protocolTimeout: 600000 });
  const messages = [];
  async function newPage(query = '') {
    const page = await browser.newPage();
    await page.setViewport({ width: 800, height: 800 });
    page.on('console', (m) => messages.push({ type: m.type(), text: m.text() }));
    page.on('pageerror', (e) => messages.push({ type: 'pageerror', text: String(e) }));
    await page.goto(base + (query ? '?' + query : ''), { waitUntil: 'load' });
    await page.waitForFunction(() => window.velmora && velmora.state !== 'loading', { timeout: 120000 });
    return page;
  }
  async function close() {
    await browser.close();
    server.close();
  }
  return { browser, base, messages, newPage, close };
}
