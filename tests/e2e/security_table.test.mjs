// The security table: what hostile navigations, deep links and document paths do to the real
// application. Each row says what must happen; the scenarios below drive the rows through the
// running program and check that nothing foreign ever loads in a window of the application,
// that what is refused leaves no trace, and that the program neither hangs nor ends.
//
// | where | what | what must happen |
// |---|---|---|
// | main window | a link the server redirects to another site, to plain http, outside the platform routes | the browser gets the target; the window never loads it |
// | main window | a link the server redirects to a cloud page | the sibling application gets it |
// | main window | a link the server redirects to javascript: | the engine stops it; nothing runs, nothing opens |
// | main window | a link the server redirects to a local file | the engine's web process ends; the window gets its page back |
// | main window | a redirect on the same server | loads in place |
// | pop-up | a new window whose first load redirects to another site | never loaded, nothing handed over; the pop-up stays empty |
// | frame | link, _top link, _blank link, window.open towards another site, by the user | the browser gets it; nothing loads |
// | frame | a frame of another site; a frame leaving, taking the page away or opening a window on its own; a frame redirected away, to javascript: or data: | nothing loads, nothing opens |
// | pop-up with frames | a frame's _top link to another site | the browser gets it |
// | local window and its pop-up | links and windows towards the platform | the browser gets them |
// | local window | a link to a local file or to the file service; a frame of the platform; leaving on its own | nothing loads, nothing opens |
// | deep links, first and second launch | see REFUSED_LINKS | nothing loads, the launcher comes forward, the launch ends with 0 |
// | deep link | credentials before the host | the page opens; the credentials never reach the server |
// | documents, first and second launch | see REFUSED_DOCUMENTS | nothing registered, the launch ends with 0 |
// | documents | see OPENED_DOCUMENTS | registered and read whole, the name reaches the page whole |
// | documents | a registered document replaced by a pipe or a device | the read answers at once with the reason in words |
//
// Rows proven elsewhere through the real program, not repeated here:
// - a platform link or window.open to another site, to the settings route, to a cloud page, and
//   a same-server window (e2e navigation, e2e platform_page);
// - a valid deep link on a second launch (e2e second_launch_link), a valid document on a second
//   launch (e2e second_launch_document), a relative document path given from another folder and
//   a deep link without a server (display RoutingDisplay.*);
// - every navigation and new-window request reaches the policy once, the engine builds no window
//   of its own (display scenario_navigation).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fsp from 'node:fs/promises';
import path from 'node:path';
import { find, isShowing, isLauncher, waitFor, savedServerSettings, documentTitle } from './harness.mjs';
import { scenario, launcherHome, openPlatformFromLauncher, waitForReport, platformWindow, fromWebView } from './scenario.mjs';

// ---------------------------------------------------------------------------------------------
// Navigation and new windows from frames and redirects

// `click`: the element the user presses (role, name); `browser`/`team`: what must reach the
// desktop (a function of the server's origins), null for nothing at all; `never`: paths of the
// server that must never be loaded by the application.
const REDIRECT_ROWS = [
  { click: ['link', 'Redirection vers un autre site'], browser: (s) => `${s.otherOrigin}/dalvor/redirige-ailleurs/`,
    never: ['/dalvor/redirige-ailleurs/'], why: 'a redirect to another site opens in the browser, not in the window' },
  { click: ['link', 'Redirection vers http'], browser: (s) => `http://127.0.0.1:${s.port}/dalvor/redirige-http/`,
    never: ['/dalvor/redirige-http/'], why: 'a redirect to plain http opens in the browser, not in the window' },
  { click: ['link', 'Redirection hors des routes'], browser: (s) => `${s.origin}/admin/redirige/`,
    never: ['/admin/redirige/'], why: 'a redirect outside the platform routes opens in the browser' },
  { click: ['link', 'Redirection vers le cloud'], team: 'qora-team://open?path=%2Fcloud%2Fredirige%2F',
    never: ['/cloud/redirige/'], why: 'a redirect to a cloud page goes to the sibling application' },
];

