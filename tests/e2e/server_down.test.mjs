// The saved server does not answer: the launcher says so and counts down to its next attempt;
// once the server is back, "Réessayer" finds it available.
import assert from 'node:assert/strict';
import { find, isLauncher, isShowing, savedServerSettings } from './harness.mjs';
import { scenario, launcherHome, fromProbe } from './scenario.mjs';

// The seconds left before the next automatic attempt, as the offline hint shows them.
function countdown(launcher) {
  const hint = find(launcher, { text: /Nouvelle tentative automatique dans \d+ s\./ });
  if (!hint || !isShowing(hint)) return null;
  return Number(hint.text.match(/Nouvelle tentative automatique dans (\d+) s\./)[1]);
}

scenario('an unreachable server is shown as such, and "Réessayer" finds it back', {
  id: 'server-down',
  settings: (origin) => savedServerSettings(origin, { autoOpen: false }),
}, async ({ server, session, step }) => {
  await server.setMode('down');
  const app = session.launch();

  const launcher = await step('the launcher shows "Serveur injoignable"', () => launcherHome(session, app, { status: 'Serveur injoignable' }));
  await step('with the probe\'s explanation and a countdown', async () => {
    assert.ok(find(launcher, { text: 'Serveur injoignable. Vérifiez l’adresse et votre connexion Internet.' }), 'the detail line');
    assert.ok(isShowing(find(launcher, { role: 'push button', name: 'Réessayer' })), 'the "Réessayer" button');
    assert.ok(find(launcher, { text: /^Le serveur ne répond pas\./ }), 'the offline hint');
  });
  const first = await step('the countdown starts from 15 seconds and goes down', async () => {
    const start = await session.waitForScreen('a countdown', app, (snap) => countdown(snap.windows.find(isLauncher)));
    assert.ok(start <= 15 && start >= 10, `the first wait is 15 s (read ${start})`);
    return start;
  });
  await session.screenshot('1-unreachable');
  await step('a moment later it shows less', async () => {
    await session.waitForScreen('the countdown going down', app, (snap) => {
      const n = countdown(snap.windows.find(isLauncher));
      return n !== null && n < first;
    });
  });

  await step('the server comes back; "Réessayer" checks it at once', async () => {
    // The button is found while the server is still down (an automatic attempt in between leaves
    // it in place), then the server comes back and the user presses it.
    const retry = await session.waitForScreen('the "Réessayer" button', app, (snap) => {
      const button = find(snap.windows.find(isLauncher), { role: 'push button', name: 'Réessayer' });
      return isShowing(button) ? button : null;
    });
    await server.setMode('ok');
    const before = server.platformRequests().filter(fromProbe).length;
    await session.click(retry);
    const ok = await launcherHome(session, app, { status: 'Serveur disponible' });
    assert.ok(server.platformRequests().filter(fromProbe).length > before, 'the server received a new check');
    assert.ok(find(ok, { text: /^Connexion vérifiée en \d+ ms\.$/ }), 'the detail line of a good check');
    assert.ok(!isShowing(find(ok, { role: 'push button', name: 'Réessayer' })), '"Réessayer" is gone');
    assert.equal(countdown(ok), null, 'no countdown any more');
  });
  await session.screenshot('2-available');

  const settings = await session.readSettings();
  assert.ok(settings.servers[0].last_ok > 0, 'the good check is dated in the settings');
});
