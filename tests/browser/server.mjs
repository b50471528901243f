// A small static server for the launcher page, bound to 127.0.0.1 on a free port.
// It serves the files of ui/ the way the shell serves its embedded assets: HTML answers carry
// the launcher's content security policy with the hashes of the two script files.
import http from 'node:http';
import { createHash } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const UI_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../ui');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
};

export async function scriptHash(name) {
  const bytes = await readFile(path.join(UI_DIR, name));
  return "'sha256-" + createHash('sha256').update(bytes).digest('base64') + "'";
}

export async function launcherPolicy() {
  const toolbar = await scriptHash('platform-toolbar.js');
  const main = await scriptHash('main.js');
  return "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; " +
    `script-src 'self' 'unsafe-inline' ${toolbar} ${main}; frame-src 'none'`;
}

// extraPages: path -> { html, policy } for pages made by the tests; policy false serves the
// page without a content security policy (the platform pages of the toolbar tests).
export async function startServer({ extraPages = {} } = {}) {
  const policy = await launcherPolicy();
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    let pathname = decodeURIComponent(url.pathname);
    if (pathname === '/') pathname = '/index.html';
    const headers = { 'Cache-Control': 'no-store' };
    if (Object.hasOwn(extraPages, pathname)) {
      const page = extraPages[pathname];
      headers['Content-Type'] = TYPES['.html'];
      if (page.policy !== false) headers['Content-Security-Policy'] = policy;
      res.writeHead(200, headers);
      res.end(page.html);
      return;
    }
    const file = path.resolve(UI_DIR, '.' + pathname);
    if (!file.startsWith(UI_DIR + path.sep)) {
      res.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      const ext = path.extname(file);
      headers['Content-Type'] = TYPES[ext] || 'application/octet-stream';
      if (ext === '.html') headers['Content-Security-Policy'] = policy;
      res.writeHead(200, headers);
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    policy,
    close: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    }),
  };
}