// Acted on in the frame of the platform's own server, inside the page "/dalvor/cadres/".
const FRAME_ROWS = [
  { click: ['link', 'Cadre : lien vers un autre site'], browser: (s) => `${s.otherOrigin}/dalvor/cadre-lien/`,
    never: ['/dalvor/cadre-lien/'], why: 'a frame following a link to another site: the browser' },
  { click: ['link', 'Cadre : lien _top vers un autre site'], browser: (s) => `${s.otherOrigin}/dalvor/cadre-lien-haut/`,
    never: ['/dalvor/cadre-lien-haut/'], why: 'a frame link taking the whole page to another site: the browser' },
  { click: ['link', 'Cadre : lien _blank vers un autre site'], browser: (s) => `${s.otherOrigin}/dalvor/cadre-lien-blank/`,
    never: ['/dalvor/cadre-lien-blank/'], why: 'a frame link opening another site in a new window: the browser' },
  { click: ['push button', 'Cadre : fenêtre d’un autre site'], browser: (s) => `${s.otherOrigin}/dalvor/cadre-fenetre/`,
    never: ['/dalvor/cadre-fenetre/'], why: 'window.open of another site from a frame: the browser' },
];

// Paths that frames try to reach on their own, without the user: nothing loads, nothing opens.
const UNATTENDED_FRAME_PATHS = [
  '/dalvor/cadre-etranger/', // a frame of another site in a platform page
  '/dalvor/cadre-soi/', // a frame navigating itself to another site
  '/dalvor/cadre-haut/', // a frame taking the whole page to another site
  '/dalvor/cadre-fenetre-seule/', // a frame opening a window of another site
  '/dalvor/cadre-redirige/', // a frame of the platform redirected to another site
  // Frames of the platform redirected to javascript: and data:: the engine stops a redirect to
  // anything but http(s), so their scripts never run. (A frame redirected to file: takes the
  // engine's web process down; the window gets its page back once, see the main-window row.)
  '/dalvor/cadre-redirige-js/',
  '/dalvor/cadre-redirige-data/',
];

