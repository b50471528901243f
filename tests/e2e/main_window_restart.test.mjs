// Closing the platform window keeps its size and brings the launcher back; with automatic
// opening switched on, the next start opens the platform by itself, at that size.
import assert from 'node:assert/strict';
import { find, isLauncher, isShowing, waitFor, savedServerSettings } from './harness.mjs';
import { scenario, openPlatformFromLauncher, launcherHome, waitForReport, platformWindow } from './scenario.mjs';

const mappedWindows = async (session, app) => (await session.xWindows(app.pid)).filter((w) => w.mapped);

scenario('the platform window keeps its size, and the next start opens it by itself', {
  id: 'main-window-restart',
  settings: (origin) => savedServerSettings(origin, { autoOpen: false }),
}, async ({ server, session, step }) => {
  const home = `${server.origin}/dalvor/app/vantrel/?qora_app=dalvor`;
  const homeLoads = () => server.reports().filter((r) => r.kind === 'page' && r.event === 'load' && r.url === home);

  const first = session.launch();
  await step('open the platform from the launcher', () => openPlatformFromLauncher(session, first));
  await waitForReport(server, 'the platform home page', { kind: 'page', event: 'load', url: home });

  const main = await step('the platform window opens at the stored size', () =>
    waitFor('the platform window on screen', async () => {
      const w = await mappedWindows(session, first);
      return w.length === 1 && w[0].width === 1440 && w[0].height === 920 ? w[0] : null;
    }));

  await step('the user makes the window smaller', async () => {
    await session.xdotool('windowsize', main.id, 1000, 700);
    await session.waitForScreen('the platform window at 1000 x 700', first, (snap) => {
      const w = platformWindow(snap);
      return w && w.extents[2] === 1000 && w.extents[3] === 700;
    });
  });

  await step('closing the platform window stores its size and shows the launcher', async () => {
    await session.requestClose(main);
    await launcherHome(session, first);
    const settings = await waitFor('the window size in desktop-settings.json', async () => {
      const s = await session.readSettings();
      return s.window.width === 1000 ? s : null;
    });
    assert.deepEqual(settings.window, { width: 1000, height: 700, maximized: false, zoom: 1 });
    const snap = await session.snapshot(first.pid);
    assert.equal(platformWindow(snap), null, 'the platform window is gone');
    const shown = await mappedWindows(session, first);
    assert.equal(shown.length, 1);
    assert.deepEqual([shown[0].width, shown[0].height], [980, 680], 'only the launcher is on screen');
  });
  await session.screenshot('1-launcher-back');

  await step('the user switches automatic opening on', async () => {
    const snap = await session.snapshot(first.pid);
    const launcher = snap.windows.find(isLauncher);
    const toggle = find(launcher, { name: /^Ouvrir automatiquement .* au démarrage$/ });
    assert.ok(toggle && !toggle.states.includes('checked') && !toggle.states.includes('pressed'), 'the switch is off');
    await session.click(toggle);
    await waitFor('auto_open saved', async () => (await session.readSettings()).auto_open === true);
    await session.waitForScreen('the confirmation under the switch', first, (s) => {
      const l = s.windows.find(isLauncher);
      return l && find(l, { text: /s’ouvrira automatiquement au prochain démarrage\.$/ });
    });
  });
  await session.screenshot('2-automatic-opening-on');

  await step('closing the launcher ends the application', async () => {
    const [launcherWindow] = await mappedWindows(session, first);
    await session.requestClose(launcherWindow);
    const { code, signal } = await first.waitExit(30000);
    assert.equal(signal, null);
    assert.equal(code, 0);
  });

  const loadsBefore = homeLoads().length;
  const second = session.launch();
  await step('the next start opens the platform without any input', async () => {
    await waitFor('the platform home page loaded by the new start', async () => homeLoads().length > loadsBefore);
    await session.waitForScreen('the platform window alone on screen', second, (snap) => {
      const w = platformWindow(snap);
      const launcher = snap.windows.find(isLauncher);
      return w && isShowing(w) && !(launcher && launcher.states.includes('showing'));
    });
  });
  await step('at the size it had when it was closed', async () => {
    const shown = await waitFor('one window on screen', async () => {
      const w = await mappedWindows(session, second);
      return w.length === 1 ? w : null;
    });
    assert.deepEqual([shown[0].width, shown[0].height], [1000, 700]);
  });
  await session.screenshot('3-opened-by-itself');
});
