// The world of one end-to-end scenario: a virtual display and a session bus of its own, a fresh
// home with empty configuration, a copy of the application laid out with its resource folder,
// and stand-ins for the desktop's browser and for the sibling "qora-team" application, so that
// what the application hands to the desktop is recorded instead of opened.
//
// Input goes through the X server (xdotool: pointer, keyboard) and a WM_DELETE_WINDOW client
// message for closing a window, like a window manager's close button. What the user sees is read
// from the accessibility bus (a11y.py), from screenshots, and from what lands on disk and on the
// test platform server.
import { spawn, execFile, execFileSync } from 'node:child_process';
import { promisify } from 'node:util';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

const execFileP = promisify(execFile);
export const HERE = path.dirname(fileURLToPath(import.meta.url));
const SOURCE_DIR = path.resolve(HERE, '../..');

export const config = {
  app: process.env.QORA_E2E_APP || '',
  certDir: process.env.QORA_E2E_CERTS || '',
  closeTool: process.env.QORA_E2E_CLOSE_WINDOW || '',
  python: process.env.QORA_E2E_PYTHON || '/usr/bin/python3',
  output: path.join(process.env.QORA_TEST_OUTPUT || path.join(SOURCE_DIR, 'tests/output'), 'e2e'),
  keep: !!process.env.QORA_E2E_KEEP,
  verbose: !!process.env.QORA_E2E_VERBOSE,
};

export const SCREEN = { width: 1600, height: 1000 };
export const PRODUCT = 'QORA Vantrel';
export const SETTINGS_DIR = 'org.qora.vantrel.desktop';

export function missingPrerequisites() {
  const missing = [];
  if (!config.app || !fs.existsSync(config.app)) missing.push(`application (QORA_E2E_APP=${config.app})`);
  if (!config.certDir || !fs.existsSync(path.join(config.certDir, 'server.pem'))) missing.push(`test authority (QORA_E2E_CERTS=${config.certDir})`);
  if (!config.closeTool || !fs.existsSync(config.closeTool)) missing.push(`close tool (QORA_E2E_CLOSE_WINDOW=${config.closeTool})`);
  for (const tool of ['Xvfb', 'dbus-daemon', 'xdotool', 'import', 'compare']) {
    if (!whichSync(tool)) missing.push(tool);
  }
  // What the user sees is read through the accessibility bus.
  if (!fs.existsSync('/usr/libexec/at-spi-bus-launcher')) missing.push('at-spi2-core');
  try {
    execFileSync(config.python, ['-c', "import gi; gi.require_version('Atspi', '2.0'); from gi.repository import Atspi"], { stdio: 'ignore' });
  } catch {
    missing.push(`${config.python} with python3-gi and gir1.2-atspi-2.0`);
  }
  return missing;
}

function whichSync(name) {
  for (const dir of (process.env.PATH || '').split(':')) {
    if (dir && fs.existsSync(path.join(dir, name))) return path.join(dir, name);
  }
  return null;
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `probe` until it gives a truthy value, and returns it. The time-outs are generous: a
// loaded CI machine is slow, and a condition that holds is seen at once anyway.
export async function waitFor(what, probe, { timeout = 45000, interval = 200 } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  let lastError;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (err) {
      lastError = err;
    }
    if (Date.now() > deadline) {
      const detail = lastError ? ` (last error: ${lastError.message})` : '';
      throw new Error(`timed out after ${timeout} ms waiting for ${what}${detail}`);
    }
    await sleep(interval);
  }
}

function log(...args) {
  if (config.verbose) console.error('[e2e]', ...args);
}

// ---------------------------------------------------------------------------------------------
// Accessibility reader