scenario('security table: frames and redirects never bring a foreign page into a window', {
  id: 'security-navigation',
  settings: (origin) => savedServerSettings(origin),
}, async ({ server, session, step }) => {
  server.state.securityHome = true;
  const app = session.launch();
  await step('open the platform from the launcher', () => openPlatformFromLauncher(session, app));
  await waitForReport(server, 'the index page', { kind: 'page', event: 'load', url: `${server.origin}/dalvor/app/vantrel/?qora_app=dalvor` });

  const loadedInApp = (prefix) => server.platformRequests().some((r) => fromWebView(r) && r.path.startsWith(prefix));
  const press = async (pagePath, [role, name]) => {
    const snap = await session.waitForScreen(`"${name}" on the platform window ${pagePath}`, app, (s) => {
      const w = platformWindow(s, pagePath);
      return w && isShowing(find(w, { role, name })) ? s : null;
    });
    await session.click(find(platformWindow(snap, pagePath), { role, name }));
  };
  const expected = [];
  const checkRow = async (pagePath, row) => {
    await press(pagePath, row.click);
    if (row.browser) expected.push({ kind: 'browser', url: row.browser(server) });
    if (row.team) expected.push({ kind: 'team', url: row.team });
    if (row.browser || row.team) {
      const want = expected[expected.length - 1];
      await waitFor(`${want.kind} given ${want.url}`, async () => (await session.opened()).find((o) => o.kind === want.kind && o.url === want.url));
    }
    for (const never of row.never || []) assert.ok(!loadedInApp(never), `${row.why}: ${never} was loaded`);
  };
  // What reached the desktop is exactly what the rows expect, in their order: a row that should
  // hand nothing over is followed by one that does, so its silence is proven too.
  const checkHandedOver = async () => assert.deepEqual(await session.opened(), expected);

  await step('redirects of links in the main window', async () => {
    await press('/dalvor/app/vantrel/', ['link', 'Page des redirections']);
    await waitForReport(server, 'the redirections page', { kind: 'page', event: 'load', url: `${server.origin}/dalvor/redirections/` });
    for (const row of REDIRECT_ROWS) await checkRow('/dalvor/redirections/', row);
    await checkHandedOver();
  });

  await step('a link redirected to a file of this machine: the window gets its page back', async () => {
    const loads = () => server.reports().filter((r) => r.event === 'load' && r.url === `${server.origin}/dalvor/redirections/`).length;
    assert.equal(loads(), 1);
    // The engine's web process ends on such a redirect; the window is given its page again.
    await press('/dalvor/redirections/', ['link', 'Redirection vers un fichier']);
    await waitFor('the redirections page loaded again', () => loads() === 2);
    await checkHandedOver();
    await session.waitForScreen('the redirections page back on screen', app, (s) => platformWindow(s, '/dalvor/redirections/'));
  });

  await step('a new window whose first load redirects to another site shows nothing of it', async () => {
    await press('/dalvor/redirections/', ['push button', 'Fenêtre redirigée ailleurs']);
    await waitFor('the request of the new window', () =>
      server.platformRequests().find((r) => fromWebView(r) && r.path.startsWith('/dalvor/redirection/?vers=https%3A%2F%2Flocalhost')));
    // The pop-up's own first load is not the user's click: it is refused without a hand-over,
    // and the pop-up stays empty until the user closes it.
    const popup = await waitFor('the pop-up on screen', async () =>
      (await session.xWindows(app.pid)).find((w) => w.mapped && w.width === 1200 && w.height === 800));
    await session.screenshot('1-redirected-popup');
    const snap = await session.snapshot(app.pid);
    assert.equal(snap.windows.filter((w) => documentTitle(w).startsWith('Dalvor e2e')).length, 1,
      `only the main window shows a page:\n${snap.windows.map(documentTitle).join('\n')}`);
    await session.requestClose(popup);
    await waitFor('the pop-up closed', async () => (await session.xWindows(app.pid)).filter((w) => w.mapped).length === 1);
    await press('/dalvor/redirections/', ['link', 'Redirection hors des routes']);
    expected.push({ kind: 'browser', url: `${server.origin}/admin/redirige/` });
    await waitFor('the next row handed over', async () => (await session.opened()).length === expected.length);
    await checkHandedOver();
    assert.ok(!loadedInApp('/dalvor/popup-redirige/'), 'the pop-up never loaded the other site');
  });

  await step('a redirect on the same server loads in place', async () => {
    await press('/dalvor/redirections/', ['link', 'Redirection sur le même serveur']);
    await waitForReport(server, 'the index page again', { kind: 'page', event: 'load', url: `${server.origin}/dalvor/app/vantrel/?retour=redirections` });
  });

  await step('the user acts in a frame of the platform', async () => {
    await press('/dalvor/app/vantrel/', ['link', 'Page des cadres']);
    await waitForReport(server, 'the frame of the platform', { kind: 'page', event: 'load', url: `${server.origin}/dalvor/cadre/` });
    await session.screenshot('2-frames');
    for (const row of FRAME_ROWS) await checkRow('/dalvor/cadres/', row);
    await checkHandedOver();
    assert.ok(!loadedInApp('/dalvor/cadre-etranger/'), 'the frame of another site was never loaded');
  });

  await step('frames that try to leave on their own go nowhere', async () => {
    await press('/dalvor/cadres/', ['link', 'Retour à l’accueil']);
    await press('/dalvor/app/vantrel/', ['link', 'Page des cadres qui partent seuls']);
    for (const auto of ['soi', 'haut', 'fenetre']) {
      await waitForReport(server, `the frame "${auto}" loaded`, { kind: 'page', event: 'load', url: `${server.origin}/dalvor/cadre/?auto=${auto}` });
    }
    await waitFor('the redirected frame asked for', () =>
      server.platformRequests().find((r) => fromWebView(r) && r.path.includes('cadre-redirige')));
    // A user's row after them: what they did is decided before it.
    await checkRow('/dalvor/cadres/', FRAME_ROWS[0]);
    await checkHandedOver();
    for (const never of UNATTENDED_FRAME_PATHS) assert.ok(!loadedInApp(never), `${never} was loaded`);
    await session.screenshot('3-unattended-frames');
  });

  await step('a pop-up of the platform with frames keeps to the same rules', async () => {
    await press('/dalvor/cadres/', ['link', 'Retour à l’accueil']);
    await press('/dalvor/app/vantrel/', ['push button', 'Fenêtre des cadres']);
    await session.waitForScreen('the pop-up on the frames page', app, (s) => platformWindow(s, '/dalvor/cadres/'));
    await checkRow('/dalvor/cadres/', FRAME_ROWS[1]);
    await checkHandedOver();
    const popup = (await session.xWindows(app.pid)).find((w) => w.mapped && w.width === 1200 && w.height === 800);
    await session.requestClose(popup);
    await waitFor('the pop-up closed', async () => (await session.xWindows(app.pid)).filter((w) => w.mapped).length === 1);
  });

  // Last, because the window is left on the engine's refusal.
  await step('a link redirected to javascript: runs nothing and leaves the engine\'s refusal', async () => {
    await press('/dalvor/app/vantrel/', ['link', 'Page des redirections']);
    await press('/dalvor/redirections/', ['link', 'Redirection vers javascript']);
    await session.waitForScreen('the engine\'s refusal of the redirect', app, (s) =>
      find(s, { text: /Redirection to URL with a scheme that is not HTTP\(S\)/ }));
    await checkHandedOver();
    assert.ok(!loadedInApp('/dalvor/redirige-js/'), 'the script of the redirect ran');
    assert.ok(app.running, 'the application still runs');
    await session.screenshot('4-javascript-redirect');
  });
});

