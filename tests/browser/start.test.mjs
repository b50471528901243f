// The start sequence of the launcher page: which view it settles on and whether it opens the
// platform by itself.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  useBrowser, model, profile, diag, calls, release, view, text, until, status, message, NOW,
} from './harness.mjs';

const A = 'https://bureautique.exemple-institution.fr/';
const B = 'https://recette.exemple-institution.fr/';
const AUTO_OPENED = 'QORA Dalvor ouvert automatiquement. Cette fenêtre reste disponible pour changer de serveur.';
const OFFLINE_OPENED = 'Serveur injoignable : QORA Dalvor est ouvert hors connexion. Vos documents seront synchronisés à son retour.';

// module_info refused: the page keeps its own name, so the messages read as written.
const plain = { moduleInfo: null };

const serversState = (overrides = {}, opened = 0) => model({
  active: A,
  servers: [profile(A, 'Ministère — production', { lastOpened: opened }), profile(B, 'Recette')],
  ...overrides,
});

describe('start of the launcher page', () => {
  const t = useBrowser({ before, after });

  it('outside the application shows the first-use view with every control disabled', async () => {
    await t.open({ noBridge: true }, async ({ page }) => {
      assert.equal(await view(page), 'first');
      assert.equal(await message(page), 'Ouvrez cet écran dans QORA Dalvor.');
      const enabled = await page.evaluate(() =>
        Array.from(document.querySelectorAll('button, input')).filter((e) => !e.disabled).length);
      assert.equal(enabled, 0);
      assert.ok(await page.evaluate(() => document.querySelectorAll('button, input').length > 10));
      assert.equal(await text(page, '[data-version]'), 'v—');
      assert.equal(await text(page, '[data-net]'), 'Réseau disponible');
      // Nothing answers the native side's functions either.
      await page.evaluate(() => { window.showServerSettings(); window.refreshDesktopState(); });
      assert.equal(await page.evaluate(() =>
        document.querySelector('[data-settings-toggle]').getAttribute('aria-expanded')), 'false');
    });
  });

  it('without a saved server shows the first-use view and focuses the address 50 ms later',
    async () => {
      await t.open({ ...plain, state: model() }, async ({ page }) => {
        assert.equal(await view(page), 'first');
        assert.equal(await text(page, '[data-version]'), 'v0.1.0 · linux');
        const focused = () => page.evaluate(() =>
          document.activeElement.hasAttribute('data-first-address'));
        assert.equal(await focused(), false);
        await page.clock.runFor(49);
        assert.equal(await focused(), false);
        await page.clock.runFor(1);
        assert.equal(await focused(), true);
        assert.deepEqual((await calls(page)).map((c) => c.cmd).filter((c) => c !== 'module_info'),
          ['desktop_state', 'desktop_state']);
      });
    });

  it('a failing first state shows its error and the first-use view', async () => {
    await t.open({ ...plain, scripted: { desktop_state: [{ error: 'Réglages indisponibles.' }] } },
      async ({ page }) => {
        assert.equal(await view(page), 'first');
        assert.equal(await message(page), 'Réglages indisponibles.');
      });
  });

  for (const [label, splash] of [['Ministère — production', 'Ministère — production'],
    ['', 'bureautique.exemple-institution.fr']]) {
    it(`opens the platform when the server answers (label "${label}")`, async () => {
      const state = model({ active: A, servers: [profile(A, label)] });
      await t.open({ ...plain, state, scripted: { check_active: [{ hold: true }] } },
        async ({ page }) => {
          assert.equal(await view(page), 'splash');
          assert.equal(await text(page, '[data-splash-host]'), splash);
          assert.equal(await page.evaluate(() =>
            sessionStorage.getItem('qora-dalvor-desktop-auto')), '1');
          assert.equal((await calls(page, 'open_platform')).length, 0);
          await release(page, 'check_active', { value: diag('ok', A) });
          await until(page, () => window.__stub.calls.some((c) => c.cmd === 'open_platform'));
          assert.deepEqual((await calls(page, 'open_platform')).map((c) => c.args),
            [{ target: 'home' }]);
          await until(page, (m) => document.querySelector('[data-result]').textContent === m,
            AUTO_OPENED);
          // The window is hidden by the opening; the page stays where it was.
          assert.equal(await view(page), 'splash');
        });
    });
  }

  it('opens the platform offline when the server is down and was opened here before',
    async () => {
      await t.open({ ...plain, state: serversState({}, NOW - 86400),
        scripted: { check_active: [{ value: diag('down', A) }] } }, async ({ page }) => {
        await until(page, () => window.__stub.calls.some((c) => c.cmd === 'open_platform'));
        assert.equal(await view(page), 'home');
        assert.equal((await status(page)).status, 'down');
        await until(page, (m) => document.querySelector('[data-result]').textContent === m,
          OFFLINE_OPENED);
        assert.equal(await page.isVisible('[data-open-offline]'), true);
        assert.equal(await page.isVisible('[data-offline-never]'), false);
      });
    });

  it('stays home when the server is down and was never opened, then opens once it is back',
    async () => {
      await t.open({ ...plain, state: serversState(),
        scripted: { check_active: [{ value: diag('down', A) }] } }, async ({ page }) => {
        await until(page, () => document.body.dataset.view === 'home');
        assert.equal((await status(page)).title, 'Serveur injoignable');
        assert.equal(await page.isVisible('[data-offline-never]'), true);
        assert.equal(await page.isVisible('[data-open-offline]'), false);
        assert.equal(await text(page, '[data-retry-in]'), 'dans 15 s');
        assert.equal((await calls(page, 'open_platform')).length, 0);
        // The re-check succeeds: the pending automatic opening happens now.
        await page.clock.runFor(15000);
        await until(page, () => window.__stub.calls.some((c) => c.cmd === 'open_platform'));
        assert.equal((await status(page)).status, 'ok');
        await until(page, (m) => document.querySelector('[data-result]').textContent === m,
          AUTO_OPENED);
      });
    });

  it('waits for a silent server as long as the check takes', async () => {
    await t.open({ ...plain, state: serversState(),
      scripted: { check_active: [{ delay: 5000, value: diag('timeout', A) }] } },
    async ({ page }) => {
      await page.clock.runFor(4900);
      assert.equal(await view(page), 'splash');
      await page.clock.runFor(100);
      await until(page, () => document.body.dataset.view === 'home');
      assert.deepEqual(await status(page), { status: 'down', title: 'Serveur injoignable',
        detail: diag('timeout').message });
    });
  });

  it('a failed check command shows "Vérification impossible" and schedules nothing',
    async () => {
      await t.open({ ...plain, state: serversState({ auto_open: false }),
        scripted: { check_active: [{ error: 'Aucun serveur n’est encore configuré.' }] } },
      async ({ page }) => {
        await until(page, () => document.querySelector('[data-status]').dataset.status === 'down');
        assert.deepEqual(await status(page), { status: 'down', title: 'Vérification impossible',
          detail: 'Aucun serveur n’est encore configuré.' });
        await page.clock.runFor(120000);
        assert.equal((await calls(page, 'check_active')).length, 1);
      });
    });

  it('never opens the platform again when the page is reloaded in the same run', async () => {
    await t.open({ ...plain, state: serversState() }, async ({ page }) => {
      await until(page, () => window.__stub.calls.some((c) => c.cmd === 'open_platform'));
      await page.reload();
      await until(page, () => document.body.dataset.view !== 'loading');
      assert.equal(await view(page), 'home');
      await until(page, () => document.querySelector('[data-status]').dataset.status === 'ok');
      assert.equal((await calls(page, 'open_platform')).length, 0);
    });
  });

  it('counts a page storage that fails as not yet tried', async () => {
    const breakStorage = () => {
      Storage.prototype.getItem = () => { throw new Error('refused'); };
      Storage.prototype.setItem = () => { throw new Error('refused'); };
    };
    await t.open({ ...plain, state: serversState(), initScripts: [breakStorage] },
      async ({ page }) => {
        await until(page, () => window.__stub.calls.some((c) => c.cmd === 'open_platform'));
        assert.equal(await view(page), 'splash');
      });
  });

  for (const [why, overrides] of [
    ['automatic opening is off', { auto_open: false }],
    ['the platform window is open', { platform_open: true }],
    ['the local window is open', { local_open: true }],
  ]) {
    it(`shows home without opening anything when ${why}`, async () => {
      await t.open({ ...plain, state: serversState(overrides) }, async ({ page }) => {
        assert.equal(await view(page), 'home');
        await until(page, () => document.querySelector('[data-status]').dataset.status === 'ok');
        assert.equal((await calls(page, 'open_platform')).length, 0);
        assert.equal((await calls(page, 'check_active')).length, 1);
      });
    });
  }

  it('"Rester sur cet écran" withdraws the automatic opening', async () => {
    await t.open({ ...plain, state: serversState(),
      scripted: { check_active: [{ hold: true }, { hold: true }] } }, async ({ page }) => {
      assert.equal(await view(page), 'splash');
      await page.click('[data-cancel-auto]');
      assert.equal(await view(page), 'home');
      assert.equal((await status(page)).status, 'checking');
      // Both checks answer: neither the late splash check nor the new one opens the platform.
      await release(page, 'check_active', { value: diag('ok', A) });
      await release(page, 'check_active', { value: diag('ok', A) });
      await until(page, () => document.querySelector('[data-status]').dataset.status === 'ok');
      assert.equal((await calls(page, 'open_platform')).length, 0);
      assert.equal(await view(page), 'home');
    });
  });

  it('an automatic opening that fails shows the error on the home view', async () => {
    await t.open({ ...plain, state: serversState(),
      scripted: { open_platform: [{ error: 'Fenêtre de la plateforme indisponible.' }] } },
    async ({ page }) => {
      await until(page, () => document.body.dataset.view === 'home');
      assert.equal(await message(page), 'Fenêtre de la plateforme indisponible.');
    });
  });
});
