// Quitting while an update downloads. The test platform sends the package at 2 KB/s, as a slow
// network would; the user accepts the offer, then quits from the menu while the download runs.
// The windows go and the process ends within a few seconds, nothing is installed, and the
// application starts again at once (the name of the quitting one is free).
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { find, isLauncher, isShowing, waitFor } from './harness.mjs';
import { savedServerSettings } from './harness.mjs';
import { treeOf } from './releases.mjs';
import { scenario } from './scenario.mjs';

const PACKAGE = 'qora-vantrel-0.2.5-linux-e2e.tar.gz';

// The launcher once it shows something matching `query`.
const inLauncher = (session, app, what, query) => session.waitForScreen(what, app, (snap) => {
  const launcher = snap.windows.find(isLauncher);
  const node = launcher && find(launcher, query);
  return isShowing(node) ? node : null;
}, { timeout: 60000 });

scenario('quitting during a slow update download ends the application at once', {
  id: 'update-quit',
  settings: (origin) => savedServerSettings(origin, { autoOpen: false }),
  timeout: 240000,
}, async ({ server, session, step }) => {
  // Four megabytes at 2 KB/s: over half an hour.
  server.offerUpdate({
    version: '0.2.5', notes: null, name: PACKAGE, bytes: crypto.randomBytes(4 * 1024 * 1024),
    signature: 'pas une signature', bytesPerSecond: 2048,
  });
  const downloads = () => server.platformRequests().filter((r) => r.path === `/releases/${PACKAGE}`).length;
  const before = treeOf(session.dirs.prefix);
  const app = session.launch([]);

  await step('the user accepts the offer and the download starts', async () => {
    await session.click(await inLauncher(session, app, 'the update banner', { role: 'push button', name: 'Mettre à jour' }));
    await waitFor('the package to be asked for', () => downloads() === 1, { timeout: 60000 });
  });

  await step('the user quits during the download: the application ends within seconds', async () => {
    await session.click(await inLauncher(session, app, 'the application menu', { role: 'menu', name: 'QORA Vantrel' }));
    await session.click(await inLauncher(session, app, 'the quit item', { role: 'menu item', name: 'Quitter QORA Vantrel' }));
    const quit = Date.now();
    const ended = await app.waitExit(10000);
    assert.equal(ended.code, 0, 'the application ends as after any quit');
    console.log(`# ended ${Date.now() - quit} ms after the quit`);
    assert.deepEqual(treeOf(session.dirs.prefix), before, 'nothing is installed');
  });

  await step('the application starts again at once', async () => {
    const again = session.launch([]);
    await inLauncher(session, again, 'the launcher of the next start', { role: 'heading', name: /^Serveur e2e$/ });
    await session.screenshot('1-started-again-after-quitting-a-download');
    assert.deepEqual(treeOf(session.dirs.prefix), before, 'nothing is installed');
  });
});
