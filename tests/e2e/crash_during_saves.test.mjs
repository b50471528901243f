// The application killed (SIGKILL, web processes included) at random moments while its local
// page saves a 50 MiB spreadsheet over and over through the file service and while the user
// changes the zoom, which saves the settings: after every kill the document is one version
// whole, the settings file reads whole, and the next start reads and saves again and leaves no
// temporary file behind.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import path from 'node:path';
import { find, isShowing, sleep, waitFor, documentTitle, savedServerSettings } from './harness.mjs';
import { scenario } from './scenario.mjs';

const SIZE = 50 * 1024 * 1024;
const SAVES_PER_START = 5;
const ROUNDS = 4;
const ZOOMS = new Set([0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9, 2.0]);

// Version n of the document: a line naming it, then one letter up to the size.
const versionText = (n) => {
  const head = `version ${n}\n`;
  return head + String.fromCharCode(97 + (n % 26)).repeat(SIZE - head.length);
};

// The page that stands in for the spreadsheet: it reads the document it was opened on and saves
// the next versions, a few times, reporting each answer.
const savingPage = (reportUrl) => `<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Classeur en enregistrement</title></head>
<body><h1>Enregistrements successifs</h1><script>
(async () => {
  const report = (body) => fetch('${reportUrl}', { method: 'POST', mode: 'no-cors', body: JSON.stringify(body) }).catch(() => {});
  const token = new URLSearchParams(location.search).get('fichier');
  const service = (action, body) => fetch('/__fichier__/' + action + '?jeton=' + token, { method: 'POST', body });
  const read = await service('lire');
  const text = await read.text();
  const found = /^version (\\d+)\\n/.exec(text.slice(0, 40));
  let n = found && text.length === ${SIZE} ? Number(found[1]) : -1;
  await report({ kind: 'lu', status: read.status, n });
  for (let i = 0; i < ${SAVES_PER_START}; ++i) {
    n += 1;
    const head = 'version ' + n + '\\n';
    const answer = await service('ecrire', head + String.fromCharCode(97 + (n % 26)).repeat(${SIZE} - head.length));
    await report({ kind: 'ecrit', status: answer.status, n });
    if (!answer.ok) return;
  }
  await report({ kind: 'fini', n });
})();
</script></body></html>
`;

// The version the document holds whole, or null.
async function wholeVersion(document) {
  const text = await fsp.readFile(document, 'latin1');
  const found = /^version (\d+)\n/.exec(text.slice(0, 40));
  if (!found || text.length !== SIZE) return null;
  const n = Number(found[1]);
  return text === versionText(n) ? n : null;
}

const tempFiles = (folder) => fs.readdirSync(folder).filter((n) => /\.qora-tmp$|\.tmp$/.test(n));

scenario('saves killed at random moments leave the document and the settings whole', {
  id: 'crash-during-saves',
  local: true,
  settings: (origin) => savedServerSettings(origin),
  timeout: 420000,
}, async ({ server, session, step }) => {
  await fsp.writeFile(path.join(session.dirs.prefix, 'share', 'qora-vantrel', 'standalone', 'pages', 'home.html'),
    savingPage(server.reportUrl));
  const document = path.join(session.dirs.docs, 'Grand classeur.csv');
  await fsp.writeFile(document, versionText(0), 'latin1');
  const seed = Number(process.env.QORA_CRASH_SEED || Math.floor(Math.random() * 2 ** 31));
  console.log(`# crash moments from QORA_CRASH_SEED=${seed}`);
  let state = seed;
  const random = () => ((state = (state * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);

  // Reports of the current start only.
  let seen = 0;
  const reportsSince = () => server.reports().slice(seen).filter((r) => ['lu', 'ecrit', 'fini'].includes(r.kind));

  // The page of the current start, in the local window, and a click on it: the zoom keys go there.
  const focusPage = async (app) => {
    const heading = await session.waitForScreen('the saving page in the local window', app, (snap) => {
      const w = snap.windows.find((x) => documentTitle(x) === 'Classeur en enregistrement');
      const h = w && find(w, { role: 'heading', name: 'Enregistrements successifs' });
      return isShowing(h) ? h : null;
    });
    await session.click(heading);
  };

  let onDisk = 0;
  for (let round = 0; round < ROUNDS; ++round) {
    await step(`start ${round + 1}: killed during the saves and the zoom changes`, async () => {
      seen = server.reports().length;
      const app = session.launch([document]);
      await waitFor('the page reading the document', () => reportsSince().find((r) => r.kind === 'lu'), { timeout: 90000 });
      const read = reportsSince().find((r) => r.kind === 'lu');
      assert.equal(read.status, 200);
      assert.equal(read.n, onDisk, 'the page read the version left on disk');
      await focusPage(app);
      const until = Date.now() + random() * 3000;
      for (let k = 0; Date.now() < until; ++k) {
        await session.key(k % 4 < 2 ? 'ctrl+equal' : 'ctrl+minus');
        await sleep(50);
      }
      app.kill();
      await app.waitExit(10000);
    });
    await step(`after kill ${round + 1}: the document and the settings are whole`, async () => {
      const saved = reportsSince().filter((r) => r.kind === 'ecrit');
      for (const r of saved) assert.equal(r.status, 200);
      const reported = saved.length ? saved.at(-1).n : onDisk;
      const found = await wholeVersion(document);
      assert.notEqual(found, null, 'the document is not one version whole');
      // A save answered but not yet reported when the kill came, and the one under way.
      assert.ok(found >= reported && found <= reported + 2, `version ${found} after version ${reported} was reported`);
      onDisk = found;
      const settings = await session.readSettings();
      assert.ok(ZOOMS.has(settings.window.zoom), `zoom ${settings.window.zoom}`);
      console.log(`# kill ${round + 1}: version ${reported} reported saved, ${found} on disk, zoom ${settings.window.zoom}`);
    });
  }

  await step('the next start reads the document, saves it, and leaves no temporary file', async () => {
    seen = server.reports().length;
    const app = session.launch([document]);
    const done = await waitFor('the page done saving', () => reportsSince().find((r) => r.kind === 'fini'), { timeout: 120000 });
    assert.deepEqual(reportsSince().filter((r) => r.kind !== 'fini').map((r) => [r.kind, r.status, r.n]),
      [['lu', 200, onDisk], ...Array.from({ length: SAVES_PER_START }, (_, i) => ['ecrit', 200, onDisk + i + 1])]);
    assert.equal(await wholeVersion(document), done.n);
    assert.deepEqual(fs.readdirSync(session.dirs.docs), ['Grand classeur.csv']);
    const before = (await session.readSettings()).window.zoom;
    await focusPage(app);
    await session.key(before >= 2.0 ? 'ctrl+minus' : 'ctrl+equal');
    await waitFor('the zoom saved', async () => (await session.readSettings()).window.zoom !== before);
    assert.deepEqual(tempFiles(session.settingsDir), []);
    app.kill();
  });
});
