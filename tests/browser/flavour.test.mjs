// What the page takes from module_info (renaming, tiles, personal account) and the local block.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  useBrowser, model, profile, diag, calls, release, view, text, until, message, MODULE_INFO,
} from './harness.mjs';

const A = 'https://bureautique.exemple-institution.fr/';
const OPEN = 'https://comptes.qora-public.example';
const home = (overrides = {}) => model({ active: A, auto_open: false,
  servers: [profile(A, 'Ministère — production')], ...overrides });

// Text of the page outside the regions filled from replies and settings.
const pageText = (page) => page.evaluate(() => {
  const skip = '[data-active-label],[data-active-host],[data-splash-host],[data-server-list],' +
    '[data-status-detail],[data-first-diag],[data-signup-diag],[data-diag]';
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  let all = '';
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (!n.parentElement.closest(skip)) all += n.nodeValue + '\n';
  }
  return all;
});
const tiles = (page) => page.$$eval('[data-pages] > *', (list) =>
  list.map((t) => [t.querySelector('.tile__mark').textContent, t.querySelector('.tile__label').textContent]));

describe('flavour data', () => {
  const t = useBrowser({ before, after });

  it('renames the page after the flavour and adds five tiles', async () => {
    await t.open({ state: home() }, async ({ page }) => {
      await until(page, () => document.title === 'QORA Vantrel');
      const all = await pageText(page);
      assert.ok(!all.includes('QORA Dalvor'), all);
      assert.ok(all.includes('Ouvrir automatiquement QORA Vantrel au démarrage'));
      assert.ok(all.includes('QORA Vantrel est l’application dédiée de la plateforme QORA'));
      assert.deepEqual(await tiles(page), MODULE_INFO.pages.slice(1).map(([, l]) => ['›', l]));
      await page.getByRole('button', { name: 'Collecte : mes envois' }).click();
      assert.deepEqual((await calls(page, 'open_platform')).map((c) => c.args),
        [{ target: 'outbox' }]);
      // Later messages speak of the flavour too.
      await page.locator('.switch').click();
      await until(page, () => document.querySelector('[data-result]').textContent !== '');
      assert.equal(await message(page), 'QORA Vantrel s’ouvrira automatiquement au prochain démarrage.');
      assert.equal((await calls(page, 'module_info')).length, 2);
    });
  });

  it('leaves a server label alone when renaming', async () => {
    await t.open({ state: home({ servers: [profile(A, 'QORA Dalvor — siège')] }),
      scripted: { module_info: [{ hold: true }, { hold: true }] } }, async ({ page }) => {
      await until(page, () => document.querySelector('[data-active-label]').textContent !== '—');
      await release(page, 'module_info', { value: MODULE_INFO });
      await until(page, () => document.title === 'QORA Vantrel');
      assert.equal(await text(page, '[data-active-label]'), 'QORA Dalvor — siège');
    });
  });

  for (const [name, info] of [
    ['refused', null],
    ['the page’s own name', { ...MODULE_INFO, name: 'QORA Dalvor', pages: [['home', 'Accueil et modèles']] }],
    ['no name', { start: '/dalvor/app/', pages: [], open_server: null }],
  ]) {
    it(`keeps the page as it is when module_info gives ${name}`, async () => {
      await t.open({ state: home(), moduleInfo: info }, async ({ page }) => {
        await until(page, () => window.__stub.calls.filter((c) => c.cmd === 'module_info').length === 2);
        await page.clock.runFor(100);
        assert.equal(await page.title(), 'QORA Dalvor');
        assert.equal(await text(page, '.identity__name'), 'QORA Dalvor');
        assert.deepEqual(await tiles(page), []);
        assert.equal(await page.isVisible('[data-signup]'), false);
      });
    });
  }

  // The lead's last sentence sends the user to the personal-account block further down: only
  // where that block is shown.
  const LEAD = 'Entreprise ou institution : saisissez l’adresse Web communiquée par votre ' +
    'administrateur ; elle est vérifiée avant d’être enregistrée sur ce PC.';
  const SOLO = 'Seul : utilisez le compte personnel plus bas.';
  for (const [why, info, offered] of [
    ['no public server', MODULE_INFO, false],
    ['module_info refused', null, false],
    ['a public server', { ...MODULE_INFO, open_server: OPEN }, true],
  ]) {
    it(`the first-use lead points to the personal account only when it is offered (${why})`,
      async () => {
        await t.open({ state: model(), moduleInfo: info }, async ({ page }) => {
          await until(page, () => window.__stub.calls.filter((c) => c.cmd === 'module_info').length === 2);
          await page.clock.runFor(100);
          assert.equal(await view(page), 'first');
          assert.equal(await page.isVisible('[data-signup]'), offered);
          const lead = await page.$eval('[data-panel="first"] .lead', (p) => p.innerText.trim());
          assert.equal(lead, offered ? `${LEAD} ${SOLO}` : LEAD);
        });
      });
  }

  it('"Créer mon compte" saves the public server, opens the sign-up and shows home', async () => {
    await t.open({ state: model(), moduleInfo: { ...MODULE_INFO, open_server: OPEN } },
      async ({ page }) => {
        await until(page, () => !document.querySelector('[data-signup]').hidden);
        assert.equal(await view(page), 'first');
        await page.click('[data-signup-go]');
        await until(page, () => document.querySelector('[data-result]').textContent !== '');
        assert.equal(await message(page),
          'Inscription ouverte : adresse, code reçu par e-mail, puis mot de passe.');
        assert.deepEqual((await calls(page, 'save_server')).map((c) => c.args),
          [{ address: OPEN, label: 'QORA Vantrel — compte personnel' }]);
        assert.equal((await calls(page, 'open_signup')).length, 1);
        assert.equal((await calls(page, 'open_platform')).length, 0);
        assert.equal(await view(page), 'home');
        assert.deepEqual(await page.$$eval('[data-signup-diag] li', (l) => l.map((x) => x.dataset.state)),
          ['ok', 'ok', 'ok']);
      });
  });

  it('"J’ai déjà un compte" saves the public server and opens the platform', async () => {
    await t.open({ state: model(), moduleInfo: { ...MODULE_INFO, open_server: OPEN } },
      async ({ page }) => {
        await until(page, () => !document.querySelector('[data-signup]').hidden);
        await page.click('[data-signup-login]');
        await until(page, () => document.querySelector('[data-result]').textContent !== '');
        assert.equal(await message(page),
          'Connectez-vous avec votre adresse e-mail et votre mot de passe.');
        assert.deepEqual((await calls(page, 'open_platform')).map((c) => c.args), [{ target: 'home' }]);
        assert.equal((await calls(page, 'open_signup')).length, 0);
        assert.equal(await view(page), 'home');
      });
  });

  for (const button of ['[data-signup-go]', '[data-signup-login]']) {
    it(`a public server that does not answer stops ${button}`, async () => {
      await t.open({ state: model(), moduleInfo: { ...MODULE_INFO, open_server: OPEN },
        scripted: { save_server: [{ hold: true }] } }, async ({ page }) => {
        await until(page, () => !document.querySelector('[data-signup]').hidden);
        await page.click(button);
        assert.deepEqual(await page.$$eval('[data-signup] button', (b) => b.map((x) => x.disabled)),
          [true, true]);
        await release(page, 'save_server', { value: { diagnostic: diag('timeout', OPEN), state: model() } });
        await until(page, () => document.querySelector('[data-result]').textContent !== '');
        assert.equal(await message(page),
          'Le serveur des comptes personnels ne répond pas. Réessayez plus tard ou continuez sans compte.');
        assert.deepEqual(await page.$$eval('[data-signup] button', (b) => b.map((x) => x.disabled)),
          [false, false]);
        assert.equal((await calls(page, 'open_signup')).length + (await calls(page, 'open_platform')).length, 0);
        assert.equal(await view(page), 'first');
      });
    });
  }

  it('shows an error of open_signup in the message line', async () => {
    await t.open({ state: model(), moduleInfo: { ...MODULE_INFO, open_server: OPEN },
      scripted: { open_signup: [{ error: 'Inscription non proposée par cette application.' }] } },
    async ({ page }) => {
      await until(page, () => !document.querySelector('[data-signup]').hidden);
      await page.click('[data-signup-go]');
      await until(page, () => document.querySelector('[data-result]').textContent !== '');
      assert.equal(await message(page), 'Inscription non proposée par cette application.');
    });
  });

  for (const [name, options, shown] of [
    ['offline pages present', { state: model({ local_available: true }) }, true],
    ['offline pages absent', { state: model({ local_available: false }) }, false],
    ['its state refused', { state: model({ local_available: true }),
      scripted: { desktop_state: [{}, { error: 'Réglages indisponibles.' }] } }, false],
  ]) {
    it(`local block with ${name}`, async () => {
      await t.open(options, async ({ page }) => {
        await until(page, () => window.__stub.calls.filter((c) => c.cmd === 'desktop_state').length === 2);
        await page.clock.runFor(10);
        assert.equal(await page.isVisible('[data-local]'), shown);
      });
    });
  }

  it('"Continuer sans compte" opens the local mode and shows its error', async () => {
    await t.open({ state: model({ local_available: true }),
      scripted: { open_local: [{}, { error: 'Mode hors compte indisponible.' }] } },
    async ({ page }) => {
      await until(page, () => !document.querySelector('[data-local]').hidden);
      await page.click('[data-open-local]');
      assert.equal((await calls(page, 'open_local')).length, 1);
      assert.equal(await message(page), '');
      await page.click('[data-open-local]');
      await until(page, () => document.querySelector('[data-result]').textContent !== '');
      assert.equal(await message(page), 'Mode hors compte indisponible.');
    });
  });
});
