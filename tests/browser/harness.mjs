// Shared set-up of the browser tests: Debian's Chromium driven by playwright-core, the page
// served by server.mjs, a scripted stand-in for the native bridge and a controlled clock.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import path from 'node:path';
import { startServer } from './server.mjs';

// The test set-up installs playwright-core into the build folder (QORA_BROWSER_TEST_DIR); run by
// hand, a copy installed beside these files serves as well.
const packages = process.env.QORA_BROWSER_TEST_DIR;
const { chromium } = createRequire(packages ? path.join(packages, 'package.json') : import.meta.url)('playwright-core');

export const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

// Monday 10 March 2025, 09:00 UTC: every test starts its page clock here.
export const T0 = Date.UTC(2025, 2, 10, 9, 0, 0);
export const NOW = Math.floor(T0 / 1000);

export const MODULE_INFO = {
  name: 'QORA Vantrel',
  start: '/dalvor/app/',
  pages: [
    ['home', 'Accueil et modèles'],
    ['sheet', 'Nouveau classeur (QORA Vantrel)'],
    ['collect', 'Collecte : classeurs à remplir'],
    ['outbox', 'Collecte : mes envois'],
    ['parcels', 'Collecte : recevoir des fiches'],
    ['shared', 'Partagés avec moi'],
  ],
  open_server: null,
};

export function diag(kind, url = 'https://qora.exemple-institution.fr/') {
  const base = { url, address_ok: true, web_ok: true, backend_ok: true, latency_ms: 84,
    message: 'Connexion vérifiée en 84 ms.' };
  switch (kind) {
    case 'ok': return base;
    case 'down': return { ...base, web_ok: false, backend_ok: false, latency_ms: 0,
      message: 'Serveur injoignable. Vérifiez l’adresse et votre connexion Internet.' };
    case 'timeout': return { ...base, web_ok: false, backend_ok: false, latency_ms: 0,
      message: 'Le serveur n’a pas répondu à temps. Vérifiez votre connexion Internet.' };
    case 'degraded': return { ...base, backend_ok: false, latency_ms: 120,
      message: 'Le Web QORA répond, mais son service de données (Backend) est indisponible. Réessayez plus tard ou travaillez hors connexion.' };
    case 'notqora': return { ...base, web_ok: false, backend_ok: false, latency_ms: 35,
      message: 'Ce serveur n’est pas un Web QORA.' };
    case 'badaddress': return { ...base, address_ok: false, web_ok: false, backend_ok: false,
      latency_ms: 0, message: 'Adresse invalide.' };
    default: throw new Error(kind);
  }
}

export function profile(url, label, { lastOk = NOW - 300, latency = 84, lastOpened = 0 } = {}) {
  return { url, label, last_ok: lastOk, last_latency_ms: latency, last_opened: lastOpened };
}

export function model(overrides = {}) {
  return {
    active: '', auto_open: true, servers: [], version: '0.1.0', os: 'linux',
    platform_open: false, local_available: false, local_open: false, ...overrides,
  };
}

