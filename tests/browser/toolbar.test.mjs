// The toolbar script injected into platform pages: where its link goes, once, and without
// leaving a global name behind.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { launchBrowser } from './harness.mjs';
import { startServer, UI_DIR } from './server.mjs';

const FIXED_STYLE = 'position:fixed;right:12px;bottom:12px;z-index:2000;border:1px solid #cbd0dd;' +
  'border-radius:20px;padding:6px 12px;color:#0b2545;background:#fff;font:600 12px system-ui;' +
  'text-decoration:none';
const SHELL = 'window.QORADesktopShell=Object.freeze({version:"0.1.0",os:"macos",' +
  'settingsRoute:"/__qora_desktop_server_settings__"});\n';

const page = (body) => ({ policy: false,
  html: `<!doctype html><html lang="fr"><head><meta charset="utf-8"><title>Plateforme</title></head><body>${body}</body></html>` });
const PAGES = {
  '/menu.html': page('<nav class="qora-app__menu-panel"><a id="profil">Profil</a><hr><a id="sortir">Se déconnecter</a></nav>'),
  '/empty-menu.html': page('<div class="qora-app__menu-panel">Menu</div><div class="qora-app__menu-panel"><a>x</a></div>'),
  '/plain.html': page('<main><h1>Classeur</h1></main>'),
  // A page whose load event waits for an image.
  '/picture.html': page('<main><img src="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=" alt=""></main>'),
};

describe('toolbar script of platform pages', () => {
  let browser;
  let server;
  let toolbar;
  before(async () => {
    toolbar = await readFile(path.join(UI_DIR, 'platform-toolbar.js'), 'utf8');
    server = await startServer({ extraPages: PAGES });
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  // Injects the shell line and the toolbar at document start, as the shell does.
  async function visit(pathname, { shell = SHELL, atStart = true } = {}) {
    const context = await browser.newContext();
    const p = await context.newPage();
    const errors = [];
    p.on('pageerror', (e) => errors.push(String(e)));
    if (atStart) {
      await p.addInitScript({ content: shell +
        'window.__namesBefore = Object.getOwnPropertyNames(window);\n' + toolbar });
    }
    await p.goto(server.origin + pathname, { waitUntil: 'load' });
    return { p, context, errors };
  }

  const link = (p) => p.evaluate(() => {
    const all = document.querySelectorAll('#qora-desktop-server');
    const a = all[0];
    return a && {
      count: all.length, tag: a.tagName, text: a.textContent, href: a.getAttribute('href'),
      style: a.getAttribute('style'), parent: a.parentElement.className || a.parentElement.tagName,
      next: a.nextElementSibling && a.nextElementSibling.id, prev: a.previousElementSibling?.tagName,
    };
  });

  const cases = [
    ['a menu panel with children', '/menu.html',
      { count: 1, tag: 'A', text: 'Connexion serveur…', href: '/__qora_desktop_server_settings__',
        style: null, parent: 'qora-app__menu-panel', next: 'sortir', prev: 'HR' }],
    ['a menu panel without element children', '/empty-menu.html',
      { count: 1, tag: 'A', text: 'Connexion serveur…', href: '/__qora_desktop_server_settings__',
        style: null, parent: 'qora-app__menu-panel', next: null, prev: undefined }],
    ['no menu panel', '/plain.html',
      { count: 1, tag: 'A', text: 'Connexion serveur…', href: '/__qora_desktop_server_settings__',
        style: FIXED_STYLE, parent: 'BODY', next: null, prev: 'MAIN' }],
  ];
  for (const [name, pathname, expected] of cases) {
    it(`adds one link on a page with ${name}`, async () => {
      const { p, context, errors } = await visit(pathname);
      try {
        await p.waitForFunction(() => document.getElementById('qora-desktop-server'));
        assert.deepEqual(await link(p), expected);
        if (pathname === '/empty-menu.html') {
          assert.equal(await p.evaluate(() =>
            document.querySelector('.qora-app__menu-panel').lastChild.id), 'qora-desktop-server');
        }
        // A second run of the same script leaves a single link.
        await p.evaluate(toolbar);
        assert.equal((await link(p)).count, 1);
        const added = await p.evaluate(() => Object.getOwnPropertyNames(window)
          .filter((n) => !window.__namesBefore.includes(n) && n !== '__namesBefore'));
        assert.deepEqual(added, []);
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }

  it('takes the route from the shell object, or the default when it is missing or empty',
    async () => {
      for (const [shell, href] of [
        ['window.QORADesktopShell=Object.freeze({settingsRoute:"/autre/route"});\n', '/autre/route'],
        ['window.QORADesktopShell=Object.freeze({settingsRoute:""});\n', '/__qora_desktop_server_settings__'],
        ['', '/__qora_desktop_server_settings__'],
      ]) {
        const { p, context } = await visit('/plain.html', { shell });
        try {
          assert.equal((await link(p)).href, href);
        } finally {
          await context.close();
        }
      }
    });

  it('mounts on "load" when injected at document start, at once on a complete page', async () => {
    const watch = SHELL + 'document.addEventListener("DOMContentLoaded", () => {' +
      ' window.__atDomReady = document.getElementById("qora-desktop-server"); });\n';
    const early = await visit('/picture.html', { shell: watch });
    try {
      assert.equal(await early.p.evaluate(() => window.__atDomReady), null);
      assert.equal((await link(early.p)).count, 1);
      assert.deepEqual(early.errors, []);
    } finally {
      await early.context.close();
    }
    const late = await visit('/picture.html', { atStart: false });
    try {
      assert.equal(await late.p.evaluate(() => document.readyState), 'complete');
      assert.equal(await link(late.p), undefined);
      await late.p.evaluate(toolbar);
      assert.equal((await link(late.p)).count, 1);
    } finally {
      await late.context.close();
    }
  });
});
