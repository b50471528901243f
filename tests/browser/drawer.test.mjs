// The server drawer, its list and its forms, and the first-use form.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  useBrowser, model, profile, diag, calls, release, view, text, until, message, NOW,
} from './harness.mjs';

const A = 'https://bureautique.exemple-institution.fr/';
const B = 'https://recette.exemple-institution.fr/';
const C = 'https://qora.exemple-region.fr:8443/';
const plain = { moduleInfo: null };
const three = (overrides = {}) => model({
  active: A, auto_open: false,
  servers: [profile(A, 'Ministère — production'), profile(B, 'Recette', { latency: 212 }),
    profile(C, '', { latency: 0 })],
  ...overrides,
});

const isOpen = (page) => page.evaluate(() =>
  document.querySelector('[data-settings-toggle]').getAttribute('aria-expanded') === 'true' &&
  document.getElementById('server-settings').classList.contains('is-open'));
const backdropShown = (page) => page.evaluate(() => !document.querySelector('[data-backdrop]').hidden);
const focusedHook = (page) => page.evaluate(() => {
  const e = document.activeElement;
  return e ? Array.from(e.attributes).map((a) => a.name).find((n) => n.startsWith('data-')) : null;
});
const rows = (page) => page.$$eval('[data-server-list] > li', (items) => items.map((li) => ({
  text: Array.from(li.querySelectorAll('p')).map((p) => p.textContent),
  avatar: li.querySelector('.avatar')?.textContent,
  active: li.getAttribute('aria-current') === 'true',
  buttons: Array.from(li.querySelectorAll('button')).map((b) =>
    [b.textContent, b.title, b.getAttribute('aria-label')]),
})));
const steps = (page, hook) => page.$$eval(`[${hook}] li`, (items) =>
  items.map((li) => [li.dataset.state ?? null, li.querySelector('.diag__mark').textContent]));
const summary = (page, hook) => page.evaluate((h) =>
  document.querySelector(`[${h}] .diag__summary`)?.textContent ?? null, hook);

async function openDrawer(page) {
  await page.click('[data-settings-toggle]');
  await page.clock.runFor(150);
}

