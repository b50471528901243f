// The home view: status box, automatic re-checks, opening the platform and the switch.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  useBrowser, model, profile, diag, calls, release, script, view, text, until, status, message,
  NOW,
} from './harness.mjs';

const A = 'https://bureautique.exemple-institution.fr/';
const B = 'https://recette.exemple-institution.fr/';
const plain = { moduleInfo: null };
const home = (overrides = {}, opened = 0) => model({
  active: A, auto_open: false,
  servers: [profile(A, 'Ministère — production', { lastOpened: opened }), profile(B, 'Recette')],
  ...overrides,
});
const checkAt = (page) => calls(page, 'check_active').then((list) => list.map((c) => c.at));
const statusIs = (page, s) =>
  until(page, (v) => document.querySelector('[data-status]').dataset.status === v, s);

describe('home view', () => {
  const t = useBrowser({ before, after });

  const cases = [
    { name: 'ok', reply: { value: diag('ok', A) }, status: 'ok', title: 'Serveur disponible',
      detail: diag('ok').message, recheck: false, hint: false, retry: false },
    { name: 'degraded', reply: { value: diag('degraded', A) }, status: 'degraded',
      title: 'Service de données indisponible', detail: diag('degraded').message, recheck: true,
      hint: true, retry: true },
    { name: 'down', reply: { value: diag('down', A) }, status: 'down',
      title: 'Serveur injoignable', detail: diag('down').message, recheck: true, hint: true,
      retry: true },
    { name: 'down while offline', offline: true, reply: { value: diag('down', A) },
      status: 'down', title: 'Ce PC est hors connexion', detail: diag('down').message,
      recheck: true, hint: true, retry: true },
    { name: 'command failed', reply: { error: 'Adresse invalide.' }, status: 'down',
      title: 'Vérification impossible', detail: 'Adresse invalide.', recheck: true, hint: true,
      retry: false },
  ];
  for (const c of cases) {
    it(`status box after a check: ${c.name}`, async () => {
      await t.open({ ...plain, state: home(), offline: c.offline,
        scripted: { check_active: [{ hold: true }, c.reply] } }, async ({ page }) => {
        assert.deepEqual(await status(page), { status: 'checking',
          title: 'Vérification de la connexion…', detail: 'bureautique.exemple-institution.fr' });
        assert.equal(await page.isVisible('[data-recheck]'), true);
        assert.equal(await page.isVisible('[data-offline-hint]'), false);
        await release(page, 'check_active', c.reply);
        await until(page, () => document.querySelector('[data-status]').dataset.status !== 'checking');
        assert.deepEqual(await status(page), { status: c.status, title: c.title, detail: c.detail });
        assert.equal(await page.isVisible('[data-recheck]'), c.recheck);
        assert.equal(await page.isVisible('[data-offline-hint]'), c.hint);
        assert.equal(await page.isVisible('[data-retry-in]'), c.retry);
        await page.clock.runFor(15000);
        assert.equal((await calls(page, 'check_active')).length, c.retry ? 2 : 1);
      });
    });
  }

  it('re-checks after 15, 30, 60 and 60 seconds, counting down each second', async () => {
    const down = Array(5).fill({ value: diag('down', A) });
    await t.open({ ...plain, state: home(), scripted: { check_active: down } }, async ({ page }) => {
      await statusIs(page, 'down');
      assert.equal(await text(page, '[data-retry-in]'), 'dans 15 s');
      await page.clock.runFor(1000);
      assert.equal(await text(page, '[data-retry-in]'), 'dans 14 s');
      await page.clock.runFor(13999);
      assert.equal((await calls(page, 'check_active')).length, 1);
      await page.clock.runFor(1);
      await statusIs(page, 'down');
      assert.equal(await text(page, '[data-retry-in]'), 'dans 30 s');
      await page.clock.runFor(30000 + 60000 + 60000);
      const at = await checkAt(page);
      assert.deepEqual(at.slice(1).map((x, i) => x - at[i]), [15000, 30000, 60000, 60000]);
    });
  });

  it('"Réessayer" checks at once and brings the next wait back to 15 seconds', async () => {
    const down = Array(4).fill({ value: diag('down', A) });
    await t.open({ ...plain, state: home(), scripted: { check_active: down } }, async ({ page }) => {
      await statusIs(page, 'down');
      await page.clock.runFor(15000 + 30000);
      await until(page, () => document.querySelector('[data-retry-in]').textContent === 'dans 60 s');
      await page.clock.runFor(5000);
      await page.click('[data-recheck]');
      await until(page, () => document.querySelector('[data-retry-in]').textContent === 'dans 15 s');
      assert.equal((await calls(page, 'check_active')).length, 4);
      // The countdown of the earlier wait is gone: 55 s later only the new one has fired.
      await page.clock.runFor(15000);
      const at = await checkAt(page);
      assert.equal(at.length, 5);
      assert.equal(at[4] - at[3], 15000);
    });
  });

  it('the network coming back redraws the pill and checks at once', async () => {
    const down = Array(3).fill({ value: diag('down', A) });
    await t.open({ ...plain, state: home(), scripted: { check_active: down } },
      async ({ page, context }) => {
        await statusIs(page, 'down');
        await page.clock.runFor(15000);
        await until(page, () => document.querySelector('[data-retry-in]').textContent === 'dans 30 s');
        await context.setOffline(true);
        await until(page, () => document.querySelector('[data-net]').textContent === 'Hors connexion');
        assert.equal((await calls(page, 'check_active')).length, 2);
        await context.setOffline(false);
        await until(page, () => document.querySelector('[data-net]').textContent === 'Réseau disponible');
        await until(page, () => window.__stub.calls.filter((c) => c.cmd === 'check_active').length === 3);
        await statusIs(page, 'down');
        assert.equal(await text(page, '[data-retry-in]'), 'dans 15 s');
      });
  });

  it('draws the active server and the open button', async () => {
    await t.open({ ...plain, state: home({ platform_open: true }) }, async ({ page }) => {
      await statusIs(page, 'ok');
      assert.equal(await text(page, '[data-active-label]'), 'Ministère — production');
      assert.equal(await text(page, '[data-active-initials]'), 'MP');
      assert.equal(await text(page, '[data-active-host]'),
        `${A} · dernière connexion réussie : il y a 5 min`);
      assert.equal(await text(page, '[data-open] .open__label'), 'Revenir à la plateforme');
      assert.equal(await text(page, '[data-open] .open__shortcut'), 'Ctrl+O');
      assert.equal(await page.isChecked('[data-auto-open]'), false);
    });
    const alreadyTried = () => sessionStorage.setItem('qora-dalvor-desktop-auto', '1');
    await t.open({ ...plain, state: home({ auto_open: true, os: 'macOS',
      servers: [profile(A, '', { lastOk: 0 })] }), initScripts: [alreadyTried] },
    async ({ page }) => {
      await until(page, () => document.body.dataset.view === 'home');
      assert.equal(await text(page, '[data-active-label]'), 'bureautique.exemple-institution.fr');
      assert.equal(await text(page, '[data-active-initials]'), 'BE');
      assert.equal(await text(page, '[data-active-host]'),
        `${A} · dernière connexion réussie : jamais vérifié`);
      assert.equal(await text(page, '[data-open] .open__label'), 'Ouvrir la plateforme');
      assert.equal(await text(page, '[data-open] .open__shortcut'), '⌘O');
      assert.equal(await page.isChecked('[data-auto-open]'), true);
    });
  });

  it('opens the platform from the button, Ctrl+O and Cmd+O, only on the home view', async () => {
    await t.open({ ...plain, state: home() }, async ({ page }) => {
      await statusIs(page, 'ok');
      await page.evaluate(() => {
        window.__prevented = [];
        document.addEventListener('keydown', (e) => {
          if (e.key === 'o') window.__prevented.push(e.defaultPrevented);
        });
      });
      await page.click('[data-open]');
      await page.keyboard.press('Control+o');
      await page.keyboard.press('Meta+o');
      assert.deepEqual((await calls(page, 'open_platform')).map((c) => c.args),
        Array(3).fill({ target: 'home' }));
      assert.deepEqual(await page.evaluate(() => window.__prevented), [true, true]);
      assert.equal(await message(page), '');
      // The same keys do nothing on another view.
      await page.evaluate(() => document.body.setAttribute('data-view', 'first'));
      await page.keyboard.press('Control+o');
      assert.equal((await calls(page, 'open_platform')).length, 3);
    });
  });

  it('a failed opening shows its error and the home view', async () => {
    await t.open({ ...plain, state: home(),
      scripted: { open_platform: [{ error: 'Aucun serveur n’est encore configuré.' }] } },
    async ({ page }) => {
      await statusIs(page, 'ok');
      await page.click('[data-open]');
      await until(page, () => document.querySelector('[data-result]').textContent !== '');
      assert.equal(await message(page), 'Aucun serveur n’est encore configuré.');
      assert.equal(await view(page), 'home');
    });
  });

  it('"Travailler hors connexion" opens the platform when the server was opened before',
    async () => {
      await t.open({ ...plain, state: home({}, NOW - 3600),
        scripted: { check_active: [{ value: diag('down', A) }] } }, async ({ page }) => {
        await statusIs(page, 'down');
        await page.click('[data-open-offline]');
        assert.deepEqual((await calls(page, 'open_platform')).map((c) => c.args),
          [{ target: 'home' }]);
      });
    });

  it('the switch stores automatic opening and says what happens next', async () => {
    await t.open({ ...plain, state: home(),
      scripted: { set_auto_open: [{}, {}, { error: 'Réglages indisponibles.' }] } },
    async ({ page }) => {
      await statusIs(page, 'ok');
      const sw = page.locator('[data-auto-open]');
      const label = page.locator('.switch');
      await label.click();
      await until(page, () => document.querySelector('[data-result]').textContent !== '');
      assert.equal(await message(page), 'QORA Dalvor s’ouvrira automatiquement au prochain démarrage.');
      await label.click();
      await until(page, () => document.querySelector('[data-result]').textContent.startsWith('Cet'));
      assert.equal(await message(page), 'Cet écran s’affichera au prochain démarrage.');
      assert.deepEqual((await calls(page, 'set_auto_open')).map((c) => c.args),
        [{ enabled: true }, { enabled: false }]);
      // A refusal is shown and the switch goes back to the stored value.
      await label.click();
      await until(page, () => document.querySelector('[data-result]').textContent === 'Réglages indisponibles.');
      assert.equal(await sw.isChecked(), false);
    });
  });

  it('a successful check takes the new state and redraws the home panel', async () => {
    await t.open({ ...plain, state: home(), scripted: { check_active: [{ hold: true }] } },
      async ({ page }) => {
        await page.evaluate((now) => {
          window.__stub.model.servers[0].last_ok = now;
          window.__stub.model.platform_open = true;
        }, NOW + 1);
        await release(page, 'check_active', { value: diag('ok', A) });
        await statusIs(page, 'ok');
        await until(page, () => document.querySelector('[data-active-host]').textContent.endsWith('à l’instant'));
        assert.equal(await text(page, '[data-open] .open__label'), 'Revenir à la plateforme');
      });
  });

  it('overlapping failed checks leave a single re-check and a single countdown', async () => {
    await t.open({ ...plain, state: home(),
      scripted: { check_active: [{ hold: true }, { hold: true }] } }, async ({ page }) => {
      await page.click('[data-recheck]');
      await release(page, 'check_active', { value: diag('down', A) });
      await release(page, 'check_active', { value: diag('down', A) });
      await statusIs(page, 'down');
      // The later failure waits 30 s; nothing of the earlier 15 s wait is left.
      assert.equal(await text(page, '[data-retry-in]'), 'dans 30 s');
      await page.clock.runFor(16000);
      assert.equal(await text(page, '[data-retry-in]'), 'dans 14 s');
      assert.equal((await calls(page, 'check_active')).length, 2);
      await page.clock.runFor(14000);
      assert.equal((await calls(page, 'check_active')).length, 3);
    });
  });
});
