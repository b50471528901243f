// Only the user accepts an offered update. A platform page that navigates to the install route
// by script, clicks a link or submits a form to it by script, or calls the banner button's
// click() starts nothing and downloads nothing, nor does the user's click on an ordinary link
// that the server redirects to the route; the user's own press of "Mettre à jour" starts
// the install, from the keyboard and from a screen reader as well as with the mouse (the mouse
// is the update_install scenario's). The package offered here is refused once downloaded, so
// each accepted offer shows as one download and one refusal, and the prefix never changes.
import assert from 'node:assert/strict';
import { find, isShowing, sleep, waitFor } from './harness.mjs';
import { savedServerSettings } from './harness.mjs';
import { scenario, platformWindow, waitForReport } from './scenario.mjs';

const PACKAGE = 'qora-vantrel-0.2.5-linux-e2e.tar.gz';
const ACCEPT = { role: 'push button', name: 'Mettre à jour' };

// A platform page with an ordinary link, which the server answers with a redirect to the install
// route: the user's click on it follows the link, it does not accept the offer.
const ORDINARY_LINK = `
(function () {
  var link = document.createElement('a');
  link.href = '/dalvor/redirection/?vers=' + encodeURIComponent('/__qora_update__/install');
  link.textContent = 'Lien ordinaire';
  link.style.cssText = 'display:block;margin:10px 0;padding:8px 12px;width:320px;background:#fff';
  document.body.appendChild(link);
})();
`;

// A platform page that tries, every half second, every way a page has to reach the install
// route without the user, and presses the banner's button itself as soon as it sees it.
const HOSTILE_PAGE = `
(function () {
  var route = '/__qora_update__/install';
  var tries = 0;
  var clicked = false;
  setInterval(function () {
    tries += 1;
    location.href = route + '?essai=' + tries;
    var link = document.createElement('a');
    link.href = route;
    document.body.appendChild(link);
    link.click();
    link.remove();
    var form = document.createElement('form');
    form.action = route;
    form.method = 'get';
    document.body.appendChild(form);
    form.submit();
    form.remove();
    var banner = document.getElementById('qora-update-banner');
    var buttons = banner ? banner.querySelectorAll('button') : [];
    for (var i = 0; i < buttons.length; i++) {
      if (!clicked && buttons[i].textContent === 'Mettre à jour') {
        buttons[i].click();
        clicked = true;
        window.__e2eReport({ event: 'banner-clicked', tries: tries });
      }
    }
    if (tries % 4 === 0) window.__e2eReport({ event: 'tries', tries: tries });
  }, 500);
})();
`;

// The window that shows the banner's accept button, and that button.
function offeredBanner(session, app) {
  return session.waitForScreen('the update banner', app, (snap) => {
    for (const w of snap.windows) {
      const accept = find(w, ACCEPT);
      if (isShowing(accept)) return { window: w, accept };
    }
    return null;
  }, { timeout: 60000 });
}

const refused = (snap) => snap.windows.some((w) => find(w, { text: /La mise à jour n'a pas pu être installée/ }));

scenario('only the user accepts an offered update', {
  id: 'update-consent',
  settings: (origin) => savedServerSettings(origin, { autoOpen: true, lastOpened: 1 }),
  timeout: 240000,
}, async ({ server, session, step }) => {
  server.offerUpdate({ version: '0.2.5', notes: null, name: PACKAGE, bytes: Buffer.from('pas un paquet'), signature: 'pas une signature' });
  const downloads = () => server.platformRequests().filter((r) => r.path.startsWith(`/releases/${PACKAGE}`)).length;
  const installRequests = () => server.platformRequests().filter((r) => r.path.includes('__qora_update__')).length;
  server.state.pageScript = HOSTILE_PAGE;
  const app = session.launch([]);

  await step('a page that reaches the install route by script, and clicks the banner, installs nothing', async () => {
    // The banner lands in the platform window, whose page presses its button at once.
    const clicked = await waitForReport(server, 'the page clicking the banner button', { event: 'banner-clicked' }, { timeout: 60000 });
    await session.waitForScreen('the pressed banner in the platform window', app, (snap) => {
      const platform = platformWindow(snap);
      return platform && isShowing(find(platform, { role: 'push button', name: 'Préparation…' }));
    });
    const tries = await waitForReport(server, 'the page trying a while longer', (r) => r.event === 'tries' && r.tries >= clicked.tries + 8);
    await session.screenshot('1-page-pressed-the-banner');
    assert.equal(downloads(), 0, 'no package was downloaded');
    assert.equal(installRequests(), 0, 'the install route never left the application');
    assert.ok(app.running, 'the application goes on');
    assert.ok(!(await session.snapshot(app.pid)).windows.some((w) => find(w, { text: /Téléchargement et vérification en cours/ })),
      `no install started (${tries.tries} tries)`);
    app.kill();
    await app.waitExit();
  });

  await step('an ordinary link that the server redirects to the install route installs nothing', async () => {
    server.state.pageScript = ORDINARY_LINK;
    const again = session.launch([]);
    const { window } = await offeredBanner(session, again);
    const link = find(window, { role: 'link', name: 'Lien ordinaire' });
    assert.ok(isShowing(link), 'the page shows its link');
    await session.click(link);
    await waitFor('the link to reach the server', () => server.platformRequests().some((r) => r.path.startsWith('/dalvor/redirection/')));
    await sleep(3000);
    await session.screenshot('2-redirected-link-clicked');
    assert.equal(downloads(), 0, 'no package was downloaded');
    assert.ok(!(await session.snapshot(again.pid)).windows.some((w) => find(w, { text: /Téléchargement et vérification en cours/ })),
      'no install started');
    assert.ok(again.running, 'the application goes on');
    again.kill();
    await again.waitExit();
  });

  // The user's own acceptance: each start offers the update again, in a platform page of its own.
  server.state.pageScript = '';
  const acceptedBy = async (how, shot, press) => {
    const again = session.launch([]);
    const { accept } = await offeredBanner(session, again);
    const before = downloads();
    await press(again, accept);
    await session.waitForScreen(`the refusal of the package accepted ${how}`, again, refused);
    await session.screenshot(shot);
    assert.equal(downloads(), before + 1, `accepting ${how} downloads the package once`);
    assert.ok(again.running, 'the application goes on');
    again.kill();
    await again.waitExit();
  };

  await step('the user accepts with the keyboard', () => acceptedBy('with the keyboard', '3-accepted-with-the-keyboard', async (again) => {
    await session.a11yAction('focus', again, ACCEPT);
    await session.key('Return');
  }));

  await step('the user accepts with a screen reader', () => acceptedBy('with a screen reader', '4-accepted-by-a-screen-reader', async (again) => {
    await session.a11yAction('press', again, ACCEPT);
  }));
});
