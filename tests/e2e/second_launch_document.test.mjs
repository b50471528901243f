// Launching the application again with a document while it runs, as a file manager does: the
// new process hands the document over to the running one and ends; the running one registers
// it and shows it in its local window.
import assert from 'node:assert/strict';
import fsp from 'node:fs/promises';
import path from 'node:path';
import { waitFor, documentTitle } from './harness.mjs';
import { scenario, waitForReport } from './scenario.mjs';

scenario('a second launch with a document reaches the running instance', {
  id: 'second-launch-document',
  local: true,
}, async ({ server, session, step }) => {
  const document = path.join(session.dirs.docs, 'Relevé.xlsx');
  await fsp.writeFile(document, 'PK\u0003\u0004 faux classeur');

  const app = session.launch();
  await step('the first start opens the local home page', () =>
    waitForReport(server, 'the local home page', (r) => r.kind === 'page' && r.page === 'accueil' && r.token === ''));

  await step('a second launch with a document ends by itself, with 0', async () => {
    const second = await session.launchAgain([document]);
    assert.equal(second.signal, null);
    assert.equal(second.code, 0, second.output);
  });
  await step('the running instance opens the document in its local window', async () => {
    const registry = await waitFor('the document in fichiers.json', async () => {
      try {
        const r = await session.readRegistry();
        return r.find(([, file]) => file === document) ? r : null;
      } catch {
        return null;
      }
    });
    const [token] = registry.find(([, file]) => file === document);
    const read = await waitForReport(server, 'the local page reading the document', (r) => r.kind === 'lu' && r.token === token);
    assert.equal(read.url, `qora-local://localhost/dalvor/local/vantrel/?fichier=${token}`);
    assert.equal(read.status, 200);
    assert.equal(read.nom, 'Relevé.xlsx');
    assert.equal(read.contenu, 'PK\u0003\u0004 faux classeur');
    await session.waitForScreen('the local window on the document', app, (snap) =>
      snap.windows.find((w) => documentTitle(w) === 'Classeur local e2e' && w.states.includes('showing')));
  });
  await session.screenshot('1-document');

  assert.ok(app.running, 'the first instance is still the one running');
  const [second] = session.processes.slice(1);
  assert.deepEqual(await session.xWindows(second.pid), [], 'the second launch showed no window of its own');
});