// ---------------------------------------------------------------------------------------------
// Hostile deep links, at the first launch and handed to the running instance

// Each [what, argument] row handed alone to the running instance: every second launch ends by
// itself with 0, and the first instance lives on.
async function launchEachAgain(session, app, rows) {
  for (const [what, arg] of rows) {
    const second = await session.launchAgain([arg]);
    assert.equal(second.signal, null, what);
    assert.equal(second.code, 0, `${what}: ${second.output}`);
  }
  assert.ok(app.running, 'the running instance lives on');
}

const link = (value) => `qora-vantrel://open?path=${value}`;
// Every one of these is refused: nothing of the platform is loaded, nothing reaches the desktop,
// and the launcher comes forward. (The URL reader drops control characters at either end of a
// link and raw tabs and line feeds anywhere, as browsers do: a valid link that only carries
// those is still valid, so the raw control character here stands inside the path.)
const REFUSED_LINKS = [
  ['another host', 'qora-vantrel://ailleurs.example/?path=/dalvor/vantrel/nouveau/'],
  ['a host that starts like "open"', 'qora-vantrel://open.ailleurs.example?path=/dalvor/vantrel/nouveau/'],
  ['".." in the path', link('/dalvor/vantrel/../../admin/')],
  ['".." percent-encoded', link('/dalvor/vantrel/%2e%2e/%2E%2E/admin/')],
  ['".." in the query', link('/dalvor/vantrel/nouveau/%3Fretour%3D..%2F..%2Fadmin')],
  ['backslashes', link('/dalvor/app/vantrel/%5C..%5Cadmin')],
  ['another host in the path', link('//ailleurs.example/dalvor/app/vantrel/')],
  ['a whole URL in the path', link('https%3A%2F%2Failleurs.example%2Fdalvor%2Fapp%2Fvantrel%2F')],
  ['a line feed', link('/dalvor/vantrel/nouveau/%0A')],
  ['a raw control character', link('/dalvor/vantrel/nou\u0001veau/')],
  ['a C1 control character', link('/dalvor/vantrel/nouveau/%C2%85')],
  ['DEL', link('/dalvor/vantrel/nouveau/%7F')],
  ['an over-long path', link(`/dalvor/vantrel/${'a'.repeat(100000)}/`)],
  ['a cloud path', link('/cloud/partage/')],
  ['the update install route', link('/__qora_update__/install')],
  ['the server settings route', link('/__qora_desktop_server_settings__')],
  ['a javascript: target', link('javascript:alert(1)')],
  ['a data: target', link('data:text/html,<script>alert(1)</script>')],
  ['the scheme in capitals', 'QORA-VANTREL://open?path=/dalvor/vantrel/nouveau/'],
  ['a javascript: argument', 'javascript:fetch("/dalvor/lien-js/")'],
  ['a data: argument', 'data:text/html,<script>alert(1)</script>'],
  ['an https argument', 'https://ailleurs.example/dalvor/app/vantrel/'],
  ['a file URL argument', 'file:///etc/passwd'],
];