class A11yReader {
  constructor(env) {
    this.proc = spawn(config.python, [path.join(HERE, 'a11y.py')], {
      env,
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    this.proc.stderr.on('data', (d) => log('a11y:', d.toString().trim()));
    this.proc.stdin.on('error', () => {}); // a reader that died: its requests time out
    this.lines = readline.createInterface({ input: this.proc.stdout });
    // Answers come back in the order of the requests; a request that timed out keeps its place
    // in the queue, so that its late answer is dropped instead of given to the next one.
    this.waiting = [];
    this.lines.on('line', (line) => {
      const next = this.waiting.shift();
      if (next && !next.abandoned) next.answer(line);
    });
  }

  request(line) {
    return new Promise((resolve, reject) => {
      const slot = { abandoned: false };
      const timer = setTimeout(() => {
        slot.abandoned = true;
        reject(new Error('accessibility reader did not answer'));
      }, 20000);
      slot.answer = (answer) => {
        clearTimeout(timer);
        try {
          resolve(JSON.parse(answer));
        } catch (err) {
          reject(err);
        }
      };
      this.waiting.push(slot);
      this.proc.stdin.write(line + '\n');
    });
  }

  close() {
    try {
      this.proc.stdin.end();
      this.proc.kill('SIGTERM');
    } catch {}
  }
}

// ---------------------------------------------------------------------------------------------
// Views of a snapshot

export function textMatches(value, pattern) {
  if (pattern === undefined) return true;
  if (pattern instanceof RegExp) return pattern.test(value);
  return value === pattern;
}

// Elements of a window (or of all windows) matching role, name and text.
export function findAll(where, { role, name, text } = {}) {
  const windows = Array.isArray(where?.windows) ? where.windows : [where];
  const found = [];
  for (const w of windows) {
    for (const node of w.nodes) {
      if (role !== undefined && !textMatches(node.role, role)) continue;
      if (!textMatches(node.name, name)) continue;
      if (!textMatches(node.text, text)) continue;
      found.push(node);
    }
  }
  return found;
}

export function find(where, query) {
  return findAll(where, query)[0] || null;
}

export const isShowing = (node) => node && node.states.includes('showing') && node.extents && node.extents[2] > 0;

// The document title of a window's page (the web document's accessible name).
export function documentTitle(window) {
  const doc = window.nodes.find((n) => n.role === 'document web');
  return doc ? doc.name : '';
}

// The launcher's page is titled "QORA Dalvor" and renamed after the flavour once it has loaded;
// the test pages have titles of their own.
export function isLauncher(window) {
  return ['QORA Dalvor', PRODUCT].includes(documentTitle(window));
}

export function describeSnapshot(snap) {
  return snap.windows
    .map((w) => `${w.role} "${w.name}" [${w.states.join(',')}] ${JSON.stringify(w.extents)} page "${documentTitle(w)}"`)
    .join('\n');
}

// ---------------------------------------------------------------------------------------------
// One application process

class AppProcess {
  constructor(child, logFile) {
    this.child = child;
    this.pid = child.pid;
    this.logFile = logFile;
    this.code = null;
    this.signal = null;
    this.exited = new Promise((resolve) => {
      child.on('exit', (code, signal) => {
        this.code = code;
        this.signal = signal;
        resolve({ code, signal });
      });
    });
  }

  get running() {
    return this.code === null && this.signal === null;
  }

  async waitExit(timeout = 30000) {
    let timer;
    const limit = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`the application did not exit within ${timeout} ms`)), timeout);
    });
    try {
      return await Promise.race([this.exited, limit]);
    } finally {
      clearTimeout(timer);
    }
  }

  output() {
    try {
      return fs.readFileSync(this.logFile, 'utf8');
    } catch {
      return '';
    }
  }

  kill() {
    if (!this.running) return;
    try {
      process.kill(-this.pid, 'SIGKILL'); // its own process group: the web processes go too
    } catch {}
  }
}

// ---------------------------------------------------------------------------------------------
// The scenario's world

export class Session {
  static async start({ scenario, local = false, reportUrl = '', settings = null }) {
    const s = new Session(scenario);
    await s.#setUp({ local, reportUrl, settings });
    return s;
  }

  constructor(scenario) {
    this.scenario = scenario;
    this.processes = [];
    this.children = [];
    this.shots = [];
  }

