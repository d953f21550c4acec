// A local static server for the web build: node web/serve.mjs [DIR] [PORT]
// serves DIR (default build-web/site) on http://127.0.0.1:PORT (default 8640;
// 0 picks a free port) and prints the address on its first line. Only GET and
// HEAD, only files inside DIR; nothing is written.
import { createReadStream, promises as fs } from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.mp3': 'audio/mpeg',
  '.png': 'image/png',
  '.map': 'application/json',
};

export function serve(root, port = 8640) {
  root = path.resolve(root);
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
    let stat;
    try {
      stat = await fs.stat(file);
    } catch {
      return fail(404, 'not found: ' + name);
    }
    if (!stat.isFile()) return fail(404, 'not found: ' + name);
    response.writeHead(200, {
      'content-type': types[path.extname(file)] || 'application/octet-stream',
      'content-length': stat.size,
      'cache-control': 'no-cache',
    });
    if (request.method === 'HEAD') return response.end();
    createReadStream(file).pipe(response);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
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