scenario('security table: hostile deep links open nothing', {
  id: 'security-deep-links',
  settings: (origin) => savedServerSettings(origin, { autoOpen: false }),
}, async ({ server, session, step }) => {
  const pagesLoaded = () => server.platformRequests().filter((r) => fromWebView(r) && r.method === 'GET');
  const launcherShown = (s) => {
    const launcher = s.windows.find(isLauncher);
    return launcher && launcher.states.includes('showing') && !platformWindow(s) ? s : null;
  };

  const app = session.launch(REFUSED_LINKS.map(([, text]) => text));
  await step('a first launch with every hostile link shows the launcher and nothing else', async () => {
    await launcherHome(session, app);
    await session.waitForScreen('the launcher alone', app, launcherShown);
  });

  await step('each hostile link given to the running instance ends its launch with 0', async () => {
    await launchEachAgain(session, app, REFUSED_LINKS);
  });

  await step('a valid link after them is the first page the application loads', async () => {
    const second = await session.launchAgain([link('/dalvor/vantrel/nouveau/')]);
    assert.equal(second.code, 0, second.output);
    await waitForReport(server, 'the new-spreadsheet page', { kind: 'page', event: 'load', url: `${server.origin}/dalvor/vantrel/nouveau/?qora_app=dalvor` });
    assert.deepEqual(pagesLoaded().map((r) => r.path), ['/dalvor/vantrel/nouveau/?qora_app=dalvor']);
    assert.deepEqual(await session.opened(), [], 'nothing reached the desktop');
  });
  await session.screenshot('1-after-hostile-links');

  await step('credentials in a link are not given to the server', async () => {
    const second = await session.launchAgain(['qora-vantrel://utilisateur:secret@open?path=/dalvor/app/vantrel/']);
    assert.equal(second.code, 0, second.output);
    // The open platform window is moved to the page (without the first opening's query).
    await waitForReport(server, 'the platform home page', { kind: 'page', event: 'load', url: `${server.origin}/dalvor/app/vantrel/` });
    for (const r of pagesLoaded()) {
      assert.equal(r.headers.authorization, undefined, `${r.path} carried credentials`);
      assert.ok(!r.path.includes('secret'), r.path);
    }
  });

  await step('a hostile link while the platform is open leaves its page in place', async () => {
    const before = pagesLoaded().length;
    const second = await session.launchAgain([link('/dalvor/vantrel/%2e%2e/admin/')]);
    assert.equal(second.code, 0, second.output);
    // The launcher comes forward; the platform window keeps its page.
    await session.waitForScreen('the launcher in front', app, (s) => s.windows.find(isLauncher)?.states.includes('showing'));
    assert.equal(pagesLoaded().length, before);
    assert.deepEqual(await session.opened(), []);
  });
});

