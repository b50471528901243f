// What a platform page says beyond its content: an unread count in its title becomes the window
// title and the launcher badge (the dock's signal on the session bus), a count that grows while
// the window is in the background becomes a desktop notification (a new one of each kind taking
// the place of the one before, however fast a page changes its title), and an attachment is saved
// where the user says in "Enregistrer sous", after which the page hears that it was saved.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fsp from 'node:fs/promises';
import path from 'node:path';
import readline from 'node:readline';
import { config, find, isShowing, waitFor, savedServerSettings, HERE, SCREEN } from './harness.mjs';
import { scenario, openPlatformFromLauncher, waitForReport } from './scenario.mjs';
import { ATTACHMENT } from './server.mjs';

const HOME_PATH = '/dalvor/app/vantrel/';
const APP_URI = 'application://org.qora.vantrel.desktop.desktop';
const BURST = 400;

// The notification server and the dock, listening on the scenario's bus.
async function startDesktop(session) {
  const child = spawn(config.python, [path.join(HERE, 'desktop_services.py')], {
    env: session.env(),
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  session.children.push(child);
  const heard = [];
  readline.createInterface({ input: child.stdout }).on('line', (line) => heard.push(JSON.parse(line)));
  await waitFor('the desktop services on the bus', () => heard.some((h) => h.ready));
  return {
    badges: () => heard.filter((h) => h.badge).map((h) => h.badge),
    notifications: () => heard.filter((h) => h.notification).map((h) => h.notification),
  };
}

const homeWindow = (snap) =>
  snap.windows.find((w) => w.nodes.some((n) => n.role === 'document web' && n.name.includes(`Dalvor e2e ${HOME_PATH}`))) || null;

scenario('page titles call the user and attachments are saved where the user says', {
  id: 'attention-download',
  settings: (origin) => savedServerSettings(origin),
}, async ({ server, session, step }) => {
  // The desktop names the downloads folder in user-dirs.dirs, as desktops do.
  const downloads = path.join(session.dirs.home, 'Téléchargements');
  await fsp.mkdir(downloads, { recursive: true });
  await fsp.writeFile(path.join(session.dirs.config, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Téléchargements"\n');
  const desktop = await startDesktop(session);

  // Titles that a platform page changes as fast as it can, from count 5 on: every odd one
  // announces a call from "Appelant", every even one a higher count.
  server.state.pageScript = `(() => {
    const b = document.createElement('button'); b.type = 'button'; b.textContent = 'Rafale de titres bientôt';
    const base = document.title;
    b.onclick = () => setTimeout(function burst(i = 1) {
      document.title = (i % 2 ? '\u{1F4DE} Appelant \u00B7 ' : '') + '(' + (i + 4) + ') ' + base;
      if (i < ${BURST}) setTimeout(burst, 2, i + 1);
    }, 2500);
    document.querySelector('nav').appendChild(b);
  })();`;
  let notificationId = null;
  const app = session.launch();
  await step('open the platform from the launcher', () => openPlatformFromLauncher(session, app));
  await waitForReport(server, 'the platform home page', { kind: 'page', event: 'load', url: `${server.origin}${HOME_PATH}?qora_app=dalvor` });

  const press = async (role, name) => {
    const snap = await session.waitForScreen(`"${name}" on the platform window`, app, (s) => {
      const w = homeWindow(s);
      return w && isShowing(find(w, { role, name })) ? s : null;
    });
    await session.click(find(homeWindow(snap), { role, name }));
  };

  await step('"(3) …" in the page title: window title and launcher badge', async () => {
    await press('push button', 'Trois non lus');
    const title = `(3) Dalvor e2e ${HOME_PATH} — QORA Vantrel`;
    await waitFor(`an X window titled "${title}"`, async () => (await session.xWindows(app.pid)).find((w) => w.name === title));
    const badge = await waitFor('the badge signal with 3', () => desktop.badges().find((b) => b.count === 3));
    assert.deepEqual(badge, { path: '/org/qora/vantrel/desktop', app_uri: APP_URI, count: 3, visible: true });
    // The user is looking at the window: no notification.
    assert.deepEqual(desktop.notifications(), []);
  });
  await session.screenshot('1-unread-in-title');

  await step('the count grows while the window is in the background: a notification', async () => {
    await press('push button', 'Cinq non lus bientôt');
    // The user turns away: the pointer leaves the window, and with it the keyboard focus.
    await session.xdotool('mousemove', '--sync', SCREEN.width - 2, SCREEN.height - 2);
    const notification = await waitFor('a notification of the new items', () => desktop.notifications()[0], { timeout: 20000 });
    assert.deepEqual(notification, {
      id: 1,
      app_name: 'QORA Vantrel',
      summary: 'QORA',
      body: '2 nouvel(s) élément(s) : messages Parlo Meet ou notifications (5 non lu(s) au total).',
      desktop_entry: 'org.qora.vantrel.desktop',
    });
    assert.ok(desktop.badges().some((b) => b.count === 5 && b.visible));
    notificationId = notification.id;
  });

  await step('a burst of titles in the background: one notification of each kind, replaced', async () => {
    // Every other title begins a call and every other one raises the count: each would notify.
    await press('push button', 'Rafale de titres bientôt');
    await session.xdotool('mousemove', '--sync', SCREEN.width - 2, SCREEN.height - 2);
    const last = await waitFor('the notification of the last count', () =>
      desktop.notifications().find((n) => n.body.endsWith(`(${BURST + 4} non lu(s) au total).`)), { timeout: 30000 });
    const ids = (summary) => [...new Set(desktop.notifications().filter((n) => n.summary === summary).map((n) => n.id))];
    assert.deepEqual(ids('QORA'), [notificationId], 'every unread notification takes the place of the one before');
    assert.equal(ids('QORA — Appel entrant').length, 1, 'every call notification takes the place of the one before');
    assert.notEqual(ids('QORA — Appel entrant')[0], last.id);
  });

  await step('an attachment opens "Enregistrer sous" in the downloads folder', async () => {
    await press('link', 'Pièce jointe');
    const dialog = await session.waitForScreen('the "Enregistrer sous" dialog', app, (s) =>
      s.windows.find((w) => w.name === 'Enregistrer sous' && w.states.includes('showing')));
    await session.screenshot('2-save-dialog');
    assert.ok(find(dialog, { text: 'bilan.csv' }) || find(dialog, { name: 'bilan.csv' }), 'the proposed name is bilan.csv');
    assert.deepEqual(await fsp.readdir(downloads), [], 'nothing is written before the user answers');
    const save = find(dialog, { role: 'push button', name: /^(_?Save|_?Enregistrer)$/ });
    assert.ok(isShowing(save), 'a save button');
    await session.click(save);
  });

  await step('the file is saved there and the page hears it', async () => {
    const saved = path.join(downloads, 'bilan.csv');
    await waitFor('the saved attachment', async () => (await fsp.readFile(saved, 'utf8').catch(() => '')) === ATTACHMENT);
    const alert = await waitForReport(server, 'the success alert in the page', { event: 'alert' });
    assert.equal(alert.alert, 'success');
    assert.equal(alert.message, '« bilan.csv » est enregistré.');
  });
  await session.screenshot('3-saved');
  assert.ok(app.running);
});
