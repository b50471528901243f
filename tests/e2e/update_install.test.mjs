// The updater end to end, in a temporary install prefix: the automatic check finds a newer
// release on the test platform's update service and offers it in a banner; an altered package
// is refused and leaves the prefix byte for byte as it was; the genuine package (signed with the
// test build's updater key) is checked, its program started to answer its version, put in place,
// and the application restarts into it without a critical warning.
import assert from 'node:assert/strict';
import path from 'node:path';
import { find, isLauncher, isShowing, waitFor } from './harness.mjs';
import { savedServerSettings } from './harness.mjs';
import { currentRelease, installCurrent, newerRelease, releasesBlockedBy, runsProgram, treeOf } from './releases.mjs';
import { scenario } from './scenario.mjs';

// The launcher once it shows the update banner's accept button.
function offeredBanner(session, app) {
  return session.waitForScreen('the update banner', app, (snap) => {
    const launcher = snap.windows.find(isLauncher);
    const accept = launcher && find(launcher, { role: 'push button', name: 'Mettre à jour' });
    return isShowing(accept) ? { launcher, accept } : null;
  }, { timeout: 60000 });
}

scenario('an offered update is refused when altered, installed and started when genuine', {
  id: 'update-install',
  settings: (origin) => savedServerSettings(origin, { autoOpen: false }),
  blockedBy: releasesBlockedBy,
  timeout: 280000,
}, async ({ server, session, step }) => {
  const prefix = session.dirs.prefix;
  const program = path.join(prefix, 'bin/qora-vantrel');
  const release = await step('the running release is installed from its package', () => {
    const work = path.join(session.root, 'release');
    const current = currentRelease(work);
    installCurrent(current, prefix);
    return newerRelease(current, '0.2.5', work);
  });

  await step('an altered package is refused and the prefix is left as it was', async () => {
    const altered = Buffer.from(release.bytes);
    altered[altered.length - 200] ^= 0xff;
    server.offerUpdate({ version: '0.2.5', notes: 'Corrections de l’essai.', name: release.name, bytes: altered, signature: release.signature });
    const before = treeOf(prefix);
    const app = session.launch([]);
    const { launcher, accept } = await offeredBanner(session, app);
    assert.ok(find(launcher, { text: /Version 0\.2\.5 disponible \(vous utilisez la 0\.2\.4\)\./ }), 'the offer names both versions');
    assert.ok(find(launcher, { text: /Vos documents et vos réglages sont conservés\./ }), 'and keeps the documents');
    assert.ok(isShowing(find(launcher, { role: 'push button', name: 'Plus tard' })), '"Plus tard" is offered');
    await session.screenshot('1-update-offered');
    await session.click(accept);
    await session.waitForScreen('the refusal', app, (snap) => {
      const shown = snap.windows.find(isLauncher);
      return shown && find(shown, { text: /La mise à jour n'a pas pu être installée : la signature ne correspond pas au paquet téléchargé/ });
    });
    await session.screenshot('2-altered-package-refused');
    assert.deepEqual(treeOf(prefix), before);
    assert.ok(app.running, 'the application goes on');
    app.kill();
    await app.waitExit();
  });

  await step('the genuine package is installed and the new program starts', async () => {
    server.offerUpdate({ version: '0.2.5', notes: null, name: release.name, bytes: release.bytes, signature: release.signature });
    const app = session.launch([]);
    await waitFor('the installed release to run', () => runsProgram(app.pid, program));
    const { accept } = await offeredBanner(session, app);
    const packageRequests = () =>
      server.platformRequests().filter((r) => r.path === `/releases/${release.name}`).length;
    const fetchedBefore = packageRequests();
    await session.click(accept);
    // The offer is withdrawn once this start has fetched the package, not before (a quick machine
    // would otherwise answer its request with 404), so that the restarted release is offered nothing.
    await waitFor('the package to be fetched', () => packageRequests() > fetchedBefore, { timeout: 60000 });
    server.state.update = null;
    const installed = await waitFor('the new program to start', () => {
      if (!app.running || !runsProgram(app.pid, program)) return null;
      // The program's file is replaced by the install: once the process runs the file in place,
      // that file is the new release's.
      const tree = treeOf(prefix);
      return tree['bin/qora-vantrel'] === treeOf(release.tree)['bin/qora-vantrel'] ? tree : null;
    }, { timeout: 90000 });
    for (const [name, entry] of Object.entries(treeOf(release.tree))) {
      assert.equal(installed[name], entry, `${name} is the new release's`);
    }
    assert.ok(!Object.keys(installed).some((name) => name.startsWith('.qora-vantrel-update-')), `no unpacking folder is left: ${Object.keys(installed).filter((n) => n.startsWith('.')).join(' ')}`);
    await session.waitForScreen('the launcher of the new program', app, (snap) => {
      const launcher = snap.windows.find(isLauncher);
      return launcher && launcher.states.includes('showing');
    });
    await session.screenshot('3-restarted-into-the-new-release');
    assert.ok(app.running, 'the restarted application runs in the same process');
    // The bus name was given up while the application was still registered on the bus.
    assert.ok(!/CRITICAL/.test(app.output()), `the restart logs no critical warning:\n${app.output().slice(-3000)}`);
  });
});
