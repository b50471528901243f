// A platform page inside the application: it finds the shell object and the server settings
// link the shell adds; a link to another site goes to the browser instead of loading in place;
// the server settings link brings the launcher back with its server drawer open.
import assert from 'node:assert/strict';
import { find, isLauncher, isShowing, waitFor, savedServerSettings } from './harness.mjs';
import { scenario, openPlatformFromLauncher, waitForReport, platformWindow, fromWebView } from './scenario.mjs';

scenario('a platform page sees the shell, keeps to its server and reaches the server settings', {
  id: 'platform-page',
  settings: (origin) => savedServerSettings(origin),
}, async ({ server, session, step }) => {
  const app = session.launch();

  await step('open the platform from the launcher', () => openPlatformFromLauncher(session, app));
  const home = `${server.origin}/dalvor/app/vantrel/?qora_app=dalvor`;
  const page = await step('the home page reports what it sees', () =>
    waitForReport(server, 'the report of the platform home page', { kind: 'page', event: 'load', url: home }));

  await step('the page found the shell object before its own scripts ran', () => {
    assert.equal(page.shell_type, 'object');
    assert.deepEqual(page.shell_keys, ['version', 'os', 'settingsRoute']);
    assert.equal(page.shell.version, '0.1.0');
    assert.equal(page.shell.settingsRoute, '/__qora_desktop_server_settings__');
    assert.equal(typeof page.shell.os, 'string');
    assert.ok(page.shell.os.length > 0);
    assert.equal(page.shell_frozen, true);
  });
  await step('the page has the "Connexion serveur…" link, once', () => {
    assert.ok(page.link, 'a link with id "qora-desktop-server"');
    assert.equal(page.link.text, 'Connexion serveur…');
    assert.equal(page.link.href, '/__qora_desktop_server_settings__');
    assert.equal(page.link.links_with_id, 1);
  });

  const main = await step('the user sees the link on the platform window', () =>
    session.waitForScreen('"Connexion serveur…" on the platform window', app, (snap) => {
      const w = platformWindow(snap);
      return w && isShowing(find(w, { role: 'link', name: 'Connexion serveur…' })) && !isShowing(snap.windows.find(isLauncher)) ? w : null;
    }));
  await session.screenshot('1-platform');

  await step('a link to another site opens in the browser, not in the window', async () => {
    await session.click(find(main, { role: 'link', name: 'Page d’un autre site' }));
    const target = `${server.otherOrigin}/dalvor/ailleurs/`;
    await waitFor('the other site handed to the browser', async () =>
      (await session.opened()).find((o) => o.kind === 'browser' && o.url === target));
    assert.ok(!server.platformRequests().some((r) => r.path.startsWith('/dalvor/ailleurs/') && fromWebView(r)),
      'the window did not load the other site');
    const snap = await session.snapshot(app.pid);
    assert.ok(platformWindow(snap, '/dalvor/app/vantrel/'), 'the platform window still shows its home page');
  });

  await step('"Connexion serveur…" brings the launcher back with its server drawer', async () => {
    const snap = await session.snapshot(app.pid);
    await session.click(find(platformWindow(snap), { role: 'link', name: 'Connexion serveur…' }));
    await session.waitForScreen('the launcher with its drawer open', app, (s) => {
      const launcher = s.windows.find(isLauncher);
      if (!launcher || !launcher.states.includes('showing')) return null;
      // The drawer is in the page's accessible tree only while it is open.
      const drawer = find(launcher, { role: 'dialog', name: 'Serveurs QORA' });
      const row = find(launcher, { role: 'list item', name: new RegExp(`^Serveur e2e ${server.origin}/ Actif`) });
      return isShowing(drawer) && row ? launcher : null;
    });
    assert.ok(!server.platformRequests().some((r) => r.path.startsWith('/__qora_desktop_server_settings__')),
      'the settings route is not loaded from the server');
  });
  await session.screenshot('2-server-settings');
  assert.ok(app.running);
});