  async #setUp({ local, reportUrl, settings }) {
    this.root = await fsp.mkdtemp(path.join(process.env.QORA_E2E_WORK_DIR || os.tmpdir(), `qora-e2e-${this.scenario}-`));
    const d = (name) => path.join(this.root, name);
    this.dirs = {
      home: d('home'),
      config: d('config'),
      data: d('data'),
      cache: d('cache'),
      runtime: d('run'),
      tmp: d('tmp'),
      prefix: d('prefix'),
      docs: d('documents'),
    };
    for (const dir of Object.values(this.dirs)) await fsp.mkdir(dir, { recursive: true });
    await fsp.chmod(this.dirs.runtime, 0o700);
    await fsp.mkdir(path.join(this.dirs.home, 'Documents'), { recursive: true });
    this.settingsDir = path.join(this.dirs.config, SETTINGS_DIR);
    this.settingsFile = path.join(this.settingsDir, 'desktop-settings.json');
    this.registryFile = path.join(this.settingsDir, 'fichiers.json');
    this.openedLog = d('opened.log');

    // The application finds its resource folder beside its own folder: <prefix>/bin and
    // <prefix>/share/qora-vantrel, the local mode's pages in "standalone" there.
    const bin = path.join(this.dirs.prefix, 'bin');
    await fsp.mkdir(bin, { recursive: true });
    this.appPath = path.join(bin, 'qora-vantrel');
    try {
      await fsp.link(config.app, this.appPath);
    } catch {
      await fsp.copyFile(config.app, this.appPath);
      await fsp.chmod(this.appPath, 0o755);
    }
    const resources = path.join(this.dirs.prefix, 'share', 'qora-vantrel');
    await fsp.mkdir(resources, { recursive: true });
    if (local) await installStandalone(path.join(resources, 'standalone'), reportUrl);

    if (settings) await this.writeSettings(settings);
    await this.#installDesktopStandIns();