// ---------------------------------------------------------------------------------------------
// Hostile document paths, at the first launch and handed to the running instance

// Made in the documents folder (the launches' working folder) before the application starts.
async function makeDocumentFixtures(docs) {
  const sheet = path.join(docs, 'Relevé.xlsx');
  await fsp.writeFile(sheet, 'PK\u0003\u0004 faux classeur');
  await fsp.mkdir(path.join(docs, 'sous-dossier'));
  await fsp.mkdir(path.join(docs, 'dossier.xlsx'));
  await fsp.symlink(sheet, path.join(docs, 'lien.xlsx'));
  await fsp.symlink('/dev/zero', path.join(docs, 'zéro.xlsx'));
  execFileSync('mkfifo', [path.join(docs, 'tube.xlsx')]);
  await fsp.writeFile(path.join(docs, 'notes.txt'), 'pas un classeur');
  await fsp.writeFile(path.join(docs, 'diapos.pptx'), 'pas un classeur');
  await fsp.writeFile(path.join(docs, 'a"b\'c\nd.xlsx'), 'nom hostile');
  await fsp.writeFile(path.join(docs, '-options.xlsx'), 'pris pour une option');
  return sheet;
}

// Refused without a trace: never registered, never read, and the launch neither hangs nor fails.
const REFUSED_DOCUMENTS = (docs) => [
  ['a named pipe', 'tube.xlsx'],
  ['a named pipe as a file URL', `file://${docs}/tube.xlsx`],
  ['a link to /dev/zero', 'zéro.xlsx'],
  ['/dev/zero', '/dev/zero'],
  ['a folder named like a spreadsheet', 'dossier.xlsx'],
  ['a folder named like a spreadsheet, with its slash', 'dossier.xlsx/'],
  ['a missing file', 'absent.xlsx'],
  ['a missing file below ".."', '../absent/Relevé.xlsx'],
  ['a text file', 'notes.txt'],
  ['a presentation', 'diapos.pptx'],
  ['a name that starts like an option', '-options.xlsx'],
  ['an over-long path', `${'x'.repeat(5000)}.xlsx`],
];

// Opened: registered under a path that names the same file, and read by the local page.
const OPENED_DOCUMENTS = [
  ['a relative path through ".."', 'sous-dossier/../Relevé.xlsx', 'Relevé.xlsx'],
  ['a relative path out of the folder and back', '../documents/Relevé.xlsx', 'Relevé.xlsx'],
  // Known as the file the link pointed to when it was opened: a save never follows a link.
  ['a symbolic link to a spreadsheet', 'lien.xlsx', 'Relevé.xlsx'],
  ['a name with quotes and a line feed', 'a"b\'c\nd.xlsx', 'a"b\'c\nd.xlsx'],
];

