// Texts from replies stay text, and the page lives within the launcher's content security
// policy: script files only, nothing from the network.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import {
  useBrowser, model, profile, diag, view, until, message, MODULE_INFO,
} from './harness.mjs';
import { UI_DIR, scriptHash } from './server.mjs';

const TRAP = '<img src="x" onerror="window.__pwned=1"><b>gras</b>';
const TRAP_URL = 'https://piège.exemple-institution.fr/<script>window.__pwned=2</script>/';

const recordViolations = () => {
  window.__violations = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`);
  });
};

const CONTROL_PAGE = `<!doctype html><html lang="fr"><head><meta charset="utf-8"><title>contrôle</title>
<script>window.__inlineRan = true;</script></head>
<body><img src="http://example.invalid/x.png" alt=""><p onclick="x()">contrôle</p></body></html>`;

describe('safety of the launcher page', () => {
  const t = useBrowser({ before, after }, { extraPages: { '/control.html': { html: CONTROL_PAGE } } });

  it('writes every reply text as text', async () => {
    const state = model({ active: TRAP_URL, auto_open: false,
      servers: [profile(TRAP_URL, TRAP), profile('https://b.exemple.fr/', TRAP, { lastOk: 0 })] });
    await t.open({
      state,
      moduleInfo: { ...MODULE_INFO, name: `Vantrel ${TRAP}`, pages: [['home', 'x'], ['sheet', TRAP]],
        open_server: TRAP },
      scripted: {
        check_active: [{ value: { ...diag('degraded'), message: TRAP } }],
        probe_server: [{ value: { ...diag('down'), message: TRAP } }],
        set_auto_open: [{ error: TRAP }],
      },
    }, async ({ page }) => {
      await until(page, () => document.querySelector('[data-status]').dataset.status === 'degraded');
      await page.click('[data-settings-toggle]');
      await page.clock.runFor(150);
      await page.click('[data-probe]');
      await until(page, () => document.querySelector('[data-diag] .diag__summary'));
      await page.locator('.switch').evaluate((e) => e.click());
      await until(page, () => document.querySelector('[data-result]').textContent !== '');
      await page.clock.runFor(1000);

      const found = await page.evaluate(() => ({
        pwned: window.__pwned,
        images: Array.from(document.images).map((i) => i.getAttribute('src')),
        bold: document.querySelectorAll('b').length,
        scripts: document.querySelectorAll('script').length,
        label: document.querySelector('[data-active-label]').textContent,
        host: document.querySelector('[data-active-host]').textContent,
        detail: document.querySelector('[data-status-detail]').textContent,
        summary: document.querySelector('[data-diag] .diag__summary').textContent,
        tile: document.querySelector('[data-pages] .tile__label').textContent,
        row: document.querySelector('[data-server-list] .server__name').textContent,
        title: document.title,
      }));
      assert.equal(found.pwned, undefined);
      assert.deepEqual(found.images, ['assets/app-icon.png', 'assets/kelvarin.png', 'assets/app-icon.png']);
      assert.equal(found.bold, 0);
      assert.equal(found.scripts, 1);
      assert.equal(found.label, TRAP);
      assert.ok(found.host.startsWith(TRAP_URL));
      assert.equal(found.detail, TRAP);
      assert.equal(found.summary, TRAP);
      assert.equal(found.tile, TRAP);
      assert.equal(found.row, TRAP);
      assert.equal(found.title, `Vantrel ${TRAP}`);
      assert.equal(await message(page), TRAP);
    });
  });

  it('index.html carries no inline script, no handler attribute and nothing remote', async () => {
    const html = await readFile(path.join(UI_DIR, 'index.html'), 'utf8');
    const scripts = [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/gi)];
    assert.deepEqual(scripts.map((m) => [m[1].trim(), m[2]]), [['src="main.js" defer', '']]);
    assert.doesNotMatch(html, /\son[a-z]+\s*=/i);
    assert.doesNotMatch(html, /javascript:/i);
    assert.doesNotMatch(html, /(src|href)\s*=\s*"(?!assets\/|main\.js|styles\.css)/i);
    const css = await readFile(path.join(UI_DIR, 'styles.css'), 'utf8');
    assert.doesNotMatch(css, /url\(|@import/i);
  });

  it('runs under the policy with no console error and no violation', async () => {
    const policy = t.server.policy;
    assert.ok(policy.includes(await scriptHash('main.js')));
    assert.ok(policy.includes(await scriptHash('platform-toolbar.js')));
    assert.match(policy, /frame-src 'none'$/);
    for (const state of [model(), model({ active: 'https://a.exemple.fr/', auto_open: false,
      local_available: true, servers: [profile('https://a.exemple.fr/', 'A')] })]) {
      await t.open({ state, moduleInfo: { ...MODULE_INFO, open_server: 'https://c.exemple.fr' },
        initScripts: [recordViolations] }, async ({ page, errors }) => {
        const response = await page.reload();
        assert.equal(response.headers()['content-security-policy'], policy);
        await until(page, () => document.body.dataset.view !== 'loading');
        await page.click('[data-settings-toggle]');
        await page.clock.runFor(400);
        await page.keyboard.press('Escape');
        await page.clock.runFor(400);
        assert.notEqual(await view(page), 'loading');
        assert.deepEqual(await page.evaluate(() => window.__violations), []);
        assert.deepEqual(errors, []);
      });
    }
  });

  it('the policy really refuses inline script and remote images (control page)', async () => {
    const context = await t.browser.newContext();
    const page = await context.newPage();
    try {
      await page.addInitScript(recordViolations);
      await page.goto(t.server.origin + '/control.html');
      await page.waitForFunction(() => window.__violations.length >= 2, null, { polling: 20 });
      const seen = await page.evaluate(() => [window.__inlineRan, window.__violations]);
      assert.equal(seen[0], undefined);
      assert.ok(seen[1].some((v) => v.startsWith('script-src')), seen[1].join());
      assert.ok(seen[1].some((v) => v.startsWith('img-src')), seen[1].join());
    } finally {
      await context.close();
    }
  });
});