// Runs inside the page before its own scripts. `config.model` is the native side's state;
// `config.scripted[cmd]` is a queue of replies used before the model answers:
// { value } resolves, { error } rejects with the text, { delay } waits first (on the page's
// clock), { hold: true } waits until the test calls __stub.release(cmd, reply).
function installBridgeStub(config) {
  const clone = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));
  const m = clone(config.model);
  const scripted = clone(config.scripted || {});
  const calls = [];
  const held = [];

  const desktopState = () => ({
    active: m.active, auto_open: m.auto_open, servers: clone(m.servers), version: m.version,
    os: m.os, platform_open: m.platform_open, local_available: m.local_available,
    local_open: m.local_open,
  });
  const normalise = (address) => {
    const text = String(address).trim();
    if (!text) throw 'Saisissez l’adresse du serveur.';
    const u = new URL(/^[a-z]+:\/\//i.test(text) ? text : 'https://' + text);
    if (u.protocol !== 'https:') throw 'L’adresse doit commencer par https://.';
    return 'https://' + u.host + '/';
  };
  const okDiag = (url) => ({ url, address_ok: true, web_ok: true, backend_ok: true,
    latency_ms: 84, message: 'Connexion vérifiée en 84 ms.' });

  const commands = {
    desktop_state: () => desktopState(),
    check_active: () => {
      if (!m.active) throw 'Aucun serveur n’est encore configuré.';
      return okDiag(m.active);
    },
    probe_server: (a) => okDiag(normalise(a.address)),
    save_server: (a) => {
      const url = normalise(a.address);
      const label = String(a.label || '').trim().slice(0, 60) || new URL(url).host;
      const old = m.servers.find((s) => s.url === url);
      m.servers = m.servers.filter((s) => s.url !== url);
      m.servers.unshift({ url, label, last_ok: Math.floor(Date.now() / 1000),
        last_latency_ms: 84, last_opened: old ? old.last_opened : 0 });
      m.active = url;
      return { diagnostic: okDiag(url), state: desktopState() };
    },
    select_server: (a) => {
      if (!m.servers.some((s) => s.url === a.url)) throw 'Serveur inconnu sur ce poste.';
      m.active = a.url;
      return desktopState();
    },
    remove_server: (a) => {
      m.servers = m.servers.filter((s) => s.url !== a.url);
      if (m.active === a.url) m.active = m.servers.length ? m.servers[0].url : '';
      return desktopState();
    },
    set_auto_open: (a) => {
      m.auto_open = a.enabled;
      return desktopState();
    },
    open_platform: () => {
      m.platform_open = true;
      return null;
    },
    module_info: () => {
      if (!config.moduleInfo) throw 'Commande indisponible.';
      return clone(config.moduleInfo);
    },
    open_signup: () => null,
    open_local: () => null,
  };

  const settle = (reply, resolve, reject, run) => {
    if (!reply) {
      try { resolve(clone(run())); } catch (e) { reject(e); }
    } else if ('error' in reply) {
      reject(reply.error);
    } else if ('value' in reply) {
      resolve(clone(reply.value));
    } else {
      try { resolve(clone(run())); } catch (e) { reject(e); }
    }
  };

  window.__stub = {
    calls,
    model: m,
    release(cmd, reply) {
      const i = held.findIndex((h) => h.cmd === cmd);
      if (i < 0) throw new Error('nothing held for ' + cmd);
      const [h] = held.splice(i, 1);
      settle(reply, h.resolve, h.reject, h.run);
    },
    heldCount: () => held.length,
    script(cmd, replies) {
      scripted[cmd] = (scripted[cmd] || []).concat(clone(replies));
    },
  };

  if (config.noBridge) return;
  window.__QORA__ = {
    invoke(cmd, args) {
      calls.push({ cmd, args: clone(args), at: Date.now() });
      const run = () => {
        if (!Object.hasOwn(commands, cmd)) throw 'Commande inconnue : ' + cmd;
        return commands[cmd](args || {});
      };
      const queue = scripted[cmd];
      const reply = queue && queue.length ? queue.shift() : null;
      return new Promise((resolve, reject) => {
        if (reply && reply.hold) {
          held.push({ cmd, resolve, reject, run });
        } else if (reply && reply.delay) {
          setTimeout(() => settle(reply, resolve, reject, run), reply.delay);
        } else {
          settle(reply, resolve, reject, run);
        }
      });
    },
  };
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

// Opens the launcher in a fresh context (so a fresh sessionStorage) and waits until the start
// sequence has left the "loading" view.
export async function openLauncher(browser, origin, options = {}) {
  const {
    state = model(), scripted = {}, moduleInfo = MODULE_INFO, noBridge = false,
    viewport = { width: 980, height: 680 }, colorScheme = 'light', reducedMotion = 'no-preference',
    offline = false, waitForStart = true, initScripts = [],
  } = options;
  const context = await browser.newContext({ viewport, colorScheme, reducedMotion, locale: 'fr-FR',
    timezoneId: 'Europe/Paris' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (msg) => { if (msg.type() === 'error') errors.push(msg.text()); });
  await page.clock.install({ time: T0 });
  await page.clock.pauseAt(T0 + 1000);
  // The browser's online flag, as the page reads it; the events come from context.setOffline.
  if (offline) {
    await page.addInitScript(() => {
      Object.defineProperty(Navigator.prototype, 'onLine', { configurable: true, get: () => false });
    });
  }
  await page.addInitScript(installBridgeStub, { model: state, scripted, moduleInfo, noBridge });
  for (const initScript of initScripts) await page.addInitScript(initScript);
  await page.goto(origin + '/index.html');
  if (waitForStart) {
    await page.waitForFunction(() => document.body.dataset.view !== 'loading');
  }
  return { page, context, errors };
}

export const calls = (page, cmd) =>
  page.evaluate((c) => window.__stub.calls.filter((x) => !c || x.cmd === c), cmd);

export const release = (page, cmd, reply) =>
  page.evaluate(([c, r]) => window.__stub.release(c, r), [cmd, reply]);

export const script = (page, cmd, replies) =>
  page.evaluate(([c, r]) => window.__stub.script(c, r), [cmd, replies]);

export const view = (page) => page.evaluate(() => document.body.dataset.view);

export const text = (page, selector) =>
  page.locator(selector).first().evaluate((e) => e.textContent);

// Waits, in real time, until a condition holds in the page (replies of the stub settle on
// microtasks, but a page handler may take a few turns to draw them).
export const until = (page, fn, arg) =>
  page.waitForFunction(fn, arg, { polling: 20, timeout: 5000 });

export const status = (page) => page.evaluate(() => {
  const box = document.querySelector('[data-status]');
  return {
    status: box.dataset.status,
    title: box.querySelector('[data-status-title]').textContent,
    detail: box.querySelector('[data-status-detail]').textContent,
  };
});

export const message = (page) => text(page, '[data-result]');

// One browser and one server per test file; every launcher gets its own context, and a test
// fails when its page raised an error or logged one to the console.
export function useBrowser({ before, after }, serverOptions) {
  const shared = {};
  before(async () => {
    shared.server = await startServer(serverOptions);
    shared.browser = await launchBrowser();
  });
  after(async () => {
    await shared.browser?.close();
    await shared.server?.close();
  });
  shared.open = async (options, fn) => {
    const launcher = await openLauncher(shared.browser, shared.server.origin, options);
    try {
      await fn(launcher);
      assert.deepEqual(launcher.errors, [], 'errors reported by the page');
    } finally {
      await launcher.context.close();
    }
  };
  return shared;
}
