// How the desktop recognises the application: its windows carry the class the desktop entry
// names (StartupWMClass), so docks group them under the entry; they show the themed icon of the
// entry's Icon= found in the application's own prefix; and the launch feedback ids the desktop
// hands to a first and to a second launch are taken up by the windows they bring up.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fsp from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { HERE, isLauncher, savedServerSettings } from './harness.mjs';
import { scenario, launcherHome } from './scenario.mjs';

const execFileP = promisify(execFile);
const PACKAGING = path.resolve(HERE, '../../packaging');

async function desktopEntry() {
  const text = await fsp.readFile(path.join(PACKAGING, 'org.qora.vantrel.desktop.desktop'), 'utf8');
  return Object.fromEntries(text.split('\n').filter((l) => l.includes('=')).map((l) => [l.slice(0, l.indexOf('=')), l.slice(l.indexOf('=') + 1)]));
}

async function xprop(session, id, property) {
  const { stdout } = await execFileP('xprop', ['-id', String(id), property], { env: session.env(), maxBuffer: 1 << 24 });
  return stdout;
}

// The values of a STRING or UTF8_STRING property, in order.
const strings = (text) => [...text.matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => m[1]);

scenario('the desktop recognises the windows and their launch', {
  id: 'desktop-identity',
  settings: (origin) => savedServerSettings(origin, { autoOpen: false }),
}, async ({ session, step }) => {
  const entry = await desktopEntry();
  // The prefix's own icon theme, as `cmake --install` lays it out.
  const apps = path.join(session.dirs.prefix, 'share/icons/hicolor/scalable/apps');
  await fsp.mkdir(apps, { recursive: true });
  await fsp.copyFile(path.join(PACKAGING, 'icons', `${entry.Icon}.svg`), path.join(apps, `${entry.Icon}.svg`));

  const app = session.launch([], { extraEnv: { DESKTOP_STARTUP_ID: 'e2e-first-launch_TIME1000' } });
  await step('the first start shows the launcher', () => launcherHome(session, app));
  const [launcher] = (await session.xWindows(app.pid)).filter((w) => w.mapped);
  assert.ok(launcher, 'the launcher is on screen');

  await step('the window class is the desktop entry\'s StartupWMClass, instance and class', async () => {
    assert.equal(entry.StartupWMClass, 'org.qora.vantrel.desktop');
    assert.deepEqual(strings(await xprop(session, launcher.id, 'WM_CLASS')), [entry.StartupWMClass, entry.StartupWMClass]);
  });

  await step('the window icon is the themed one, not the compiled-in 32 px stand-in', async () => {
    // The scalable icon alone gives GTK's default icon size, 48 px.
    const sizes = [...(await xprop(session, launcher.id, '_NET_WM_ICON')).matchAll(/Icon \((\d+) x (\d+)\)/g)].map((m) => `${m[1]}x${m[2]}`);
    assert.ok(sizes.includes('48x48'), `icon sizes: ${sizes.join(', ')}`);
  });

  await step('the first launch\'s feedback id is the application\'s', async () => {
    const leader = (await xprop(session, launcher.id, 'WM_CLIENT_LEADER')).match(/window id # (0x[0-9a-f]+)/)[1];
    assert.deepEqual(strings(await xprop(session, leader, '_NET_STARTUP_ID')), ['e2e-first-launch_TIME1000']);
  });

  await step('a second launch hands its feedback id to the window it brings forward', async () => {
    const second = session.launch([], { extraEnv: { DESKTOP_STARTUP_ID: 'e2e-second-launch_TIME2000' }, name: 'second launch' });
    const result = await second.waitExit(30000);
    assert.equal(result.code, 0, second.output());
    await session.waitForScreen('the launcher still on screen', app, (snap) => snap.windows.find(isLauncher));
    assert.deepEqual(strings(await xprop(session, launcher.id, '_NET_STARTUP_ID')), ['e2e-second-launch_TIME2000']);
  });
  await session.screenshot('1-launcher');
});
