// A user who signed in to the platform is still signed in after the application restarts: the
// platform's persistent cookie is kept on disk with the website data of the platform windows
// (under the XDG data folder), and the next start sends it with its first request.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { waitFor, savedServerSettings, SETTINGS_DIR } from './harness.mjs';
import { scenario, launcherHome, waitForReport, platformWindow, fromWebView } from './scenario.mjs';
import { SESSION_COOKIE } from './server.mjs';

const mappedWindows = async (session, app) => (await session.xWindows(app.pid)).filter((w) => w.mapped);
const cookieHeader = (r) => r.headers.cookie || '';

scenario('a signed-in session survives a restart of the application', {
  id: 'signed-in-session',
  settings: (origin) => savedServerSettings(origin, { autoOpen: true }),
}, async ({ server, session, step }) => {
  const home = `${server.origin}/dalvor/app/vantrel/?qora_app=dalvor`;
  const value = `e2e-${process.pid}-${Date.now()}`;
  server.setSessionCookie(value);

  const first = session.launch();
  // Automatic opening is on: the platform opens by itself.
  await step('the platform opens and the user signs in', async () => {
    await waitForReport(server, 'the platform home page', { kind: 'page', event: 'load', url: home });
    const answered = server.platformRequests().filter((r) => fromWebView(r) && r.path.startsWith('/dalvor/'));
    assert.ok(answered.length > 0, 'the platform window asked for its page');
    assert.ok(!answered.some((r) => cookieHeader(r).includes(SESSION_COOKIE)), 'no session before signing in');
  });
  await session.waitForScreen('the platform window', first, (snap) => platformWindow(snap));
  await session.screenshot('1-signed-in');

  await step('the user closes the platform window and then the launcher', async () => {
    const [main] = await mappedWindows(session, first);
    await session.requestClose(main);
    await launcherHome(session, first);
    const [launcher] = await mappedWindows(session, first);
    await session.requestClose(launcher);
    const { code, signal } = await first.waitExit(30000);
    assert.equal(signal, null);
    assert.equal(code, 0);
  });

  await step('the website data of the platform windows is on disk in the XDG data folder', () => {
    const cookies = path.join(session.dirs.data, SETTINGS_DIR, 'cookies.sqlite');
    assert.ok(fs.existsSync(cookies), `${cookies} exists`);
  });

  // From here on the server no longer signs anyone in: only a kept cookie can come back.
  server.setSessionCookie(null);
  const before = server.platformRequests().length;
  const second = session.launch();
  const request = await step('the next start opens the platform by itself', () =>
    waitFor('the first platform page request of the new start', async () =>
      server.platformRequests().slice(before).find((r) => fromWebView(r) && r.path.startsWith('/dalvor/app/'))));
  await step('and its request carries the session cookie', () => {
    assert.ok(cookieHeader(request).split(/;\s*/).includes(`${SESSION_COOKIE}=${value}`),
      `cookie header: "${cookieHeader(request)}"`);
  });
  await session.waitForScreen('the platform window of the new start', second, (snap) => platformWindow(snap));
  await session.screenshot('2-still-signed-in');
});
