// A page cannot lock the user out of its window with dialogs. One platform page asks to print
// again and again, another starts downloads without end; the user cancels the dialog once and
// then clicks the window's close button, which closes the window (the platform window's X window
// is found before, so that the close follows the cancel at once, as a user's click would).
import assert from 'node:assert/strict';
import { find, findAll, isLauncher, isShowing, waitFor, savedServerSettings } from './harness.mjs';
import { scenario, openPlatformFromLauncher, waitForReport } from './scenario.mjs';

const HOME_PATH = '/dalvor/app/vantrel/';

// Buttons the platform pages add to their navigation: [text, what the click starts].
const LOOPS = [
  ['Imprimer sans fin', 'for (;;) window.print();'],
  ['Télécharger sans fin', `setInterval(() => {
    const a = document.createElement('a');
    a.href = '/dalvor/piece-jointe/encore.csv'; a.download = 'encore.csv';
    document.body.appendChild(a); a.click(); a.remove();
  }, 20);`],
];

const homeWindow = (snap) =>
  snap.windows.find((w) => w.nodes.some((n) => n.role === 'document web' && n.name.includes(`Dalvor e2e ${HOME_PATH}`))) || null;

scenario('a page that loops print or download requests still lets the user close its window', {
  id: 'page-dialog-loops',
  settings: (origin) => savedServerSettings(origin),
  timeout: 280000,
}, async ({ server, session, step }) => {
  server.state.pageScript = `for (const [text, loop] of ${JSON.stringify(LOOPS)}) {
    const b = document.createElement('button'); b.type = 'button'; b.textContent = text;
    b.onclick = () => setTimeout(() => eval(loop), 0);
    document.querySelector('nav').appendChild(b);
  }`;
  const app = session.launch();

  const loopThenClose = async (button, dialogWhat, dialogTitle, shot) => {
    await step(`open the platform from the launcher for "${button}"`, async () => {
      await openPlatformFromLauncher(session, app);
      await waitForReport(server, 'the platform home page',
        (r) => r.event === 'load' && r.url.startsWith(`${server.origin}${HOME_PATH}`) && r.at > (loopThenClose.since || 0));
      loopThenClose.since = Date.now();
    });
    await step(`"${button}": the user cancels the ${dialogWhat}, then closes the window`, async () => {
      const snap = await session.waitForScreen(`"${button}" on the platform window`, app, (s) => {
        const w = homeWindow(s);
        return w && isShowing(find(w, { role: 'push button', name: button })) ? s : null;
      });
      const platform = await waitFor('the platform window on screen', async () =>
        (await session.xWindows(app.pid)).find((w) => w.mapped && w.name.startsWith(`Dalvor e2e ${HOME_PATH}`)));
      await session.click(find(homeWindow(snap), { role: 'push button', name: button }));
      await session.waitForScreen(`the ${dialogWhat}`, app, (s) =>
        s.windows.find((w) => dialogTitle.test(w.name) && w.states.includes('showing')));
      const cancel = await session.waitForScreen(`the cancel button of the ${dialogWhat}`, app, (s) =>
        findAll(s, { role: 'push button', name: /^_?(Cancel|Annuler)$/ }).find(isShowing));
      await session.click(cancel);
      // The page asks again at once; once the dialog has gone, the user goes for the close button.
      await session.waitForScreen(`the ${dialogWhat} gone`, app, (s) =>
        !s.windows.some((w) => dialogTitle.test(w.name) && w.states.includes('showing')) && s);
      await session.requestClose(platform);
      await waitFor('the platform window gone', async () =>
        !(await session.xWindows(app.pid)).some((w) => w.mapped && w.name.startsWith(`Dalvor e2e ${HOME_PATH}`)),
      { timeout: 10000 });
      await session.waitForScreen('the launcher back', app, (s) => s.windows.find((w) => isLauncher(w) && w.states.includes('showing')));
      await session.screenshot(shot);
    });
  };

  await loopThenClose('Imprimer sans fin', 'print dialog', /^(Print|Imprimer)$/, '1-launcher-after-closing-the-printing-page');
  await loopThenClose('Télécharger sans fin', '"Enregistrer sous" dialog', /^Enregistrer sous$/, '2-launcher-after-closing-the-downloading-page');
  assert.ok(app.running, 'the application runs on');
});
