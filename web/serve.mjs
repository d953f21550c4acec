// A local static server for the web build: node web/serve.mjs [DIR] [PORT]
// serves DIR (default build-web/site) on http://127.0.0.1:PORT (default 8640;
// 0 picks a free port) and prints the address on its first line. Only GET and
// HEAD, only files that lie inside DIR (a symbolic link is followed only when
// its target does too); nothing is written. A file that cannot be read is
// answered with 403, 404, 414 (a name too long for the file system) or 500,
// and the server goes on.
import { constants, promises as fs, realpathSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.mp3': 'audio/mpeg',
  '.png': 'image/png',
  '.map': 'application/json',
};

// The status and text for a file that could not be resolved, opened or read.
// A name longer than the file system takes (a part over 255 bytes, or the
// whole path over 4,095) names nothing that could be served: 414, and the
// name is not echoed back.
function statusOf(error, name) {
  if (['ENOENT', 'ENOTDIR', 'ELOOP', 'ERR_INVALID_ARG_VALUE'].includes(error.code)) return [404, `not found: ${name}`];
  if (error.code === 'EACCES' || error.code === 'EPERM') return [403, `not readable: ${name}`];
  if (error.code === 'ENAMETOOLONG') return [414, 'name too long'];
  return [500, `cannot read: ${name}`];
}

export function serve(root, port = 8640) {
  root = realpathSync(path.resolve(root));
  const server = http.createServer(async (request, response) => {
    const fail = (code, text) => {
      response.writeHead(code, { 'content-type': 'text/plain' });
      response.end(text + '\n');
    };
    if (request.method !== 'GET' && request.method !== 'HEAD') return fail(405, 'method not allowed');
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://host').pathname);
    } catch {
      return fail(400, 'bad address');
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(root, path.normalize(name));
    if (!file.startsWith(root + path.sep)) return fail(403, 'outside the site');
    // The file as it is now, links resolved; served only from inside the
    // site, opened without following a link swapped in since and without
    // waiting on a named pipe.
    let handle, stat;
    try {
      const real = await fs.realpath(file);
      if (!real.startsWith(root + path.sep)) return fail(403, 'outside the site');
      handle = await fs.open(real, constants.O_RDONLY | constants.O_NOFOLLOW | constants.O_NONBLOCK);
      stat = await handle.stat();
    } catch (error) {
      await handle?.close();
      return fail(...statusOf(error, name));
    }
    if (!stat.isFile()) {
      await handle.close();
      return fail(404, 'not found: ' + name);
    }
    response.writeHead(200, {
      'content-type': types[path.extname(file)] || 'application/octet-stream',
      'content-length': stat.size,
      'cache-control': 'no-cache',
    });
    if (request.method === 'HEAD') {
      await handle.close();
      return response.end();
    }
    // A read that fails half-way cuts the answer short (its length tells
    // the client); the server goes on.
    const stream = handle.createReadStream();
    stream.on('error', () => response.destroy());
    stream.pipe(response);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

// Run as a program (not imported): compared as real paths, so a folder whose
// name holds a space, '%', other than ASCII or a link serves all the same.
function isMain() {
  try {
    return realpathSync(process.argv[1]) === realpathSync(fileURLToPath(import.meta.url));
  } catch {
    return false;
  }
}

if (isMain()) {
  const root = process.argv[2] || 'build-web/site';
  const port = Number(process.argv[3] ?? process.env.PORT ?? 8640);
  try {
    await fs.access(path.join(root, 'index.html'));
  } catch {
    console.error(`serve: no ${path.join(root, 'index.html')}: build the site first (./velmora.sh web)`);
    process.exit(1);
  }
  serve(root, port).then(
    (server) => console.log(`Velmora: http://127.0.0.1:${server.address().port}/  (Ctrl-C stops the server)`),
    (error) => {
      console.error(`serve: cannot listen on 127.0.0.1:${port}: ${error.message}`);
      process.exit(1);
    });
}
