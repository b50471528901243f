// Whatever stands under the names of the settings file and of the seed file, the application
// starts as usual: a named pipe, a link to an endless device or a file far beyond any real
// settings neither hold the start up nor fill the memory. The launcher greets the user as on a
// first use, and the odd files are left exactly as they were.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import path from 'node:path';
import { find, isLauncher, isShowing } from './harness.mjs';
import { scenario } from './scenario.mjs';

// The usual start of the launcher on a loaded machine is a few seconds; a minute covers any load.
const USUAL_START_MS = 60000;
// The launcher's process stays far below this; the files' contents would take it far beyond.
const MOST_RESIDENT_BYTES = 1536 * 1024 * 1024;
const LIMIT = 16 * 1024 * 1024;

const pipe = (file) => execFileSync('mkfifo', ['-m', '600', file]);
const linkToZero = (file) => fs.symlinkSync('/dev/zero', file);
// A settings record the application would take, padded with white space beyond the limit.
const paddedRecord = (file) => fs.writeFileSync(file, JSON.stringify({
  version: 1,
  active: 'https://padded.example/',
  servers: [{ url: 'https://padded.example/', label: 'Serveur rembourré' }],
}) + ' '.repeat(LIMIT));
// A gigabyte that takes no room on the disk.
const sparseGigabyte = (file) => {
  fs.writeFileSync(file, 'padded.example');
  fs.truncateSync(file, 1024 * 1024 * 1024);
};

const STARTS = [
  { what: 'settings a named pipe, seed a link to /dev/zero', settings: pipe, seed: linkToZero },
  { what: 'settings a link to /dev/zero, seed a named pipe', settings: linkToZero, seed: pipe },
  { what: 'settings a valid record beyond the limit, seed a sparse gigabyte', settings: paddedRecord, seed: sparseGigabyte },
];

// What lstat tells of a file: its kind, its link target, its size and its time of change.
function describe(file) {
  const s = fs.lstatSync(file);
  const kind = s.isFIFO() ? 'pipe' : s.isSymbolicLink() ? `link to ${fs.readlinkSync(file)}` : s.isFile() ? 'file' : 'other';
  return { kind, size: s.size, mtimeMs: s.mtimeMs, ino: s.ino };
}

function residentBytes(pid) {
  try {
    const found = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
    return found ? Number(found[1]) * 1024 : 0;
  } catch {
    return 0;
  }
}

scenario('odd settings and seed files neither hold up the start nor change', { id: 'odd-settings-files' }, async ({ session, step }) => {
  const seedFile = path.join(session.settingsDir, 'server-url.txt');
  for (const [index, start] of STARTS.entries()) {
    await step(`start ${index + 1}: ${start.what}`, async () => {
      await fsp.rm(session.settingsDir, { recursive: true, force: true });
      await fsp.mkdir(session.settingsDir, { recursive: true });
      start.settings(session.settingsFile);
      start.seed(seedFile);
      const before = { settings: describe(session.settingsFile), seed: describe(seedFile) };

      const app = session.launch();
      let peak = 0;
      const watch = setInterval(() => {
        peak = Math.max(peak, residentBytes(app.pid));
        if (peak > MOST_RESIDENT_BYTES) app.kill();
      }, 100);
      try {
        await session.waitForScreen('the welcome screen of the launcher', app, (snap) => {
          if (!app.running) throw new Error(`the application ended (peak resident ${peak} bytes)`);
          const launcher = snap.windows.find(isLauncher);
          const entry = launcher && find(launcher, { role: 'entry', name: 'Adresse du serveur' });
          return isShowing(entry) && find(launcher, { role: 'heading', name: 'Ajouter votre compte QORA' });
        }, { timeout: USUAL_START_MS });
      } finally {
        clearInterval(watch);
      }
      assert.ok(app.running, `the application is still running (peak resident ${peak} bytes)`);
      assert.ok(peak <= MOST_RESIDENT_BYTES, `peak resident ${peak} bytes`);
      if (index === 0) await session.screenshot('welcome-despite-odd-files');

      assert.deepEqual({ settings: describe(session.settingsFile), seed: describe(seedFile) }, before,
        'the settings and seed files are left as they were');
      assert.deepEqual((await fsp.readdir(session.settingsDir)).sort(), ['desktop-settings.json', 'server-url.txt']);
      app.kill();
      await app.waitExit(10000);
    });
  }
});
