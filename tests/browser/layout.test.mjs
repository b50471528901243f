// Layout at the window's default and minimum sizes, light and dark, with reduced motion; the
// screenshots of every case go to tests/output/launcher/ for a look by eye.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  useBrowser, model, profile, diag, until, NOW, MODULE_INFO,
} from './harness.mjs';

const OUT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../output/launcher');
const A = 'https://bureautique.exemple-institution.fr/';
const SERVERS = [
  profile(A, 'Ministère — production', { lastOpened: NOW - 3600 }),
  profile('https://recette.exemple-institution.fr/', 'Ministère — recette', { lastOk: NOW - 7200, latency: 212 }),
  profile('https://qora.exemple-region.fr:8443/', '', { lastOk: NOW - 86400 * 12, latency: 0 }),
];
const SIZES = { '980x680': { width: 980, height: 680 }, '420x560': { width: 420, height: 560 } };
const info = { ...MODULE_INFO, open_server: 'https://comptes.qora-public.example' };

const SCENES = {
  first: { state: model({ local_available: true }) },
  home: { state: model({ active: A, servers: SERVERS, platform_open: true }) },
  down: { state: model({ active: A, servers: SERVERS, auto_open: false }),
    scripted: { check_active: [{ value: diag('down', A) }] } },
  splash: { state: model({ active: A, servers: SERVERS }), scripted: { check_active: [{ hold: true }] } },
  drawer: { state: model({ active: A, servers: SERVERS, platform_open: true }), drawer: true },
};

// The window itself never scrolls: only the content column and the drawer do.
const overflow = (page) => page.evaluate(() => {
  const wide = (e) => e && e.scrollWidth > e.clientWidth + 1;
  const root = document.scrollingElement;
  return {
    page: root.scrollWidth > window.innerWidth || root.scrollHeight > window.innerHeight ||
      root.scrollTop !== 0,
    content: wide(document.querySelector('.content')),
    drawer: wide(document.querySelector('.drawer__body')),
  };
});
const box = (page, selector) => page.locator(selector).first().boundingBox();

describe('layout of the launcher page', () => {
  const t = useBrowser({ before, after });
  before(() => mkdir(OUT, { recursive: true }));

  for (const [size, viewport] of Object.entries(SIZES)) {
    for (const colorScheme of ['light', 'dark']) {
      it(`fits ${size} in ${colorScheme} appearance`, async () => {
        for (const [scene, options] of Object.entries(SCENES)) {
          await t.open({ ...options, viewport, colorScheme, moduleInfo: info }, async ({ page }) => {
            await page.clock.runFor(2000);
            if (options.drawer) {
              await page.click('[data-settings-toggle]');
              await page.clock.runFor(400);
            }
            if (scene === 'down') {
              await page.locator('.switch').click();
              await until(page, () => document.querySelector('[data-result]').textContent !== '');
              await page.evaluate(() => document.querySelector('.content').scrollTo(0, 0));
            }
            assert.deepEqual(await overflow(page), { page: false, content: false, drawer: false },
              scene);
            await page.screenshot({ path: path.join(OUT, `${scene}-${size}-${colorScheme}.png`),
              animations: 'disabled' });
          });
        }
      });
    }
  }

  it('two columns at 980 px, the identity a row under 760 px, one column of actions under 480 px',
    async () => {
      const state = model({ active: A, servers: SERVERS, auto_open: false });
      await t.open({ state }, async ({ page }) => {
        await until(page, () => document.querySelectorAll('[data-pages] .tile').length === 5);
        const identity = await box(page, '.identity');
        assert.ok(identity.width >= 260 && Math.abs(identity.width - 980 / 3) < 2, identity.width);
        assert.equal(Math.round(identity.height), 680);
        assert.ok((await box(page, '.content__inner')).width <= 640);
        assert.equal(await page.isVisible('.features'), true);
        assert.equal(await page.isVisible('[data-version]'), true);
        const lefts = await page.$$eval('[data-pages] .tile', (l) => new Set(l.map((e) => e.getBoundingClientRect().left)).size);
        assert.ok(lefts >= 2);
        await page.click('[data-settings-toggle]');
        await page.clock.runFor(400);
        assert.equal(Math.round((await box(page, '#server-settings')).width), 460);

        await page.setViewportSize({ width: 700, height: 600 });
        assert.equal(await page.isVisible('.features'), false);
        assert.equal(await page.isVisible('.identity__footer'), false);
        assert.ok((await box(page, '.identity')).height < 100);
        assert.ok(await page.$$eval('[data-pages] .tile', (l) => new Set(l.map((e) => e.getBoundingClientRect().left)).size) >= 2);

        await page.setViewportSize({ width: 420, height: 560 });
        assert.equal(await page.$$eval('[data-pages] .tile, [data-open]',
          (l) => new Set(l.map((e) => Math.round(e.getBoundingClientRect().left))).size), 1);
        assert.equal(Math.round((await box(page, '#server-settings')).width), 420);
      });
    });

  it('follows the dark appearance and reduced motion', async () => {
    const state = model({ active: A, servers: SERVERS });
    const look = (page) => page.evaluate(() => ({
      background: getComputedStyle(document.body).backgroundColor,
      ring: getComputedStyle(document.querySelector('.ring'), '::before').animationDuration,
      panel: getComputedStyle(document.querySelector('[data-panel="splash"]')).animationName,
    }));
    const seen = {};
    for (const [colorScheme, reducedMotion] of [['light', 'no-preference'], ['dark', 'reduce']]) {
      await t.open({ state, colorScheme, reducedMotion, scripted: { check_active: [{ hold: true }] } },
        async ({ page }) => { seen[colorScheme] = await look(page); });
    }
    const luminance = (rgb) => rgb.match(/\d+/g).slice(0, 3).reduce((a, b) => a + Number(b), 0) / 3;
    assert.ok(luminance(seen.light.background) > 200, seen.light.background);
    assert.ok(luminance(seen.dark.background) < 60, seen.dark.background);
    assert.equal(seen.light.ring, '1s');
    assert.equal(seen.dark.ring, '3s');
    assert.equal(seen.light.panel, 'panel-in');
    assert.equal(seen.dark.panel, 'none');
  });
});
