// First use: the user types the address of their institution's server on the welcome screen and
// presses "Tester et enregistrer". The application tests the server, keeps it, opens the
// platform's home page and steps the launcher aside.
import assert from 'node:assert/strict';
import fsp from 'node:fs/promises';
import { find, isLauncher, isShowing, waitFor, documentTitle } from './harness.mjs';
import { scenario, fromProbe, fromWebView } from './scenario.mjs';

scenario('first use: the typed server is tested, saved and opened', { id: 'first-use' }, async ({ server, session, step }) => {
  const app = session.launch();

  const field = await step('the welcome screen asks for the server address', () =>
    session.waitForScreen('the address field of the welcome screen', app, (snap) => {
      const launcher = snap.windows.find(isLauncher);
      const entry = launcher && find(launcher, { role: 'entry', name: 'Adresse du serveur' });
      return isShowing(entry) && find(launcher, { role: 'heading', name: 'Ajouter votre compte QORA' }) ? entry : null;
    }));
  await session.screenshot('1-welcome');
  await assert.rejects(fsp.access(session.settingsFile), 'no settings file before anything was saved');

  await step('type the address and a name, then press "Tester et enregistrer"', async () => {
    await session.click(field);
    await session.type(server.origin);
    const snap = await session.snapshot(app.pid);
    const launcher = snap.windows.find(isLauncher);
    await session.click(find(launcher, { role: 'entry', name: 'Nom affiché (facultatif)' }));
    await session.type('Serveur e2e');
    await session.screenshot('2-typed');
    await session.click(find(launcher, { role: 'push button', name: 'Tester et enregistrer' }));
  });

  const discovery = await step('the server receives the discovery request of the application', () =>
    waitFor('GET /mobile/setup/ from the application', () =>
      server.platformRequests().find((r) => r.method === 'GET' && r.path === '/mobile/setup/')));
  assert.equal(discovery.headers['user-agent'], 'QORA-Dalvor-Desktop/0.1.0');
  assert.equal(discovery.headers.accept, 'application/json');
  assert.ok(fromProbe(discovery));

  await step('the server is kept in desktop-settings.json', async () => {
    const settings = await waitFor('desktop-settings.json with the server', async () => {
      try {
        const s = await session.readSettings();
        return s.active === `${server.origin}/` ? s : null;
      } catch {
        return null;
      }
    });
    assert.equal(settings.version, 1);
    assert.equal(settings.servers.length, 1);
    assert.equal(settings.servers[0].url, `${server.origin}/`);
    assert.equal(settings.servers[0].label, 'Serveur e2e');
    assert.ok(settings.servers[0].last_ok > 0, 'the successful check is dated');
    const text = await fsp.readFile(session.settingsFile, 'utf8');
    assert.ok(text.startsWith('{\n  "version": 1,'), 'written by the application, indented by two spaces');
  });

  const page = await step('the platform opens at its home page', () =>
    waitFor('the platform home page to report from the application', () =>
      server.reports().find((r) => r.kind === 'page' && r.event === 'load')));
  assert.equal(page.url, `${server.origin}/dalvor/app/vantrel/?qora_app=dalvor`);
  const load = server.platformRequests().find((r) => r.path.startsWith('/dalvor/'));
  assert.equal(load.path, '/dalvor/app/vantrel/?qora_app=dalvor');
  assert.ok(fromWebView(load), 'loaded by a web view of the application');

  await step('the launcher steps aside and the platform window is on screen', () =>
    session.waitForScreen('the platform window alone on screen', app, (snap) => {
      const platform = snap.windows.find((w) => documentTitle(w).startsWith('Dalvor e2e'));
      const launcher = snap.windows.find(isLauncher);
      const launcherShown = launcher && launcher.states.includes('showing');
      return platform && platform.states.includes('showing') && !launcherShown;
    }));
  const mapped = (await session.xWindows(app.pid)).filter((w) => w.mapped);
  assert.equal(mapped.length, 1, `one window on screen: ${JSON.stringify(mapped)}`);
  assert.match(mapped[0].name, /QORA Vantrel/);

  await step('opening the platform is remembered for this server', async () => {
    const settings = await waitFor('last_opened stamped', async () => {
      const s = await session.readSettings();
      return s.servers[0].last_opened > 0 ? s : null;
    });
    assert.ok(settings.servers[0].last_opened >= settings.servers[0].last_ok - 1);
    await waitFor('the temporary settings file to be renamed away', async () => {
      try {
        await fsp.access(`${session.settingsFile}.tmp`);
        return false;
      } catch {
        return true;
      }
    }, { timeout: 5000 });
  });
  await session.screenshot('3-platform');
  assert.ok(app.running, 'the application keeps running');
});