describe('server drawer', () => {
  const t = useBrowser({ before, after });

  it('opens, focuses the address after 120 ms and closes in every way', async () => {
    await t.open({ ...plain, state: three() }, async ({ page }) => {
      for (const close of ['[data-drawer-close]', 'Escape', '[data-backdrop]', 'toggle']) {
        await page.click('[data-settings-toggle]');
        assert.equal(await backdropShown(page), true);
        await page.clock.runFor(119);
        assert.notEqual(await focusedHook(page), 'data-server');
        await page.clock.runFor(1);
        assert.equal(await focusedHook(page), 'data-server');
        assert.equal(await isOpen(page), true);
        if (close === 'Escape') await page.keyboard.press('Escape');
        else if (close === 'toggle') await page.evaluate(() => document.querySelector('[data-settings-toggle]').click());
        else await page.click(close, { position: { x: 5, y: 5 } });
        assert.equal(await isOpen(page), false, close);
        await page.clock.runFor(219);
        assert.equal(await backdropShown(page), true);
        await page.clock.runFor(1);
        assert.equal(await backdropShown(page), false);
      }
    });
  });

  it('keeps keyboard focus inside the drawer while it is open', async () => {
    await t.open({ ...plain, state: three() }, async ({ page }) => {
      await openDrawer(page);
      for (let i = 0; i < 14; i += 1) {
        await page.keyboard.press('Tab');
        const inside = await page.evaluate(() =>
          document.getElementById('server-settings').contains(document.activeElement) ||
          document.activeElement === document.body);
        assert.ok(inside, `tab ${i}`);
      }
      await page.keyboard.press('Escape');
      assert.equal(await focusedHook(page), 'data-settings-toggle');
    });
  });

  it('lists the servers in order, the active one first marked', async () => {
    await t.open({ ...plain, state: three() }, async ({ page }) => {
      await openDrawer(page);
      assert.deepEqual(await rows(page), [
        { text: ['Ministère — production', A, 'Actif · vérifié il y a 5 min'], avatar: 'MP',
          active: true,
          buttons: [['✎', 'Modifier', 'Modifier Ministère — production'],
            ['🗑', 'Retirer', 'Retirer Ministère — production']] },
        { text: ['Recette', B, 'Vérifié il y a 5 min · 212 ms'], avatar: 'R', active: false,
          buttons: [['Utiliser', '', null], ['✎', 'Modifier', 'Modifier Recette'],
            ['🗑', 'Retirer', 'Retirer Recette']] },
        { text: ['qora.exemple-region.fr:8443', C, 'Vérifié il y a 5 min'], avatar: 'QE',
          active: false,
          buttons: [['Utiliser', '', null], ['✎', 'Modifier', 'Modifier qora.exemple-region.fr:8443'],
            ['🗑', 'Retirer', 'Retirer qora.exemple-region.fr:8443']] },
      ]);
    });
  });

  it('tells times and initials the way the rows show them', async () => {
    // The page's clock reads NOW + 1 s (and a few milliseconds) when the rows are drawn.
    const ago = (seconds) => NOW + 1 - seconds;
    const cases = [
      // [last_ok, expected line, label, expected initials]
      [ago(10), 'Vérifié à l’instant', 'Ministère — production', 'MP'],
      [ago(-600), 'Vérifié à l’instant', 'a', 'A'],
      [ago(59), 'Vérifié à l’instant', 'x-y z', 'XY'],
      [ago(60), 'Vérifié il y a 1 min', 'Région Nord/Est', 'RN'],
      [ago(89), 'Vérifié il y a 1 min', 'été 2025 !', 'É2'],
      [ago(90), 'Vérifié il y a 2 min', '🙂', 'U'],
      [ago(3599), 'Vérifié il y a 60 min', '  ·  ', 'U'],
      [ago(3600), 'Vérifié il y a 1 h', 'Ville de Paris', 'VD'],
      [ago(86399), 'Vérifié il y a 24 h', 'trois  espaces', 'TE'],
      [ago(86400 * 28), 'Vérifié 10 févr. 2025', 'l’État', 'LÉ'],
      [0, 'Jamais vérifié', 'Siège', 'S'],
    ];
    const servers = [profile(A, 'Actif')].concat(cases.map(([lastOk, , label], i) =>
      profile(`https://s${i}.exemple-institution.fr/`, label, { lastOk, latency: 0 })));
    await t.open({ ...plain, state: model({ active: A, auto_open: false, servers }) },
      async ({ page }) => {
        await openDrawer(page);
        const got = (await rows(page)).slice(1).map((r) => [r.text[2], r.avatar]);
        assert.deepEqual(got, cases.map(([, meta, , initials]) => [meta, initials]));
      });
  });

  it('"Utiliser" selects the server and shows it on the home view', async () => {
    await t.open({ ...plain, state: three() }, async ({ page }) => {
      await openDrawer(page);
      const before = (await calls(page, 'check_active')).length;
      await page.locator('[data-server-list] li', { hasText: 'Recette' })
        .getByRole('button', { name: 'Utiliser' }).click();
      await until(page, () => document.querySelector('[data-active-label]').textContent === 'Recette');
      assert.deepEqual((await calls(page, 'select_server')).map((c) => c.args), [{ url: B }]);
      assert.equal((await calls(page, 'check_active')).length, before + 1);
      assert.equal((await rows(page))[1].active, true);
      assert.equal(await view(page), 'home');
    });
  });

  it('"Utiliser" while the platform is open changes nothing', async () => {
    await t.open({ ...plain, state: three({ platform_open: true }) }, async ({ page }) => {
      await openDrawer(page);
      await page.locator('[data-server-list] li', { hasText: 'Recette' })
        .getByRole('button', { name: 'Utiliser' }).click();
      assert.equal(await message(page),
        'Fermez d’abord la fenêtre de la plateforme pour changer de serveur.');
      assert.equal((await calls(page, 'select_server')).length, 0);
      assert.equal((await rows(page))[0].active, true);
    });
  });

  it('shows a refused selection in the message line', async () => {
    await t.open({ ...plain, state: three(),
      scripted: { select_server: [{ error: 'Serveur inconnu sur ce poste.' }] } },
    async ({ page }) => {
      await openDrawer(page);
      await page.getByRole('button', { name: 'Utiliser' }).first().click();
      await until(page, () => document.querySelector('[data-result]').textContent !== '');
      assert.equal(await message(page), 'Serveur inconnu sur ce poste.');
      assert.equal(await text(page, '[data-active-label]'), 'Ministère — production');
    });
  });

  it('"✎" copies the row into the form', async () => {
    await t.open({ ...plain, state: three() }, async ({ page }) => {
      await openDrawer(page);
      await page.getByRole('button', { name: 'Modifier Recette' }).click();
      assert.equal(await page.inputValue('[data-server]'), B);
      assert.equal(await page.inputValue('[data-server-label]'), 'Recette');
      assert.equal(await focusedHook(page), 'data-server');
    });
  });

  it('"🗑" arms for three seconds, then returns as it was', async () => {
    await t.open({ ...plain, state: three() }, async ({ page }) => {
      await openDrawer(page);
      const bin = page.getByRole('button', { name: 'Retirer Recette' });
      await bin.click();
      assert.deepEqual([await bin.textContent(), await bin.getAttribute('title')],
        ['?', 'Cliquer de nouveau pour confirmer']);
      await page.clock.runFor(2999);
      assert.equal(await bin.textContent(), '?');
      await page.clock.runFor(1);
      assert.deepEqual([await bin.textContent(), await bin.getAttribute('title')],
        ['🗑', 'Retirer']);
      assert.equal((await calls(page, 'remove_server')).length, 0);
      assert.equal((await rows(page)).length, 3);
      // Armed again, a click in time removes the server.
      await bin.click();
      await page.clock.runFor(2900);
      await bin.click();
      await until(page, () => document.querySelectorAll('[data-server-list] > li').length === 2);
      assert.deepEqual((await calls(page, 'remove_server')).map((c) => c.args), [{ url: B }]);
      assert.equal(await view(page), 'home');
    });
  });

  it('removing the last server shows the first-use view', async () => {
    await t.open({ ...plain, state: model({ active: A, auto_open: false,
      servers: [profile(A, 'Seul')] }),
    scripted: { check_active: [{ value: diag('down', A) }] } }, async ({ page }) => {
      await until(page, () => document.querySelector('[data-status]').dataset.status === 'down');
      await openDrawer(page);
      const bin = page.getByRole('button', { name: 'Retirer Seul' });
      await bin.click();
      await bin.click();
      await until(page, () => document.body.dataset.view === 'first');
      assert.equal(await text(page, '[data-server-list]'), 'Aucun serveur enregistré.');
      // No re-check of a server that is gone.
      await page.clock.runFor(60000);
      assert.equal((await calls(page, 'check_active')).length, 1);
    });
  });

  it('shows a refused removal in the message line and keeps the row', async () => {
    await t.open({ ...plain, state: three(),
      scripted: { remove_server: [{ error: 'Réglages indisponibles.' }] } }, async ({ page }) => {
      await openDrawer(page);
      const bin = page.getByRole('button', { name: 'Retirer Recette' });
      await bin.click();
      await bin.click();
      await until(page, () => document.querySelector('[data-result]').textContent !== '');
      assert.equal(await message(page), 'Réglages indisponibles.');
      assert.equal((await rows(page)).length, 3);
    });
  });

  it('saves from the drawer: fields as typed, then home and the list redrawn', async () => {
    await t.open({ ...plain, state: three(), scripted: { save_server: [{ hold: true }] } },
      async ({ page }) => {
        await openDrawer(page);
        await page.fill('[data-server]', 'https://nouveau.exemple-institution.fr');
        await page.fill('[data-server-label]', '  Nouveau  ');
        await page.click('[data-test]');
        assert.deepEqual(await page.$$eval('[data-test], [data-probe]', (b) => b.map((x) => x.disabled)),
          [true, true]);
        assert.deepEqual(await steps(page, 'data-diag'), [[null, '…'], [null, '…'], [null, '…']]);
        await release(page, 'save_server', {});
        await until(page, () => document.querySelector('[data-result]').textContent !== '');
        assert.equal(await message(page), 'Serveur vérifié et enregistré sur ce PC.');
        assert.deepEqual((await calls(page, 'save_server')).map((c) => c.args),
          [{ address: 'https://nouveau.exemple-institution.fr', label: '  Nouveau  ' }]);
        assert.deepEqual(await page.$$eval('[data-test], [data-probe]', (b) => b.map((x) => x.disabled)),
          [false, false]);
        assert.equal(await page.inputValue('[data-server]'), '');
        assert.equal(await page.inputValue('[data-server-label]'), '');
        assert.deepEqual(await steps(page, 'data-diag'), [['ok', '✓'], ['ok', '✓'], ['ok', '✓']]);
        assert.equal(await summary(page, 'data-diag'), 'Connexion vérifiée en 84 ms.');
        const list = await rows(page);
        assert.equal(list.length, 4);
        assert.deepEqual(list[0].text.slice(0, 2), ['Nouveau', 'https://nouveau.exemple-institution.fr/']);
        assert.equal(list[0].active, true);
        assert.equal(await isOpen(page), true);
        assert.equal(await view(page), 'home');
        assert.equal(await text(page, '[data-active-label]'), 'Nouveau');
      });
  });

  const drawn = [
    ['a full success', { value: { diagnostic: diag('ok'), state: null } },
      [['ok', '✓'], ['ok', '✓'], ['ok', '✓']], diag('ok').message],
    ['a data service down', { value: { diagnostic: diag('degraded'), state: null } },
      [['ok', '✓'], ['ok', '✓'], ['bad', '✕']], diag('degraded').message],
    ['an unreachable server', { value: { diagnostic: diag('down'), state: null } },
      [['ok', '✓'], ['bad', '✕'], ['skip', '…']], diag('down').message],
    ['an unusable address', { value: { diagnostic: diag('badaddress'), state: null } },
      [['bad', '✕'], ['skip', '…'], ['skip', '…']], 'Adresse invalide.'],
    ['a refused command', { error: 'L’adresse doit commencer par https://.' },
      [['bad', '✕'], ['skip', '…'], ['skip', '…']], 'L’adresse doit commencer par https://.'],
  ];
  for (const [name, reply, expected, text2] of drawn.slice(1)) {
    it(`a drawer save that ends in ${name} keeps the fields and the state`, async () => {
      await t.open({ ...plain, state: three(), scripted: { save_server: [reply] } },
        async ({ page }) => {
          await openDrawer(page);
          await page.fill('[data-server]', 'https://autre.exemple-institution.fr');
          await page.click('[data-test]');
          await until(page, () => document.querySelector('[data-diag] .diag__summary'));
          assert.deepEqual(await steps(page, 'data-diag'), expected);
          assert.equal(await summary(page, 'data-diag'), text2);
          assert.equal(await page.inputValue('[data-server]'), 'https://autre.exemple-institution.fr');
          assert.equal(await message(page), '');
          assert.equal((await rows(page)).length, 3);
          assert.equal(await text(page, '[data-active-label]'), 'Ministère — production');
        });
    });
  }

  it('"Tester" probes the typed address, draws the answer and saves nothing', async () => {
    for (const [name, reply, expected, text2] of drawn) {
      const probeReply = 'error' in reply ? reply : { value: reply.value.diagnostic };
      await t.open({ ...plain, state: three(), scripted: { probe_server: [{ hold: true }] } },
        async ({ page }) => {
          await openDrawer(page);
          await page.fill('[data-server]', 'autre.exemple-institution.fr');
          await page.click('[data-probe]');
          assert.equal(await page.isDisabled('[data-probe]'), true, name);
          assert.deepEqual(await steps(page, 'data-diag'), [[null, '…'], [null, '…'], [null, '…']]);
          await release(page, 'probe_server', probeReply);
          await until(page, () => document.querySelector('[data-diag] .diag__summary'));
          assert.deepEqual(await steps(page, 'data-diag'), expected, name);
          assert.equal(await summary(page, 'data-diag'), text2);
          assert.equal(await page.isDisabled('[data-probe]'), false);
          assert.deepEqual((await calls(page, 'probe_server')).map((c) => c.args),
            [{ address: 'autre.exemple-institution.fr' }]);
          assert.equal((await calls(page, 'save_server')).length, 0);
        });
    }
  });

  it('the drawer form keeps the browser’s checks, the first-use form does not', async () => {
    await t.open({ ...plain, state: model() }, async ({ page }) => {
      await page.fill('[data-first-address]', 'bureautique.exemple-institution.fr');
      await page.click('[data-first-form] button[type="submit"]');
      await until(page, () => window.__stub.calls.some((c) => c.cmd === 'save_server'));
      await page.evaluate(() => window.showServerSettings());
      await page.clock.runFor(150);
      await page.fill('[data-server]', 'pas une adresse');
      await page.click('[data-test]');
      assert.equal((await calls(page, 'save_server')).length, 1);
    });
  });

  it('the first-use form saves, opens the platform and shows home', async () => {
    await t.open({ ...plain, state: model() }, async ({ page }) => {
      assert.equal(await view(page), 'first');
      await page.fill('[data-first-address]', 'bureautique.exemple-institution.fr');
      await page.fill('[data-first-label]', 'Ministère — production');
      await page.press('[data-first-label]', 'Enter');
      await until(page, () => document.body.dataset.view === 'home');
      assert.deepEqual((await calls(page, 'save_server')).map((c) => c.args),
        [{ address: 'bureautique.exemple-institution.fr', label: 'Ministère — production' }]);
      assert.deepEqual((await calls(page, 'open_platform')).map((c) => c.args), [{ target: 'home' }]);
      assert.equal(await message(page),
        'QORA Dalvor ouvert automatiquement. Cette fenêtre reste disponible pour changer de serveur.');
      assert.equal(await text(page, '[data-active-label]'), 'Ministère — production');
    });
  });

  it('the first-use form shows the intermediate message while the platform opens', async () => {
    await t.open({ ...plain, state: model(), scripted: { open_platform: [{ hold: true }] } },
      async ({ page }) => {
        await page.fill('[data-first-address]', 'bureautique.exemple-institution.fr');
        await page.click('[data-first-form] button[type="submit"]');
        await until(page, () => window.__stub.heldCount() === 1);
        assert.equal(await message(page),
          'Serveur vérifié et enregistré. Ouverture de QORA Dalvor…');
        await release(page, 'open_platform', { error: 'Fenêtre indisponible.' });
        await until(page, () => document.body.dataset.view === 'home');
        assert.equal(await message(page), 'Fenêtre indisponible.');
      });
  });

  it('a failed first-use test stays on the first-use view', async () => {
    await t.open({ ...plain, state: model(),
      scripted: { save_server: [{ value: { diagnostic: diag('notqora'), state: model() } }] } },
    async ({ page }) => {
      await page.fill('[data-first-address]', 'www.exemple.fr');
      await page.click('[data-first-form] button[type="submit"]');
      await until(page, () => document.querySelector('[data-first-diag] .diag__summary'));
      assert.deepEqual(await steps(page, 'data-first-diag'),
        [['ok', '✓'], ['bad', '✕'], ['skip', '…']]);
      assert.equal(await summary(page, 'data-first-diag'), 'Ce serveur n’est pas un Web QORA.');
      assert.equal(await view(page), 'first');
      assert.equal((await calls(page, 'open_platform')).length, 0);
    });
  });

  it('the native side opens the drawer and refreshes the page only once a state is known',
    async () => {
      await t.open({ ...plain, state: three(), waitForStart: false,
        scripted: { desktop_state: [{ hold: true }] } }, async ({ page }) => {
        await until(page, () => window.__stub && window.__stub.heldCount() > 0);
        await page.evaluate(() => { window.showServerSettings(); window.refreshDesktopState(); });
        await page.clock.runFor(200);
        assert.equal(await isOpen(page), false);
        assert.equal((await calls(page, 'desktop_state')).length, 2);
        await release(page, 'desktop_state', {});
        await until(page, () => document.body.dataset.view === 'home');
        await page.evaluate(() => window.showServerSettings());
        await page.clock.runFor(200);
        assert.equal(await isOpen(page), true);
      });
    });

  it('refreshDesktopState follows the native state and shows its errors', async () => {
    await t.open({ ...plain, state: three({ platform_open: true }) }, async ({ page }) => {
      await until(page, () => document.querySelector('[data-status]').dataset.status === 'ok');
      // The platform window closed and every server was removed meanwhile.
      await page.evaluate(() => {
        window.__stub.model.platform_open = false;
        window.__stub.model.servers = [];
        window.__stub.model.active = '';
        window.refreshDesktopState();
      });
      await until(page, () => document.body.dataset.view === 'first');
      await page.evaluate(() => {
        window.__stub.script('desktop_state', [{ error: 'Réglages indisponibles.' }]);
        window.refreshDesktopState();
      });
      await until(page, () => document.querySelector('[data-result]').textContent !== '');
      assert.equal(await message(page), 'Réglages indisponibles.');
    });
  });
});
