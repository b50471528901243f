// The launcher's page lives in a web process of its own. When that process dies (an engine crash,
// the memory limit), the window loads its page again in a new one: the launcher checks its server
// again and answers the user as before, instead of staying frozen with nobody behind it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { find, isShowing, savedServerSettings, waitFor } from './harness.mjs';
import { scenario, launcherHome, fromProbe } from './scenario.mjs';

// The web processes the application started, at any depth below it (a sandbox may stand
// between): WebKit's page processes, not its network process.
function webProcesses(app) {
  const rows = execFileSync('ps', ['-e', '-o', 'pid=,ppid=,args=']).toString().trim().split('\n')
    .map((line) => line.trim().match(/^(\d+)\s+(\d+)\s+(.*)$/)).filter(Boolean)
    .map(([, pid, ppid, args]) => ({ pid: Number(pid), ppid: Number(ppid), args }));
  const below = new Set([app.pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const row of rows) {
      if (!below.has(row.pid) && below.has(row.ppid)) { below.add(row.pid); grew = true; }
    }
  }
  return rows.filter((row) => below.has(row.pid) && /^\S*\/WebKitWebProcess\s/.test(row.args)).map((row) => row.pid);
}

scenario('the launcher comes back when its page process dies', {
  id: 'page-process-crash',
  settings: (origin) => savedServerSettings(origin, { autoOpen: false }),
}, async ({ server, session, step }) => {
  const app = session.launch();
  await step('the launcher shows its server as available', () => launcherHome(session, app));

  const killed = await step('the page process dies', () => {
    const processes = webProcesses(app);
    assert.equal(processes.length, 1, `one page process for the launcher (found ${processes.join(', ')})`);
    process.kill(processes[0], 'SIGKILL');
    return processes[0];
  });
  const probesBefore = server.platformRequests().filter(fromProbe).length;

  await step('the launcher loads again in a new process and checks its server again', async () => {
    await waitFor('a new page process', () => {
      const now = webProcesses(app);
      return now.length === 1 && now[0] !== killed;
    }, { timeout: 30000 });
    await waitFor('a new check of the server', () => server.platformRequests().filter(fromProbe).length > probesBefore,
      { timeout: 30000 });
    const launcher = await launcherHome(session, app);
    assert.ok(isShowing(find(launcher, { role: 'push button', name: /^Ouvrir la plateforme/ })), 'the launcher answers again');
  });
  await session.screenshot('1-launcher-after-its-page-process-died');
  assert.ok(app.running, 'the application itself went on');
});