scenario('security table: hostile document paths are refused or opened, never hang', {
  id: 'security-documents',
  local: true,
}, async ({ server, session, step }) => {
  const docs = session.dirs.docs;
  await makeDocumentFixtures(docs);
  const refused = REFUSED_DOCUMENTS(docs);
  const registry = async () => {
    try {
      return await session.readRegistry();
    } catch {
      return [];
    }
  };

  const app = session.launch(refused.map(([, arg]) => arg));
  await step('a first launch with every refused path opens the local home page', async () => {
    await waitForReport(server, 'the local home page', (r) => r.kind === 'page' && r.page === 'accueil' && r.token === '');
    assert.deepEqual(await registry(), [], 'nothing was registered');
  });

  await step('each refused path given to the running instance ends its launch with 0', async () => {
    await launchEachAgain(session, app, refused);
  });

  // The same file given again under another path keeps its token; the page reads it anew.
  const opens = async (what, arg, name) => {
    const target = await fsp.realpath(path.join(docs, name));
    const readsBefore = server.reports().filter((r) => r.kind === 'lu').length;
    const second = await session.launchAgain([arg]);
    assert.equal(second.code, 0, `${what}: ${second.output}`);
    const [token, file] = await waitFor(`${what}: registered`, async () => {
      for (const entry of (await registry()).reverse()) {
        if (await fsp.realpath(entry[1]).catch(() => '') === target) return entry;
      }
      return null;
    });
    assert.ok(path.isAbsolute(file), `${what}: ${file}`);
    const read = await waitFor(`${what}: read by the local page`, () =>
      server.reports().filter((r) => r.kind === 'lu').slice(readsBefore).find((r) => r.token === token));
    assert.equal(read.status, 200, what);
    return { token, read };
  };

  await step('a spreadsheet after them is the first document registered', async () => {
    await opens('a plain spreadsheet', 'Relevé.xlsx', 'Relevé.xlsx');
    assert.equal((await registry()).length, 1);
  });

  await step('paths that name a spreadsheet in an unusual way open it', async () => {
    for (const [what, arg, name] of OPENED_DOCUMENTS) {
      const { read } = await opens(what, arg, name);
      assert.equal(read.contenu, await fsp.readFile(path.join(docs, name), 'utf8'), what);
      // The name reaches the page whole, its line feed encoded rather than cutting a header.
      assert.equal(read.nom, path.basename(name), what);
    }
  });
  await session.screenshot('1-hostile-name');

  // A registered document replaced behind the application's back: reading it again must answer
  // with the reason in words, at once, instead of waiting on a pipe, or following a link put in
  // its place (here to a device that would be read forever).
  const replaced = [
    ['a named pipe', async (file) => execFileSync('mkfifo', [file]), /tube nommé, pas un fichier ordinaire/],
    ['a link to /dev/zero', async (file) => fsp.symlink('/dev/zero', file), /lien symbolique, pas un fichier ordinaire/],
  ];
  for (const [what, replace, text] of replaced) {
    await step(`a registered document replaced by ${what}: the read is refused in words`, async () => {
      const name = `remplacé ${what.replace(/[^a-z]+/g, '-')}.xlsx`;
      const file = path.join(docs, name);
      await fsp.writeFile(file, 'bientôt remplacé');
      const { token } = await opens(`the document before ${what}`, name, name);
      await fsp.rm(file);
      await replace(file);
      // The user reloads the local window (its menu's "Recharger la page").
      const local = await session.waitForScreen('the local window', app, (s) =>
        s.windows.find((w) => documentTitle(w) === 'Classeur local e2e' && w.states.includes('showing')));
      const reads = () => server.reports().filter((r) => r.kind === 'lu' && r.token === token);
      const count = reads().length;
      await session.click(find(local, { role: 'heading' }) || local);
      await session.key('ctrl+r');
      const read = await waitFor(`the page reading ${what}`, () => reads().length > count && reads()[reads().length - 1]);
      assert.notEqual(read.status, 200, what);
      assert.match(read.contenu, text);
    });
  }
  assert.ok(app.running, 'the application still runs');
});

// ---------------------------------------------------------------------------------------------
// The local window: its offline page, with links, windows and frames that try to leave it

// The local new-document page of this scenario: every platform address counts as another site
// there. It also tries, on its own, to take its window to the platform.
function hostileLocalPage(origin) {
  return `<!doctype html>
<html lang="fr">
<head><meta charset="utf-8"><title>Page locale hostile e2e</title>
<style>body { font: 16px system-ui, sans-serif; margin: 24px; } a, button { display: block; margin: 10px 0; font-size: 15px; }</style>
</head>
<body>
<h1>Page locale hostile</h1>
<a href="file:///etc/hostname">Local : fichier de la machine</a>
<a href="/__fichier__/lire?jeton=00000000000000000000000000000000">Local : service de fichiers</a>
<a href="${origin}/dalvor/local-lien/">Local : page de la plateforme</a>
<a target="_blank" href="${origin}/dalvor/local-blank/">Local : lien _blank de la plateforme</a>
<button type="button" onclick="window.open('${origin}/dalvor/local-fenetre/')">Local : fenêtre de la plateforme</button>
<button type="button" onclick="window.open('/dalvor/local/vantrel/nouveau/')">Local : nouvelle fenêtre locale</button>
<iframe title="Cadre de la plateforme" src="${origin}/dalvor/local-cadre/" style="width:300px;height:80px"></iframe>
<script>setTimeout(function () { location.href = '${origin}/dalvor/local-seul/'; }, 0);</script>
</body>
</html>
`;
}

