// Frames for the browser tests: grabbing the page's frames at music
// positions, the native capture's frames at the same positions, and the
// mean absolute difference between two pictures.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

export const bytesPerSecond = 176400;
export const width = 640;
export const height = 480;

// Installs the page's frame hooks for a run in virtual time: the first frame
// whose music position (as the frame driver reads it, at the start of the
// display callback) is at or past each of `seconds` is drawn and kept with
// its position; the frames between draw nothing (a zero-size scissor box),
// as velmora-capture does, so the run is quick.
export async function grabAt(page, seconds) {
  await page.evaluate((targets, rate) => {
    const run = (window.testRun = { grabs: [], keep: false });
    velmora.onFrameStart = (m) => {
      const gl = m.ctx;
      const position = m._velmoraMusicPosition();
      run.keep = run.grabs.length < targets.length && position >= targets[run.grabs.length] * rate;
      run.position = position;
      if (!run.keep) {
        gl.enable(gl.SCISSOR_TEST);
        gl.scissor(0, 0, 0, 0);
      }
    };
    velmora.onSwap = (m) => {
      const gl = m.ctx;
      if (!run.keep) {
        gl.disable(gl.SCISSOR_TEST);
        gl.scissor(0, 0, 640, 480);
        return;
      }
      const pixels = new Uint8Array(640 * 480 * 4);
      gl.readPixels(0, 0, 640, 480, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      let text = '';
      for (let i = 0; i < pixels.length; i += 0x8000) text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
      run.grabs.push({ position: run.position, rgba: btoa(text) });
    };
  }, seconds, bytesPerSecond);
}

// The grabbed frames as {position, rgb} (top row first, 3 bytes a pixel).
export async function grabbedFrames(page) {
  const grabs = await page.evaluate(() => window.testRun.grabs);
  return grabs.map((g) => {
    const rgba = Buffer.from(g.rgba, 'base64');
    const rgb = Buffer.alloc(width * height * 3);
    for (let y = 0; y < height; y++) {
      const from = (height - 1 - y) * width * 4;  // readPixels gives the bottom row first
      for (let x = 0; x < width; x++) {
        rgb[(y * width + x) * 3] = rgba[from + x * 4];
        rgb[(y * width + x) * 3 + 1] = rgba[from + x * 4 + 1];
        rgb[(y * width + x) * 3 + 2] = rgba[from + x * 4 + 2];
      }
    }
    return { position: g.position, rgb };
  });
}

// The native show's first frames at or after each position (seconds),
// rendered by velmora-capture at `fps` with the same start-at setting.
export function nativeFrames({ capture, data, dir, startAt, seconds, fps }) {
  fs.mkdirSync(dir, { recursive: true });
  const at = seconds.join(',');
  execFileSync(capture, ['--data', data, '--frames', dir, '--at', at, '--fps', String(fps), '--quiet'], {
    env: { ...process.env, VELMORA_START_AT: String(startAt) },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  const rows = fs.readFileSync(path.join(dir, 'frames.tsv'), 'utf8').trim().split('\n').slice(1)
    .map((line) => line.split('\t'));
  return rows.map(([file, , , position, window]) => {
    const png = path.join(dir, file);
    const rgb = execFileSync('convert', [png, '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 24 });
    return { position: Number(position), window, rgb, png };
  });
}

// Mean absolute difference of two pictures, over every channel (0 to 255).
export function meanAbsoluteDifference(a, b) {
  let sum = 0;
  for (let i = 0; i < a.length; i++) sum += Math.abs(a[i] - b[i]);
  return sum / a.length;
}

export function writePng(rgb, file) {
  execFileSync('convert', ['-size', `${width}x${height}`, '-depth', '8', 'rgb:-', file], { input: rgb });
}
