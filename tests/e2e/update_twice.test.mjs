// Two updates in one run. The user accepts an update while a local document has unsaved
// changes and keeps the document open when its page asks: the release is installed, the
// application goes on and says that the new version starts next time, and its running program
// is now a deleted file. A second update, found
// by the menu's check in the same run, is installed into the same place; once the document's
// page lets the window close, the application restarts into the second release.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import path from 'node:path';
import { documentTitle, find, isShowing, waitFor } from './harness.mjs';
import { savedServerSettings } from './harness.mjs';
import { currentRelease, installCurrent, newerRelease, releasesBlockedBy, runsProgram, treeOf } from './releases.mjs';
import { scenario, waitForReport } from './scenario.mjs';

const localWindow = (snap) => snap.windows.find((w) => documentTitle(w) === 'Classeur local e2e') || null;

// The local window once it shows something matching `query`.
const inLocalWindow = (session, app, what, query) => session.waitForScreen(what, app, (snap) => {
  const w = localWindow(snap);
  const node = w && find(w, query);
  return isShowing(node) ? node : null;
}, { timeout: 60000 });

scenario('a second update in the same run goes where the first went', {
  id: 'update-twice',
  local: true,
  settings: (origin) => savedServerSettings(origin, { autoOpen: false }),
  blockedBy: releasesBlockedBy,
  timeout: 280000,
}, async ({ server, session, step }) => {
  const prefix = session.dirs.prefix;
  const program = path.join(prefix, 'bin/qora-vantrel');
  const { first, second } = await step('the running release is installed from its package', () => {
    const work = path.join(session.root, 'release');
    const current = currentRelease(work);
    installCurrent(current, prefix);
    // The releases carry the offline pages the local window shows.
    const resources = [path.join(prefix, 'share/qora-vantrel/standalone')];
    return {
      first: newerRelease(current, '0.2.5', work, { resources }),
      second: newerRelease(current, '0.2.6', work, { resources }),
    };
  });
  const installedIs = (release) => {
    const installed = treeOf(prefix);
    return Object.entries(treeOf(release.tree)).every(([name, entry]) => installed[name] === entry);
  };
  const fetched = (release) => server.platformRequests().filter((r) => r.path === `/releases/${release.name}`).length;

  const document = path.join(session.dirs.docs, 'Budget.csv');
  await fsp.writeFile(document, 'Poste;Montant\n');
  server.offerUpdate({ version: '0.2.5', notes: null, name: first.name, bytes: first.bytes, signature: first.signature });
  const app = session.launch([document]);

  await step('the user changes the document without saving', async () => {
    const text = await inLocalWindow(session, app, 'the document in the local window', { role: 'entry', name: 'Contenu du classeur' });
    await session.click(text);
    await session.key('ctrl+End');
    await session.type('Loyer;1200');
    await waitForReport(server, 'the page marking unsaved changes', (r) => r.kind === 'etat' && r.flag === true);
  });

  await step('the first update is installed and the user keeps the document open', async () => {
    await session.click(await inLocalWindow(session, app, 'the first offer', { role: 'push button', name: 'Mettre à jour' }));
    await session.click(await inLocalWindow(session, app, 'the page asking to close', { role: 'push button', name: 'Revenir au classeur' }));
    await waitForReport(server, 'the page keeping the document', (r) => r.kind === 'annuler');
    await inLocalWindow(session, app, 'the banner saying when the new version starts', { text: /La version 0\.2\.5 est installée\. Elle démarrera la prochaine fois/ });
    assert.ok(installedIs(first), 'the first release is installed');
    // The running program's file was replaced: its path now names a deleted file.
    await waitFor('the running program to be a deleted file', () => fs.readlinkSync(`/proc/${app.pid}/exe`).endsWith(' (deleted)'));
    assert.ok(app.running, 'the application goes on with the document');
  });
  await session.screenshot('1-document-kept-after-the-first-update');

  await step('the menu finds the second update, which is installed in the same place', async () => {
    server.offerUpdate({ version: '0.2.6', notes: null, name: second.name, bytes: second.bytes, signature: second.signature });
    await session.click(await inLocalWindow(session, app, 'the application menu', { role: 'menu', name: 'QORA Vantrel' }));
    await session.click(await inLocalWindow(session, app, 'the menu item', { role: 'menu item', name: 'Rechercher une mise à jour…' }));
    await session.click(await inLocalWindow(session, app, 'the second offer', { role: 'push button', name: 'Mettre à jour' }));
    await inLocalWindow(session, app, 'the page asking to close again', { role: 'push button', name: 'Fermer sans enregistrer' });
    assert.equal(fetched(second), 1, 'the second package was downloaded');
    assert.ok(installedIs(second), 'the second release is installed in the same prefix');
  });

  await step('once the window may close, the application restarts into the second release', async () => {
    server.state.update = null;
    await session.click(await inLocalWindow(session, app, 'the close question', { role: 'push button', name: 'Fermer sans enregistrer' }));
    await waitFor('the second release to start', () => app.running && runsProgram(app.pid, program), { timeout: 90000 });
  });
});
