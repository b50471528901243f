// A spreadsheet opened from the command line in the account-less local mode: the local window
// opens on its token, the page reads the bytes and writes them back (the file is replaced
// whole, never half-written); a named pipe put in the document's place is refused at once, and
// never holds the application up; closing the window with unsaved changes asks the page first;
// once the page closes, the application ends. Started with a soft limit of 1,024 open files, the
// application raises it to the hard limit.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import path from 'node:path';
import { find, isShowing, waitFor, documentTitle } from './harness.mjs';
import { scenario, waitForReport } from './scenario.mjs';

const localWindow = (snap) => snap.windows.find((w) => documentTitle(w) === 'Classeur local e2e') || null;

scenario('a local spreadsheet is read, saved in place and closed with care', {
  id: 'local-document',
  local: true,
}, async ({ server, session, step }) => {
  const original = 'Poste;Montant\nLoyer;1200\nÉnergie;180\n';
  const document = path.join(session.dirs.docs, 'Budget 2025.csv');
  await fsp.writeFile(document, original);
  const inodeBefore = fs.statSync(document).ino;

  // Started with the soft limit of open files many sessions give (1,024).
  const app = session.launch([document], { openFiles: 1024 });

  const token = await step('the document gets a token in fichiers.json', async () => {
    const registry = await waitFor('fichiers.json with the document', async () => {
      try {
        const r = await session.readRegistry();
        return r.length ? r : null;
      } catch {
        return null;
      }
    });
    assert.equal(registry.length, 1);
    const [[tok, file]] = registry;
    assert.match(tok, /^[0-9a-f]{32}$/);
    assert.equal(file, document);
    return tok;
  });

  // The application has run its setup by now: the limit seen is its own, not prlimit's.
  await step('the application raised its soft limit of open files to the hard limit', async () => {
    const limits = await fsp.readFile(`/proc/${app.pid}/limits`, 'utf8');
    const [, soft, hard] = limits.match(/^Max open files\s+(\S+)\s+(\S+)/m);
    assert.equal(soft, hard, limits);
  });

  const read = await step('the local window opens on the token and the page reads the bytes', () =>
    waitForReport(server, 'the page reading the document', (r) => r.kind === 'lu'));
  await step('the page got the document as it is on disk', () => {
    assert.equal(read.url, `qora-local://localhost/dalvor/local/vantrel/?fichier=${token}`);
    assert.equal(read.status, 200);
    assert.equal(read.contenu, original);
    assert.equal(read.nom, 'Budget 2025.csv');
    assert.equal(read.jeton, token);
    assert.equal(read.shell?.version, '0.1.0', 'local pages get the shell object too');
  });
  const editor = await step('the user sees the spreadsheet in the local window', () =>
    session.waitForScreen('the document in the local window', app, (snap) => {
      const w = localWindow(snap);
      const text = w && find(w, { role: 'entry', name: 'Contenu du classeur' });
      return text && isShowing(text) && text.text === original ? text : null;
    }));
  await session.screenshot('1-opened');

  // Typing is done once the text area shows all of it.
  const typedIntoSheet = (expected) => session.waitForScreen('the typed text in the spreadsheet', app, (snap) => {
    const w = localWindow(snap);
    const text = w && find(w, { role: 'entry', name: 'Contenu du classeur' });
    return text && text.text === expected ? snap : null;
  });

  await step('the user adds a line and saves', async () => {
    await session.click(editor);
    await session.key('ctrl+End');
    await session.type('Assurance;95');
    await session.key('Return');
    await waitForReport(server, 'the page marking unsaved changes', (r) => r.kind === 'etat' && r.flag === true && r.status === 200);
    const snap = await typedIntoSheet(`${original}Assurance;95\n`);
    await session.click(find(localWindow(snap), { role: 'push button', name: 'Enregistrer' }));
    const written = await waitForReport(server, 'the page writing the document', (r) => r.kind === 'ecrit');
    assert.equal(written.status, 200, written.reponse);
    assert.deepEqual(JSON.parse(written.reponse), {
      dossier: session.dirs.docs,
      jeton: token,
      nom: 'Budget 2025.csv',
    });
  });

  await step('the file on disk holds the new text, replaced whole', async () => {
    const expected = `${original}Assurance;95\n`;
    assert.equal(await fsp.readFile(document, 'utf8'), expected);
    assert.notEqual(fs.statSync(document).ino, inodeBefore, 'a new file was renamed over the old one');
    const leftovers = (await fsp.readdir(session.dirs.docs)).filter((n) => n.endsWith('.qora-tmp'));
    assert.deepEqual(leftovers, [], 'no temporary file is left beside it');
  });
  const saved = await fsp.readFile(document, 'utf8');

  // Another program (another user of a shared folder) puts a named pipe where the document was.
  const setAside = path.join(session.dirs.docs, 'Budget 2025 (avant le tube).csv');
  await step('a named pipe in the document\'s place: the save is answered at once and refused', async () => {
    await fsp.rename(document, setAside);
    execFileSync('mkfifo', ['-m', '600', document]);
    const snap = await session.snapshot(app.pid);
    await session.click(find(localWindow(snap), { role: 'push button', name: 'Enregistrer' }));
    const refused = await waitForReport(server, 'the page told its save was refused',
      (r) => r.kind === 'ecrit' && r.status !== 200, { timeout: 10000 });
    assert.equal(refused.status, 410, refused.reponse);
    assert.deepEqual(JSON.parse(refused.reponse), {
      detail: 'Le fichier n\'est plus accessible (c\'est un tube nommé, pas un fichier ordinaire) : utilisez « Enregistrer sous… ».',
    });
    assert.ok(fs.lstatSync(document).isFIFO(), 'the pipe is left as it was');
  });

  await step('the user types more without saving and closes the window', async () => {
    const snap = await session.snapshot(app.pid);
    await session.click(find(localWindow(snap), { role: 'entry', name: 'Contenu du classeur' }));
    await session.key('ctrl+End');
    await session.type('Brouillon;1');
    await typedIntoSheet(`${saved}Brouillon;1`);
    await waitFor('the page marking unsaved changes again', () =>
      server.reports().filter((r) => r.kind === 'etat' && r.flag === true).length >= 2);
    const local = localWindow(await session.snapshot(app.pid));
    const xWindow = await session.xWindowOf(app.pid, local);
    assert.ok(xWindow, 'the local window on screen');
    await session.requestClose(xWindow);
  });

  await step('the window stays and its page asks the user', async () => {
    await waitForReport(server, 'the page asked to close', (r) => r.kind === 'closeRequested');
    await session.waitForScreen('the question of the page', app, (snap) => {
      const w = localWindow(snap);
      return w && isShowing(w) && isShowing(find(w, { role: 'push button', name: 'Fermer sans enregistrer' }));
    });
    assert.ok(app.running, 'the application is still running');
  });
  await session.screenshot('2-close-asked');

  await step('"Fermer sans enregistrer": the window closes and the application ends with 0', async () => {
    const snap = await session.snapshot(app.pid);
    await session.click(find(localWindow(snap), { role: 'push button', name: 'Fermer sans enregistrer' }));
    const { code, signal } = await app.waitExit(30000);
    assert.equal(signal, null);
    assert.equal(code, 0);
  });
  assert.equal(await fsp.readFile(setAside, 'utf8'), saved, 'the unsaved line never reached the file');
  assert.ok(fs.lstatSync(document).isFIFO(), 'nothing was written in the pipe\'s place');
  const leftovers = (await fsp.readdir(session.dirs.docs)).filter((n) => n.endsWith('.qora-tmp'));
  assert.deepEqual(leftovers, [], 'no temporary file is left beside it');
});
