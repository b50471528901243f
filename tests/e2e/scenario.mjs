// Shared frame of a scenario: prerequisites, the test server, the session, and the record of
// the screenshots taken. A scenario is one node:test test made of named steps that run in order;
// a failing step stops the scenario and says which step it was.
import { test } from 'node:test';
import { Session, config, missingPrerequisites, find, isLauncher, isShowing, waitFor, documentTitle } from './harness.mjs';
import { startPlatformServer } from './server.mjs';

// Runs `body({ server, session, step })`. Options: local (install the offline pages),
// settings (a function of the server origin giving the settings file to start with), blockedBy
// (why the scenario cannot pass yet: a part of the application it needs is missing or broken;
// the scenario is reported as skipped with that reason, unless QORA_E2E_RUN_BLOCKED is set).
export function scenario(name, options, body) {
  const missing = missingPrerequisites();
  let skip = missing.length ? `missing: ${missing.join(', ')}` : false;
  if (!skip && options.blockedBy && !process.env.QORA_E2E_RUN_BLOCKED) skip = `blocked: ${options.blockedBy}`;
  if (skip) console.log(`# ${name}: skipped, ${skip}`);
  // CTest reads this exit code as "skipped" (SKIP_RETURN_CODE), with the reason printed above.
  if (skip) process.exitCode = 77;
  test(name, { skip, timeout: options.timeout || 240000 }, async (t) => {
    const server = await startPlatformServer({
      certDir: config.certDir,
      log: config.verbose ? (line) => console.error('[server]', line) : () => {},
    });
    const session = await Session.start({
      scenario: options.id,
      local: !!options.local,
      reportUrl: server.reportUrl,
      settings: options.settings ? options.settings(server.origin) : null,
    });
    let failed = true;
    let current = '';
    const step = async (what, fn) => {
      current = what;
      t.diagnostic(`step: ${what}`);
      return fn();
    };
    try {
      await body({ server, session, step, t });
      failed = false;
    } catch (err) {
      await session.screenshot('failure').catch(() => {});
      err.message = `[${current}] ${err.message}`;
      throw err;
    } finally {
      for (const shot of session.shots) t.diagnostic(`screenshot: ${shot}`);
      await session.stop({ failed });
      await server.close();
    }
  });
}

// The launcher's home view once its check of the active server has answered; gives the
// launcher window of that snapshot.
export async function launcherHome(session, app, { status = 'Serveur disponible' } = {}) {
  return session.waitForScreen(`the launcher's home view with "${status}"`, app, (snap) => {
    const launcher = snap.windows.find(isLauncher);
    if (!launcher || !launcher.states.includes('showing')) return null;
    const title = find(launcher, { text: status });
    return isShowing(title) && find(launcher, { role: 'heading', name: /^Serveur e2e$/ }) ? launcher : null;
  });
}

// The user presses the launcher's large "Ouvrir la plateforme" button.
export async function openPlatformFromLauncher(session, app) {
  const launcher = await launcherHome(session, app);
  const button = find(launcher, { role: 'push button', name: /^Ouvrir la plateforme/ });
  if (!isShowing(button)) throw new Error('no "Ouvrir la plateforme" button on the launcher');
  await session.click(button);
}

// The first report of a page matching `match` (an object of expected fields, or a function).
export function waitForReport(server, what, match, options) {
  const test = typeof match === 'function' ? match : (r) => Object.entries(match).every(([k, v]) => r[k] === v);
  return waitFor(what, () => server.reports().find(test), options);
}

// The platform window of a snapshot: its page is one of the test platform's.
export function platformWindow(snap, pathPrefix = '') {
  return snap.windows.find((w) => documentTitle(w).startsWith(`Dalvor e2e ${pathPrefix}`)) || null;
}

// The requests of the application's web views (WebKit) and of its connection probe.
export const fromProbe = (r) => /^QORA-Dalvor-Desktop\//.test(r.headers['user-agent'] || '');
export const fromWebView = (r) => /AppleWebKit/.test(r.headers['user-agent'] || '');
