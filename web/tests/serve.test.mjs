// The site server as a program: started from a folder whose path holds a
// space, '%', a letter beyond ASCII and a link, it serves; files it cannot
// read get an answer and the server goes on; nothing outside the site is
// served, through '..' or a symbolic link. Needs only node.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import assert from 'node:assert/strict';

const source = new URL('../serve.mjs', import.meta.url);

// A scratch folder readable by everyone (the server may run as nobody).
function scratch() {
  const top = fs.mkdtempSync(path.join(os.tmpdir(), 'serve-test-'));
  fs.chmodSync(top, 0o755);
  const odd = path.join(top, 'web 100% fertig-é');
  fs.mkdirSync(odd);
  fs.copyFileSync(source, path.join(odd, 'serve.mjs'));
  fs.symlinkSync(odd, path.join(top, 'linked'));
  const site = path.join(top, 'site');
  fs.mkdirSync(site);
  fs.writeFileSync(path.join(site, 'index.html'), '<p>index</p>');
  fs.writeFileSync(path.join(site, 'a.txt'), 'a');
  fs.writeFileSync(path.join(top, 'outside.txt'), 'secret');
  fs.writeFileSync(path.join(site, 'locked.txt'), 'locked', { mode: 0o000 });
  fs.symlinkSync('a.txt', path.join(site, 'link-in.txt'));
  fs.symlinkSync(path.join(top, 'outside.txt'), path.join(site, 'link-out.txt'));
  fs.symlinkSync('gone.txt', path.join(site, 'dangling.txt'));
  spawn('mkfifo', [path.join(site, 'pipe.txt')]).on('exit', () => {});
  return { top, site };
}

// Starts the server as a program, as nobody when run as root (so that a
// file without read permission is unreadable to it). Resolves its address.
function start(script, site) {
  const asNobody = process.getuid() === 0 ? { uid: 65534, gid: 65534 } : {};
  const child = spawn(process.execPath, [script, site, '0'], { ...asNobody, stdio: ['ignore', 'pipe', 'pipe'] });
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) resolve({ child, base: m[0] });
    });
    child.stderr.on('data', (d) => (out += d));
    child.on('exit', (status) => reject(new Error(`server exited with ${status}: ${out}`)));
  });
}

async function get(base, name) {
  const response = await fetch(base + name, { signal: AbortSignal.timeout(5000) });
  return { status: response.status, body: await response.text() };
}

test('the server starts from an odd path and answers every file without dying', async () => {
  const { top, site } = scratch();
  await new Promise((r) => setTimeout(r, 200)); // mkfifo
  for (const folder of ['web 100% fertig-é', 'linked']) {
    const { child, base } = await start(path.join(top, folder, 'serve.mjs'), site);
    try {
      const cases = [
        ['', 200, '<p>index</p>'],
        ['a.txt', 200, 'a'],
        ['link-in.txt', 200, 'a'],
        ['link-out.txt', 403, 'outside the site\n'],
        ['%2e%2e/outside.txt', 404, 'not found: /outside.txt\n'], // '..' stops at the site's top
        ['dangling.txt', 404, 'not found: /dangling.txt\n'],
        ['locked.txt', 403, 'not readable: /locked.txt\n'],
        ['pipe.txt', 404, 'not found: /pipe.txt\n'],
        ['a'.repeat(7000), 414, 'name too long\n'], // was 500 (ENAMETOOLONG)
        ['a'.repeat(256) + '.txt', 414, 'name too long\n'], // one part over 255 bytes
        ['a.txt', 200, 'a'], // still serving
      ];
      for (const [name, status, body] of cases) {
        assert.deepEqual(await get(base, name), { status, body }, `${folder}: /${name}`);
      }
    } finally {
      child.kill();
    }
  }
  fs.rmSync(top, { recursive: true, force: true });
});