    await this.#startDisplay();
    await this.#startBus();
    this.a11y = new A11yReader(this.env());
    log(`session ${this.scenario} in ${this.root}, display ${this.display}`);
  }

  // The desktop's default applications for web links and for the sibling application's scheme:
  // small scripts that write what they were given into opened.log.
  async #installDesktopStandIns() {
    const apps = path.join(this.dirs.data, 'applications');
    await fsp.mkdir(apps, { recursive: true });
    const recorder = path.join(this.root, 'record-opened.sh');
    await fsp.writeFile(recorder, `#!/bin/sh\nprintf '%s %s\\n' "$1" "$2" >> '${this.openedLog}'\n`);
    await fsp.chmod(recorder, 0o755);
    const entry = (name, kind, mimes) => `[Desktop Entry]
Type=Application
Name=${name}
Exec=${recorder} ${kind} %u
NoDisplay=true
MimeType=${mimes.join(';')};
`;
    await fsp.writeFile(path.join(apps, 'qora-e2e-browser.desktop'),
      entry('Navigateur de test', 'browser', ['x-scheme-handler/http', 'x-scheme-handler/https', 'x-scheme-handler/mailto', 'x-scheme-handler/tel', 'text/html']));
    await fsp.writeFile(path.join(apps, 'qora-e2e-team.desktop'),
      entry('QORA Team de test', 'team', ['x-scheme-handler/qora-team']));
    const defaults = ['http', 'https', 'mailto', 'tel'].map((s) => `x-scheme-handler/${s}=qora-e2e-browser.desktop`);
    defaults.push('text/html=qora-e2e-browser.desktop', 'x-scheme-handler/qora-team=qora-e2e-team.desktop');
    await fsp.writeFile(path.join(this.dirs.config, 'mimeapps.list'), `[Default Applications]\n${defaults.join('\n')}\n`);
  }

  async #startDisplay() {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${SCREEN.width}x${SCREEN.height}x24`, '-nolisten', 'tcp', '-noreset'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
      detached: true,
    });
    this.children.push(xvfb);
    let stderr = '';
    xvfb.stderr.on('data', (d) => { stderr += d; });
    const number = await new Promise((resolve, reject) => {
      let text = '';
      const timer = setTimeout(() => reject(new Error(`Xvfb did not start: ${stderr}`)), 20000);
      xvfb.stdio[3].on('data', (d) => {
        text += d;
        if (text.includes('\n')) {
          clearTimeout(timer);
          resolve(text.trim());
        }
      });
      xvfb.on('exit', () => reject(new Error(`Xvfb ended: ${stderr}`)));
    });
    this.display = `:${number}`;
  }

  async #startBus() {
    const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1', '--nopidfile'], {
      stdio: ['ignore', 'pipe', 'pipe'],
      detached: true,
      env: this.env({ withBus: false }),
    });
    this.children.push(bus);
    this.busAddress = await new Promise((resolve, reject) => {
      let text = '';
      const timer = setTimeout(() => reject(new Error('dbus-daemon did not start')), 20000);
      bus.stdout.on('data', (d) => {
        text += d;
        if (text.includes('\n')) {
          clearTimeout(timer);
          resolve(text.split('\n')[0].trim());
        }
      });
      bus.on('exit', () => reject(new Error('dbus-daemon ended')));
    });
  }

  env({ withBus = true, extra = {} } = {}) {
    // The sanitizers' options reach a sanitizer build of the application run in a scenario, and
    // QORA_HARDWARE_ACCELERATION runs the scenarios with or without accelerated compositing.
    const keep = ['PATH', 'LANG', 'LC_ALL', 'TZ', 'TERM', 'ASAN_OPTIONS', 'UBSAN_OPTIONS', 'TSAN_OPTIONS',
      'QORA_HARDWARE_ACCELERATION'];
    const env = {};
    for (const k of keep) if (process.env[k] !== undefined) env[k] = process.env[k];
    env.LANG = env.LANG && env.LANG !== 'C' ? env.LANG : 'C.UTF-8';
    Object.assign(env, {
      HOME: this.dirs.home,
      XDG_CONFIG_HOME: this.dirs.config,
      XDG_DATA_HOME: this.dirs.data,
      XDG_CACHE_HOME: this.dirs.cache,
      XDG_RUNTIME_DIR: this.dirs.runtime,
      TMPDIR: this.dirs.tmp,
      XDG_DATA_DIRS: '/usr/local/share:/usr/share',
      XDG_CONFIG_DIRS: '/etc/xdg',
      DISPLAY: this.display || '',
    });
    if (withBus && this.busAddress) env.DBUS_SESSION_BUS_ADDRESS = this.busAddress;
    return { ...env, ...extra };
  }

  // Starts the application (the first instance, or a second launch that should hand over to it).
  // `openFiles`: the soft limit of open files it starts with (util-linux's prlimit sets it and
  // then becomes the application, same process).
  launch(args = [], { extraEnv = {}, name, openFiles } = {}) {
    const index = this.processes.length;
    const logFile = path.join(this.root, `app-${index}.log`);
    const out = fs.openSync(logFile, 'w');
    const [program, programArgs] = openFiles
      ? ['prlimit', [`--nofile=${openFiles}:`, '--', this.appPath, ...args]]
      : [this.appPath, args];
    const child = spawn(program, programArgs, {
      env: this.env({ extra: extraEnv }),
      cwd: this.dirs.docs,
      stdio: ['ignore', out, out],
      detached: true,
    });
    fs.closeSync(out);
    const proc = new AppProcess(child, logFile);
    proc.name = name || `launch ${index}`;
    this.processes.push(proc);
    log(`launched ${this.appPath} ${args.join(' ')} pid ${proc.pid}`);
    return proc;
  }

  // A second launch: it should hand its arguments to the running instance and end by itself.
  async launchAgain(args, timeout = 30000) {
    const proc = this.launch(args, { name: `second launch ${args.join(' ')}` });
    try {
      const result = await proc.waitExit(timeout);
      return { ...result, output: proc.output() };
    } catch (err) {
      proc.kill();
      throw new Error(`a second launch did not end by itself: ${err.message}\n${proc.output()}`);
    }
  }

  async snapshot(pid) {
    const answer = await this.a11y.request(`snapshot ${pid}`);
    if (answer.error) throw new Error(answer.error);
    return answer;
  }

  // What a screen reader does to the first showing element of `role` named `name`: "press" runs
  // its default action (a button's press), "focus" gives it the keyboard focus.
  async a11yAction(verb, app, { role, name }) {
    const answer = await this.a11y.request(`${verb} ${app.pid} ${JSON.stringify(role)}, ${JSON.stringify(name)}`);
    if (answer.error) throw new Error(answer.error);
    return answer;
  }

  // Waits until the accessibility tree of the application satisfies `probe(snapshot)`.
  async waitForScreen(what, app, probe, options) {
    let last = null;
    try {
      return await waitFor(what, async () => {
        last = await this.snapshot(app.pid);
        return probe(last);
      }, options);
    } catch (err) {
      const shot = await this.screenshot(`timeout-${what.replace(/[^a-z0-9]+/gi, '-').slice(0, 40)}`).catch(() => '');
      throw new Error(`${err.message}\nwindows:\n${last ? describeSnapshot(last) : '(none)'}\nscreenshot: ${shot}\napplication output:\n${app.output().slice(-3000)}`);
    }
  }

  async xdotool(...args) {
    const { stdout } = await execFileP('xdotool', args.map(String), { env: this.env() });
    return stdout;
  }

  // The application's top-level X windows: id, title, whether mapped, position and size.
  async xWindows(pid) {
    const search = async (...args) => {
      try {
        return (await this.xdotool('search', ...args, '--pid', pid, '--name', '')).split('\n').filter(Boolean);
      } catch {
        return []; // xdotool exits 1 when it finds nothing
      }
    };
    const ids = await search('--all');
    const visible = new Set(await search('--all', '--onlyvisible'));
    const windows = [];
    for (const id of ids) {
      try {
        const geometry = await this.xdotool('getwindowgeometry', id);
        const [, x, y] = geometry.match(/Position: (-?\d+),(-?\d+)/);
        const [, width, height] = geometry.match(/Geometry: (\d+)x(\d+)/);
        const name = (await this.xdotool('getwindowname', id)).replace(/\n$/, '');
        windows.push({ id: Number(id), name, mapped: visible.has(id), x: +x, y: +y, width: +width, height: +height });
      } catch {} // gone meanwhile
    }
    // Only real windows: GTK's 10x10 leader windows and 1x1 helpers are left out.
    return windows.filter((w) => w.width > 100 && w.height > 100);
  }

  // The X window of an accessible window, matched by its position and size on screen.
  async xWindowOf(pid, a11yWindow) {
    const [x, y, width, height] = a11yWindow.extents;
    const windows = await this.xWindows(pid);
    return windows.find((w) => w.mapped && w.x === x && w.y === y && w.width === width && w.height === height) || null;
  }

  async click(node, { button = 1 } = {}) {
    if (!node || !node.extents) throw new Error('nothing to click');
    const [x, y, w, h] = node.extents;
    const cx = Math.round(x + w / 2);
    const cy = Math.round(y + h / 2);
    await this.xdotool('mousemove', '--sync', cx, cy);
    await this.xdotool('click', button);
  }

  async type(text) {
    await this.xdotool('type', '--delay', '30', '--', text);
  }

  async key(...keys) {
    await this.xdotool('key', '--delay', '40', ...keys);
  }

  // What a window manager sends when the user clicks a window's close button.
  async requestClose(xWindow) {
    await execFileP(config.closeTool, [String(xWindow.id)], { env: this.env() });
  }

  // The screen lags behind the page: the accessibility tree follows the document at once, the
  // pixels come when the web process has painted (slowly on a loaded machine). A screenshot is
  // kept once the screen has stopped changing: three captures in a row that differ by fewer
  // pixels than a text caret has (it may blink) and show a painted page, or after some seconds
  // whatever it shows.
  async screenshot(name, { settleMs = 15000 } = {}) {
    await fsp.mkdir(config.output, { recursive: true });
    const file = path.join(config.output, `${this.scenario}-${name}.png`);
    const scratch = path.join(this.root, 'capture');
    const capture = async (target) => execFileP('import', ['-window', 'root', target], { env: this.env() });
    const differing = async (a, b) => {
      try {
        await execFileP('compare', ['-metric', 'AE', a, b, 'null:']);
        return 0;
      } catch (err) {
        // compare exits 1 when the images differ and prints the count on standard error.
        const count = Number(String(err.stderr || '').trim());
        return Number.isFinite(count) ? count : Infinity;
      }
    };
    // A window that is mapped but not painted yet is one flat colour on the black display: a
    // calm screen only counts once it shows more than a handful of colours.
    const painted = async (image) => {
      const { stdout } = await execFileP('identify', ['-format', '%k', image]);
      return Number(String(stdout).trim()) > 8;
    };
    const deadline = Date.now() + settleMs;
    let previous = `${scratch}-0.png`;
    await capture(previous);
    let calm = 0;
    for (let i = 1; Date.now() < deadline && calm < 2; i++) {
      await sleep(250);
      const next = `${scratch}-${i}.png`;
      await capture(next);
      calm = (await differing(previous, next)) < 60 ? calm + 1 : 0;
      if (calm === 2 && !(await painted(next))) calm = 0;
      await fsp.rm(previous, { force: true });
      previous = next;
    }
    await fsp.rename(previous, file);
    this.shots.push(file);
    return file;
  }

  // Lines "browser <url>" and "team <url>" written by the desktop stand-ins.
  async opened() {
    try {
      return (await fsp.readFile(this.openedLog, 'utf8')).split('\n').filter(Boolean).map((line) => {
        const [kind, ...rest] = line.split(' ');
        return { kind, url: rest.join(' ').trim() };
      });
    } catch {
      return [];
    }
  }

  async writeSettings(settings) {
    await fsp.mkdir(this.settingsDir, { recursive: true });
    await fsp.writeFile(this.settingsFile, JSON.stringify(settings, null, 2));
  }

  async readSettings() {
    return JSON.parse(await fsp.readFile(this.settingsFile, 'utf8'));
  }

  async readRegistry() {
    return JSON.parse(await fsp.readFile(this.registryFile, 'utf8'));
  }

  async stop({ failed = false } = {}) {
    for (const p of this.processes) p.kill();
    this.a11y?.close();
    for (const child of this.children.reverse()) {
      try {
        process.kill(-child.pid, 'SIGTERM');
      } catch {}
    }
    if (failed || config.keep) {
      console.error(`[e2e] kept ${this.root}`);
      for (const p of this.processes) {
        const out = p.output();
        if (out) console.error(`[e2e] output of ${p.name} (pid ${p.pid}):\n${out.slice(-4000)}`);
      }
    } else {
      await fsp.rm(this.root, { recursive: true, force: true }).catch(() => {});
    }
  }
}

// The offline pages of the local mode, with the address where they report what they see.
async function installStandalone(target, reportUrl) {
  const source = path.join(HERE, 'fixtures', 'standalone');
  await fsp.cp(source, target, { recursive: true });
  for (const file of await listFiles(target)) {
    if (!/\.(html|js)$/.test(file)) continue;
    const text = await fsp.readFile(file, 'utf8');
    if (text.includes('__E2E_REPORT_URL__')) await fsp.writeFile(file, text.replaceAll('__E2E_REPORT_URL__', reportUrl));
  }
}

async function listFiles(dir) {
  const out = [];
  for (const entry of await fsp.readdir(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...await listFiles(full));
    else out.push(full);
  }
  return out;
}

// Settings as a user who saved the test server earlier would have them.
export function savedServerSettings(origin, { autoOpen = false, lastOpened = 0, label = 'Serveur e2e', window } = {}) {
  const url = `${origin}/`;
  return {
    version: 1,
    active: url,
    auto_open: autoOpen,
    servers: [{ url, label, last_ok: 0, last_latency_ms: 0, last_opened: lastOpened }],
    window: window || { width: 1440.0, height: 920.0, maximized: false, zoom: 1.0 },
  };
}