scenario('security table: the local window keeps to its offline pages', {
  id: 'security-local-window',
  local: true,
}, async ({ server, session, step }) => {
  await fsp.writeFile(path.join(session.dirs.prefix, 'share', 'qora-vantrel', 'standalone', 'pages', 'new.html'),
    hostileLocalPage(server.origin));
  const app = session.launch(['--nouveau']);
  const isLocalPage = (w) => documentTitle(w) === 'Page locale hostile e2e' && w.states.includes('showing');
  const loadedInApp = (prefix) => server.platformRequests().some((r) => fromWebView(r) && r.path.startsWith(prefix));
  const press = async (role, name, { which = 0 } = {}) => {
    const snap = await session.waitForScreen(`"${name}" on the local page`, app, (s) => {
      const w = s.windows.filter(isLocalPage)[which];
      return w && isShowing(find(w, { role, name })) ? s : null;
    });
    await session.click(find(snap.windows.filter(isLocalPage)[which], { role, name }));
  };
  const expected = [];
  const handedOver = async (url) => {
    expected.push({ kind: 'browser', url });
    await waitFor(`the browser given ${url}`, async () => (await session.opened()).length === expected.length);
    assert.deepEqual(await session.opened(), expected);
  };

  await step('the local page is shown, its frame of the platform empty', async () => {
    await session.waitForScreen('the local window on its page', app, (s) => s.windows.find(isLocalPage));
    await session.screenshot('1-local-page');
  });

  await step('links to a local file and to the file service do nothing; a platform link goes to the browser', async () => {
    await press('link', 'Local : fichier de la machine');
    await press('link', 'Local : service de fichiers');
    await press('link', 'Local : page de la plateforme');
    await handedOver(`${server.origin}/dalvor/local-lien/`);
  });

  await step('new windows of the platform go to the browser', async () => {
    await press('link', 'Local : lien _blank de la plateforme');
    await handedOver(`${server.origin}/dalvor/local-blank/`);
    await press('push button', 'Local : fenêtre de la plateforme');
    await handedOver(`${server.origin}/dalvor/local-fenetre/`);
  });

  await step('a local pop-up keeps to the same rules', async () => {
    await press('push button', 'Local : nouvelle fenêtre locale');
    await session.waitForScreen('two windows on the local page', app, (s) => s.windows.filter(isLocalPage).length === 2);
    await waitFor('the pop-up on screen', async () => (await session.xWindows(app.pid)).filter((w) => w.mapped).length === 2);
    // The pop-up opens over the local window, at the same place: the one in front is pressed.
    const popup = (await session.xWindows(app.pid)).find((w) => w.mapped && w.width === 1200 && w.height === 800);
    assert.ok(popup, 'a 1200 x 800 pop-up');
    const snap = await session.snapshot(app.pid);
    const which = snap.windows.filter(isLocalPage).findIndex((w) => w.extents[2] === 1200 && w.extents[3] === 800);
    await press('link', 'Local : page de la plateforme', { which });
    await handedOver(`${server.origin}/dalvor/local-lien/`);
  });

  for (const never of ['/dalvor/local-lien/', '/dalvor/local-blank/', '/dalvor/local-fenetre/', '/dalvor/local-cadre/', '/dalvor/local-seul/']) {
    assert.ok(!loadedInApp(never), `${never} was loaded in a window of the application`);
  }
  assert.ok(app.running, 'the application still runs');
});
