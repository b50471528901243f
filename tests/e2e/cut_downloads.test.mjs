// A download is saved whole or not at all. The test platform sends attachments cut short (the
// connection closes after half of the declared length), whole, or at a trickle; the user saves
// them in "Enregistrer sous", once under a new name and once over a file that is there already.
// A cut answer is a failure the page hears of, and leaves nothing under the chosen name; a file
// the user agreed to replace stays as it was until the new one is whole, also when the user quits
// during the download; the saved file gets the mode of any new file.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import path from 'node:path';
import { find, findAll, isShowing, waitFor, savedServerSettings } from './harness.mjs';
import { scenario, openPlatformFromLauncher, waitForReport } from './scenario.mjs';
import { ATTACHMENT } from './server.mjs';

const HOME_PATH = '/dalvor/app/vantrel/';
const OLD = 'ancien contenu\n';

// Links the platform pages add to their navigation: [text, address].
const LINKS = [
  ['Pièce coupée', '/dalvor/piece-jointe/coupe.csv?envoi=coupe'],
  ['Pièce coupée à remplacer', '/dalvor/piece-jointe/garde.csv?envoi=coupe'],
  ['Pièce entière à remplacer', '/dalvor/piece-jointe/nouveau.csv'],
  ['Pièce lente à remplacer', '/dalvor/piece-jointe/lente.csv?envoi=lent'],
];

const homeWindow = (snap) =>
  snap.windows.find((w) => w.nodes.some((n) => n.role === 'document web' && n.name.includes(`Dalvor e2e ${HOME_PATH}`))) || null;

// What the downloads folder holds: name -> text, hidden entries included.
async function folderContents(folder) {
  const out = {};
  for (const entry of (await fsp.readdir(folder, { withFileTypes: true })).sort((a, b) => a.name.localeCompare(b.name))) {
    out[entry.name] = entry.isFile() ? await fsp.readFile(path.join(folder, entry.name), 'utf8') : '<folder>';
  }
  return out;
}

scenario('a download is saved whole or not at all, and a replaced file stays until then', {
  id: 'cut-downloads',
  settings: (origin) => savedServerSettings(origin),
}, async ({ server, session, step }) => {
  const downloads = path.join(session.dirs.home, 'Téléchargements');
  await fsp.mkdir(downloads, { recursive: true });
  await fsp.writeFile(path.join(session.dirs.config, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Téléchargements"\n');
  server.state.pageScript = `for (const [text, href] of ${JSON.stringify(LINKS)}) {
    const a = document.createElement('a'); a.textContent = text; a.href = href;
    document.querySelector('nav').appendChild(a);
  }`;

  const app = session.launch();
  await step('open the platform from the launcher', () => openPlatformFromLauncher(session, app));
  await waitForReport(server, 'the platform home page', { kind: 'page', event: 'load', url: `${server.origin}${HOME_PATH}?qora_app=dalvor` });

  // The user follows the link, and saves under the proposed name in the downloads folder,
  // agreeing to replace the file there when asked.
  const save = async (link, { replace = false } = {}) => {
    const snap = await session.waitForScreen(`"${link}" on the platform window`, app, (s) => {
      const w = homeWindow(s);
      return w && isShowing(find(w, { role: 'link', name: link })) ? s : null;
    });
    await session.click(find(homeWindow(snap), { role: 'link', name: link }));
    const dialog = await session.waitForScreen('the "Enregistrer sous" dialog', app, (s) =>
      s.windows.find((w) => w.name === 'Enregistrer sous' && w.states.includes('showing')));
    await session.click(find(dialog, { role: 'push button', name: /^(_?Save|_?Enregistrer)$/ }));
    if (!replace) return;
    const confirm = await session.waitForScreen('the question whether to replace the file', app, (s) =>
      findAll(s, { role: 'push button', name: /^_?(Replace|Remplacer)$/ }).find(isShowing));
    await session.click(confirm);
  };
  let alertsSeen = 0;
  const nextAlert = async (what) => {
    const alert = await waitFor(what, () => server.reports().filter((r) => r.event === 'alert')[alertsSeen]);
    alertsSeen += 1;
    return { alert: alert.alert, message: alert.message };
  };

  await step('an answer cut short under a new name: a failure, and no file', async () => {
    await save('Pièce coupée');
    assert.deepEqual(await nextAlert('the alert of the cut download'),
      { alert: 'error', message: 'Le téléchargement de « coupe.csv » a échoué.' });
    assert.deepEqual(await folderContents(downloads), {});
  });

  await step('an answer cut short over an existing file: a failure, and the file as it was', async () => {
    await fsp.writeFile(path.join(downloads, 'garde.csv'), OLD);
    await save('Pièce coupée à remplacer', { replace: true });
    assert.deepEqual(await nextAlert('the alert of the cut download'),
      { alert: 'error', message: 'Le téléchargement de « garde.csv » a échoué.' });
    assert.deepEqual(await folderContents(downloads), { 'garde.csv': OLD });
  });

  await step('a whole answer over an existing file replaces it, with the mode of a new file', async () => {
    const target = path.join(downloads, 'nouveau.csv');
    await fsp.writeFile(target, OLD);
    await fsp.chmod(target, 0o600);
    await save('Pièce entière à remplacer', { replace: true });
    assert.deepEqual(await nextAlert('the alert of the saved download'),
      { alert: 'success', message: '« nouveau.csv » est enregistré.' });
    assert.deepEqual(await folderContents(downloads), { 'garde.csv': OLD, 'nouveau.csv': ATTACHMENT });
    assert.equal((await fsp.stat(target)).mode & 0o777, 0o666 & ~process.umask());
  });

  await step('the user quits during a slow download over an existing file: the file stays as it was', async () => {
    const target = path.join(downloads, 'lente.csv');
    await fsp.writeFile(target, OLD);
    await save('Pièce lente à remplacer', { replace: true });
    await waitFor('the slow attachment to be asked for',
      () => server.platformRequests().some((r) => r.path.startsWith('/dalvor/piece-jointe/lente.csv')));
    // While the bytes come, the file the user chose is untouched: they go into a hidden folder of
    // the download's own beside it.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.equal(fs.readFileSync(target, 'utf8'), OLD, 'the file to replace is kept during the download');
    const during = Object.keys(await folderContents(downloads));
    assert.equal(during.filter((name) => /^\.qora-telechargement-[0-9a-f]{12}$/.test(name)).length, 1, during.join(', '));
    await session.screenshot('1-slow-download-running');
    const snap = await session.waitForScreen('the platform window', app, (s) => homeWindow(s) && s);
    await session.click(find(homeWindow(snap), { role: 'menu', name: 'QORA Vantrel' }));
    const quit = await session.waitForScreen('the quit item', app, (s) => {
      const item = find(homeWindow(s) || s, { role: 'menu item', name: 'Quitter QORA Vantrel' });
      return isShowing(item) ? item : null;
    });
    await session.click(quit);
    const ended = await app.waitExit(15000);
    assert.equal(ended.code, 0);
    assert.deepEqual(await folderContents(downloads), { 'garde.csv': OLD, 'lente.csv': OLD, 'nouveau.csv': ATTACHMENT });
  });
});
