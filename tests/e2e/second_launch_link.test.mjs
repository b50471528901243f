// Launching the application again with a deep link while it runs, as a browser does: the new
// process hands the link over to the running one and ends; the running one opens the link's
// platform page and steps the launcher aside.
import assert from 'node:assert/strict';
import { isLauncher, savedServerSettings } from './harness.mjs';
import { scenario, launcherHome, waitForReport, platformWindow } from './scenario.mjs';

scenario('a second launch with a deep link reaches the running instance', {
  id: 'second-launch-link',
  settings: (origin) => savedServerSettings(origin, { autoOpen: false }),
}, async ({ server, session, step }) => {
  const app = session.launch();
  await step('the first start shows the launcher', () => launcherHome(session, app));

  await step('a second launch with a deep link ends by itself, with 0', async () => {
    const second = await session.launchAgain(['qora-vantrel://open?path=/dalvor/vantrel/nouveau/']);
    assert.equal(second.signal, null);
    assert.equal(second.code, 0, second.output);
  });
  await step('the running instance opens the platform page of the link', async () => {
    const page = await waitForReport(server, 'the new-spreadsheet page of the platform',
      { kind: 'page', event: 'load', url: `${server.origin}/dalvor/vantrel/nouveau/?qora_app=dalvor` });
    assert.equal(page.shell.version, '0.1.0');
    await session.waitForScreen('the platform window on the new-spreadsheet page, the launcher aside', app, (snap) => {
      const launcher = snap.windows.find(isLauncher);
      return platformWindow(snap, '/dalvor/vantrel/nouveau/') && !(launcher && launcher.states.includes('showing'));
    });
  });
  await session.screenshot('1-deep-link');

  assert.ok(app.running, 'the first instance is still the one running');
  const [second] = session.processes.slice(1);
  assert.deepEqual(await session.xWindows(second.pid), [], 'the second launch showed no window of its own');
  const mapped = (await session.xWindows(app.pid)).filter((w) => w.mapped);
  assert.equal(mapped.length, 1, 'one window on screen');
});
