// What a platform page may open, clicked by the user: pages of its own server load in place or
// in a new window of the application; another site and the settings route asked for in a new
// window go to the browser; cloud pages go to the sibling "qora-team" application.
import assert from 'node:assert/strict';
import { find, isShowing, waitFor, savedServerSettings } from './harness.mjs';
import { scenario, openPlatformFromLauncher, waitForReport, platformWindow, fromWebView } from './scenario.mjs';

scenario('links and new windows of a platform page follow the navigation rules', {
  id: 'navigation',
  settings: (origin) => savedServerSettings(origin),
}, async ({ server, session, step }) => {
  const app = session.launch();
  await step('open the platform from the launcher', () => openPlatformFromLauncher(session, app));
  await waitForReport(server, 'the platform home page', { kind: 'page', event: 'load', url: `${server.origin}/dalvor/app/vantrel/?qora_app=dalvor` });

  const pressOnPlatform = async (role, name) => {
    const snap = await session.waitForScreen(`"${name}" on the platform window`, app, (s) => {
      const w = platformWindow(s);
      return w && isShowing(find(w, { role, name })) ? s : null;
    });
    await session.click(find(platformWindow(snap), { role, name }));
  };
  const handedOver = (kind, url, what) =>
    waitFor(what, async () => (await session.opened()).find((o) => o.kind === kind && o.url === url));
  const loadedInApp = (prefix) => server.platformRequests().some((r) => fromWebView(r) && r.path.startsWith(prefix));

  await step('a new window of another site opens in the browser', async () => {
    await pressOnPlatform('push button', 'Fenêtre d’un autre site');
    await handedOver('browser', `${server.otherOrigin}/dalvor/fenetre/`, 'the other site in the browser');
  });

  await step('a new window on the settings route opens in the browser', async () => {
    await pressOnPlatform('push button', 'Fenêtre des réglages');
    await handedOver('browser', `${server.origin}/__qora_desktop_server_settings__`, 'the settings route in the browser');
  });

  await step('a new window on a cloud page goes to the sibling application', async () => {
    await pressOnPlatform('push button', 'Fenêtre du cloud');
    await handedOver('team', 'qora-team://open?path=%2Fcloud%2Fpartage%2F', 'the cloud page handed to qora-team');
  });

  await step('a link to a cloud page goes to the sibling application with its query', async () => {
    await pressOnPlatform('link', 'Cloud de l’équipe');
    await handedOver('team', 'qora-team://open?path=%2Fcloud%2F%3Fdossier%3De2e', 'the cloud link handed to qora-team');
    assert.ok(!loadedInApp('/cloud/'), 'no cloud page was loaded by the application');
  });

  const sheet = '/dalvor/vantrel/0b7e4a1c-3d2f-4e5a-9b6c-7d8e9f0a1b2c/';
  await step('a link to a page of the same server loads in place', async () => {
    await pressOnPlatform('link', 'Classeur du même serveur');
    const page = await waitForReport(server, 'the spreadsheet page loaded in the platform window',
      { kind: 'page', event: 'load', url: `${server.origin}${sheet}` });
    assert.equal(page.shell.version, '0.1.0', 'the shell object is there on later pages too');
    assert.equal(page.link?.text, 'Connexion serveur…');
    await session.waitForScreen('the platform window on the spreadsheet page', app, (s) => platformWindow(s, sheet));
    const mapped = (await session.xWindows(app.pid)).filter((w) => w.mapped);
    assert.equal(mapped.length, 1, 'still one window');
  });

  await step('a new window of the same server opens a window of the application', async () => {
    await pressOnPlatform('push button', 'Fenêtre du même serveur');
    const popup = await waitForReport(server, 'the page of the new window',
      { kind: 'page', event: 'load', url: `${server.origin}/dalvor/vantrel/fenetre/` });
    assert.equal(popup.shell.version, '0.1.0', 'the new window has the shell object');
    assert.equal(popup.link?.text, 'Connexion serveur…');
    await session.waitForScreen('two application windows, the new one on its page', app, (s) =>
      platformWindow(s, '/dalvor/vantrel/fenetre/') && platformWindow(s, sheet));
    const mapped = await waitFor('a second window on screen', async () => {
      const w = (await session.xWindows(app.pid)).filter((x) => x.mapped);
      return w.length === 2 ? w : null;
    });
    assert.ok(mapped.some((w) => w.width === 1200 && w.height === 800), `a 1200 x 800 window: ${JSON.stringify(mapped)}`);
  });
  await session.screenshot('1-new-window');

  // Nothing that went to the desktop was loaded by the application itself.
  assert.ok(!loadedInApp('/dalvor/fenetre/'));
  assert.ok(!loadedInApp('/__qora_desktop_server_settings__'));
  const opened = await session.opened();
  assert.equal(opened.length, 4, `exactly the four hand-overs: ${JSON.stringify(opened)}`);
});
