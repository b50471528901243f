// The test platform: a small QORA Dalvor web front for the end-to-end tests, on 127.0.0.1.
//
// - HTTPS, with the certificate made by make-test-ca.sh (its authority is the one the test build
//   of the application trusts). It answers the discovery document at "/mobile/setup/" and serves
//   platform pages under "/dalvor/" (and "/cloud/") that report back what they see: the injected
//   shell object, the server settings link, their own URL, the alerts the shell shows them. They
//   carry the links and the window.open buttons the navigation rules are checked with, buttons
//   that put an unread count in the title, and a link to an attachment
//   ("/dalvor/piece-jointe/<name>", sent whole, cut short or at a trickle as its query asks).
// - A control listener on plain HTTP: switches the discovery answer at run time (ok, backend down,
//   not a platform, slow, down), lists the recorded requests and the page reports, and takes
//   reports from pages that cannot reach the HTTPS origin (the offline pages of the local mode).
//
// Every request of both listeners is recorded: method, path with query, headers.
//
// Used in-process by the scenarios (startPlatformServer), or on its own:
//   node server.mjs --certs <folder with server.pem and server.key> [--port N] [--control-port N]
// which prints {"origin": ..., "other_origin": ..., "control": ...} on one line and runs until
// it is stopped.
import https from 'node:https';
import http from 'node:http';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const MODES = ['ok', 'backend-down', 'not-platform', 'slow', 'down'];

// The name of the sign-in cookie the platform pages set when asked to (setSessionCookie).
export const SESSION_COOKIE = 'dalvor_session';

// The discovery documents of the modes that answer.
const DISCOVERY = {
  ok: { service: 'qora-web', reachable: true, backend_reachable: true, version: 'e2e' },
  'backend-down': { service: 'qora-web', reachable: true, backend_reachable: false },
  'not-platform': { service: 'autre-service', reachable: true, backend_reachable: true },
  slow: { service: 'qora-web', reachable: true, backend_reachable: true },
};

// What "/dalvor/piece-jointe/<name>" sends as an attachment.
export const ATTACHMENT = 'mois;total\njanvier;12\n';

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

// A platform page. Its first script runs before anything else of the page (but after the
// scripts the shell injects at document start), so it sees what the shell put there; the report
// is sent once the page has loaded, when the shell's settings link has been mounted.
export function platformPage({ pagePath, otherOrigin, menuPanel = false, nav = null, script = '' }) {
  const title = `Dalvor e2e ${pagePath.split('?')[0]}`;
  const other = `${otherOrigin}/dalvor/ailleurs/`;
  return `<!doctype html>
<html lang="fr">
<head>
<meta charset="utf-8">
<title>${escapeHtml(title)}</title>
<script>
(function () {
  var shell = window.QORADesktopShell;
  var seen = {
    kind: 'page',
    shell_type: typeof shell,
    shell: shell ? JSON.parse(JSON.stringify(shell)) : null,
    shell_keys: shell ? Object.keys(shell) : null,
    shell_frozen: shell ? Object.isFrozen(shell) : null
  };
  window.__e2eReport = function (extra) {
    var body = {};
    for (var k in seen) body[k] = seen[k];
    for (var k2 in extra) body[k2] = extra[k2];
    body.url = location.href;
    body.title = document.title;
    return fetch('/__e2e__/report', { method: 'POST', body: JSON.stringify(body) });
  };
  // The alerts bridge of the platform pages: what the shell says lands in the reports.
  window.QORAAlerts = {
    success: function (message) { window.__e2eReport({ event: 'alert', alert: 'success', message: message }); },
    error: function (message) { window.__e2eReport({ event: 'alert', alert: 'error', message: message }); }
  };
  // Unread counts announced in the title, as the platform does: "(3) …".
  window.__e2eUnread = function (count, delayMs) {
    setTimeout(function () { document.title = '(' + count + ') ' + ${JSON.stringify(title)}; }, delayMs || 0);
  };
  window.addEventListener('load', function () {
    setTimeout(function () {
      var link = document.getElementById('qora-desktop-server');
      window.__e2eReport({
        event: 'load',
        link: link ? {
          text: link.textContent,
          href: link.getAttribute('href'),
          in_menu_panel: !!(link.parentElement && link.parentElement.classList.contains('qora-app__menu-panel')),
          links_with_id: document.querySelectorAll('#qora-desktop-server').length
        } : null
      });
    }, 0);
  });
})();
</script>
<style>
  body { font: 16px system-ui, sans-serif; margin: 24px; background: #f4f6fb; color: #0b2545; }
  h1 { font-size: 22px; }
  nav a, nav button { display: block; margin: 10px 0; padding: 8px 12px; font-size: 15px; width: 320px;
    text-align: left; background: #fff; border: 1px solid #cbd0dd; border-radius: 6px; color: #0b2545; }
</style>
</head>
<body>
<h1>Plateforme de test : ${escapeHtml(pagePath)}</h1>
${menuPanel ? '<div class="qora-app__menu-panel"><span>Mon compte</span><a href="/logout/">Déconnexion</a></div>' : ''}
${nav !== null ? nav : `<nav>
  <a id="same-origin" href="/dalvor/vantrel/0b7e4a1c-3d2f-4e5a-9b6c-7d8e9f0a1b2c/">Classeur du même serveur</a>
  <a id="other-origin" href="${escapeHtml(other)}">Page d’un autre site</a>
  <a id="settings-route" href="/__qora_desktop_server_settings__">Réglages du serveur</a>
  <a id="cloud" href="/cloud/?dossier=e2e">Cloud de l’équipe</a>
  <button type="button" id="open-same" onclick="window.open('/dalvor/vantrel/fenetre/')">Fenêtre du même serveur</button>
  <button type="button" id="open-other" onclick="window.open('${escapeHtml(otherOrigin)}/dalvor/fenetre/')">Fenêtre d’un autre site</button>
  <button type="button" id="open-settings" onclick="window.open('/__qora_desktop_server_settings__')">Fenêtre des réglages</button>
  <button type="button" id="open-cloud" onclick="window.open('/cloud/partage/')">Fenêtre du cloud</button>
  <button type="button" id="unread-3" onclick="__e2eUnread(3)">Trois non lus</button>
  <button type="button" id="unread-5-later" onclick="__e2eUnread(5, 2500)">Cinq non lus bientôt</button>
  <a id="attachment" href="/dalvor/piece-jointe/bilan.csv">Pièce jointe</a>
</nav>`}
${script ? `<script>${script}</script>` : ''}
</body>
</html>
`;
}

// Pages of the security table (tests/e2e/security_table.test.mjs): each gives the body of a
// platform page, from the server's two origins and the page's query. Every foreign target has a
// path of its own, so that the recorded requests tell whether it was ever loaded.
const SECURITY_INDEX = `<nav>
  <a href="/dalvor/redirections/">Page des redirections</a>
  <a href="/dalvor/cadres/">Page des cadres</a>
  <a href="/dalvor/cadres/?auto=1">Page des cadres qui partent seuls</a>
  <button type="button" onclick="window.open('/dalvor/cadres/')">Fenêtre des cadres</button>
</nav>`;
const redirect = (to) => `/dalvor/redirection/?vers=${encodeURIComponent(to)}`;
const SECURITY_PAGES = {
  // Links that the server answers with a redirect, and a new window whose first load redirects.
  '/dalvor/redirections/': ({ origin, otherOrigin }) => `<nav>
  <a href="${escapeHtml(redirect(`${otherOrigin}/dalvor/redirige-ailleurs/`))}">Redirection vers un autre site</a>
  <a href="${escapeHtml(redirect(`http://127.0.0.1:${new URL(origin).port}/dalvor/redirige-http/`))}">Redirection vers http</a>
  <a href="${escapeHtml(redirect('/cloud/redirige/'))}">Redirection vers le cloud</a>
  <a href="${escapeHtml(redirect('/admin/redirige/'))}">Redirection hors des routes</a>
  <a href="${escapeHtml(redirect('javascript:fetch("/dalvor/redirige-js/")'))}">Redirection vers javascript</a>
  <a href="${escapeHtml(redirect('file:///etc/hostname'))}">Redirection vers un fichier</a>
  <button type="button" onclick="window.open('${escapeHtml(redirect(`${otherOrigin}/dalvor/popup-redirige/`))}')">Fenêtre redirigée ailleurs</button>
  <a href="${escapeHtml(redirect('/dalvor/app/vantrel/?retour=redirections'))}">Redirection sur le même serveur</a>
</nav>`,
  // A page with frames: one of its own server that the user acts in, one of another site, and on
  // request ("?auto=1") frames that try to leave on their own, without the user.
  '/dalvor/cadres/': ({ otherOrigin, search }) => `
<iframe title="Cadre du même serveur" src="/dalvor/cadre/" style="width:700px;height:330px"></iframe>
<iframe title="Cadre d’un autre site" src="${escapeHtml(otherOrigin)}/dalvor/cadre-etranger/" style="width:300px;height:100px"></iframe>
<nav><a href="/dalvor/app/vantrel/?retour=cadres">Retour à l’accueil</a></nav>
${search.get('auto') === '1' ? `
<iframe title="Cadre qui part seul" src="/dalvor/cadre/?auto=soi" style="width:200px;height:60px"></iframe>
<iframe title="Cadre qui emmène la page" src="/dalvor/cadre/?auto=haut" style="width:200px;height:60px"></iframe>
<iframe title="Cadre qui ouvre une fenêtre" src="/dalvor/cadre/?auto=fenetre" style="width:200px;height:60px"></iframe>
<iframe title="Cadre redirigé" src="${escapeHtml(redirect(`${otherOrigin}/dalvor/cadre-redirige/`))}" style="width:200px;height:60px"></iframe>
<iframe title="Cadre redirigé vers javascript" src="${escapeHtml(redirect('javascript:fetch("/dalvor/cadre-redirige-js/")'))}" style="width:200px;height:60px"></iframe>
<iframe title="Cadre redirigé vers data" src="${escapeHtml(redirect('data:text/html,<script>fetch("https://127.0.0.1:' + new URL(otherOrigin).port + '/dalvor/cadre-redirige-data/")</script>'))}" style="width:200px;height:60px"></iframe>` : ''}`,
  '/dalvor/cadre/': ({ otherOrigin, search }) => {
    const auto = {
      soi: `location.href = '${otherOrigin}/dalvor/cadre-soi/';`,
      haut: `top.location.href = '${otherOrigin}/dalvor/cadre-haut/';`,
      fenetre: `window.open('${otherOrigin}/dalvor/cadre-fenetre-seule/');`,
    }[search.get('auto')];
    return `<nav>
  <a href="${escapeHtml(otherOrigin)}/dalvor/cadre-lien/">Cadre : lien vers un autre site</a>
  <a target="_top" href="${escapeHtml(otherOrigin)}/dalvor/cadre-lien-haut/">Cadre : lien _top vers un autre site</a>
  <a target="_blank" href="${escapeHtml(otherOrigin)}/dalvor/cadre-lien-blank/">Cadre : lien _blank vers un autre site</a>
  <button type="button" onclick="window.open('${escapeHtml(otherOrigin)}/dalvor/cadre-fenetre/')">Cadre : fenêtre d’un autre site</button>
</nav>${auto ? `<script>
// Only once loaded (its report is on its way first): a frame that starts to leave while it still
// loads stops its own load, and the load report with it.
window.addEventListener('load', function () { setTimeout(function () { ${auto} }, 0); });
</script>` : ''}`;
  },
};

// An attachment, sent as the query's "envoi" says: whole by default; "coupe" declares its whole
// length, sends half of it and ends the connection; "lent" declares its length and trickles a few
// bytes a second, for as long as the client stays.
function sendAttachment(res, name, envoi) {
  const bytes = Buffer.from(envoi ? ATTACHMENT.repeat(2000) : ATTACHMENT);
  const headers = {
    'Content-Type': 'text/csv; charset=utf-8',
    'Content-Disposition': `attachment; filename="${name}"`,
    'Cache-Control': 'no-store',
    'Content-Length': bytes.length,
  };
  if (envoi === 'coupe') {
    // An answer that announces the end of its connection: the web engine then takes the end of
    // the connection for the end of the body, whatever length was declared (without it, the
    // engine reports the missing bytes as an error by itself).
    res.writeHead(200, { ...headers, Connection: 'close' });
    res.write(bytes.subarray(0, bytes.length / 2), () => setTimeout(() => res.socket?.end(), 200));
    return;
  }
  res.writeHead(200, headers);
  if (envoi === 'lent') {
    let sent = 0;
    const timer = setInterval(() => {
      if (res.destroyed || sent >= bytes.length) return clearInterval(timer);
      res.write(bytes.subarray(sent, sent + 8));
      sent += 8;
    }, 250);
    res.on('close', () => clearInterval(timer));
    return;
  }
  res.end(bytes);
}

function readBody(req) {
  return new Promise((resolve) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', () => resolve(''));
  });
}

function parseReport(text) {
  try {
    const value = JSON.parse(text);
    return value && typeof value === 'object' ? value : { raw: text };
  } catch {
    return { raw: text };
  }
}

export async function startPlatformServer({ certDir, port = 0, controlPort = 0, log = () => {} }) {
  const key = readFileSync(path.join(certDir, 'server.key'));
  const cert = readFileSync(path.join(certDir, 'server.pem'));

  const state = {
    mode: 'ok',
    slowMs: 3000,
    requests: [], // { at, listener, method, path, headers }
    reports: [], // { at, via, ...body }
    // When set, the platform pages answer with a persistent sign-in cookie of this value, as the
    // platform does once a user has signed in; each recorded request keeps the cookies it carried.
    sessionCookie: null,
    update: null, // { name, bytes, offer } once a scenario offers a release
    // When set, the platform home "/dalvor/app/vantrel/" is the security table's index page.
    securityHome: false,
    // A script the platform pages under "/dalvor/" run once loaded (a scenario's own page).
    pageScript: '',
  };
  const sockets = new Set();
  let listening = false;
  let stopped = false;
  let origin = '';
  let otherOrigin = '';

  const record = (listener, req) => {
    const entry = {
      at: Date.now(),
      listener,
      method: req.method,
      path: req.url,
      headers: { ...req.headers },
    };
    state.requests.push(entry);
    log(`${listener} ${req.method} ${req.url}`);
    return entry;
  };

  const cors = {
    'Access-Control-Allow-Origin': '*',
    'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
    'Access-Control-Allow-Headers': '*',
  };

  const platform = https.createServer({ key, cert }, async (req, res) => {
    record('platform', req);
    const url = new URL(req.url, 'https://127.0.0.1');
    const p = url.pathname;

    if (req.method === 'OPTIONS') {
      res.writeHead(204, cors).end();
      return;
    }
    if (p === '/__e2e__/report' && req.method === 'POST') {
      const body = parseReport(await readBody(req));
      state.reports.push({ at: Date.now(), via: 'platform', ...body });
      res.writeHead(204, cors).end();
      return;
    }
    if (p === '/mobile/setup/') {
      const mode = state.mode;
      const answer = () => {
        if (res.destroyed) return;
        res.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
        res.end(JSON.stringify(DISCOVERY[mode] || DISCOVERY.ok));
      };
      if (mode === 'slow') setTimeout(answer, state.slowMs);
      else answer();
      return;
    }
    // The update service: no update (204) until a scenario offers one, then the offer and its
    // package.
    if (p.startsWith('/api/v1/apps/updates/')) {
      if (!state.update) {
        res.writeHead(204).end();
        return;
      }
      res.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
      res.end(JSON.stringify(state.update.offer));
      return;
    }
    if (state.update && p === `/releases/${state.update.name}`) {
      const { bytes, bytesPerSecond } = state.update;
      res.writeHead(200, { 'Content-Type': 'application/gzip', 'Content-Length': bytes.length });
      if (!bytesPerSecond) {
        res.end(bytes);
        return;
      }
      // A slow network: a quarter of the rate every quarter of a second, until the client leaves.
      let sent = 0;
      const timer = setInterval(() => {
        if (res.destroyed) return clearInterval(timer);
        const piece = bytes.subarray(sent, sent + Math.ceil(bytesPerSecond / 4));
        sent += piece.length;
        if (sent >= bytes.length) {
          clearInterval(timer);
          res.end(piece);
        } else {
          res.write(piece);
        }
      }, 250);
      res.on('close', () => clearInterval(timer));
      return;
    }
    if (p.startsWith('/dalvor/piece-jointe/')) {
      sendAttachment(res, path.posix.basename(p), url.searchParams.get('envoi'));
      return;
    }
    // The security table's fixtures: a redirect to wherever "vers" says, and pages with frames.
    if (p === '/dalvor/redirection/') {
      res.writeHead(302, { Location: url.searchParams.get('vers') || '/', 'Cache-Control': 'no-store' }).end();
      return;
    }
    // The security table starts the platform on an index of its own pages.
    if (state.securityHome && p === '/dalvor/app/vantrel/') {
      const html = platformPage({ pagePath: p + url.search, otherOrigin, nav: SECURITY_INDEX });
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
      res.end(html);
      return;
    }
    if (SECURITY_PAGES[p]) {
      const html = platformPage({ pagePath: p + url.search, otherOrigin, nav: SECURITY_PAGES[p]({ origin, otherOrigin, search: url.searchParams }) });
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
      res.end(html);
      return;
    }
    if (p.startsWith('/dalvor/') || p.startsWith('/cloud/') || p === '/') {
      const html = platformPage({
        pagePath: p + url.search,
        otherOrigin,
        menuPanel: url.searchParams.get('panneau') === '1',
        script: p.startsWith('/dalvor/') ? state.pageScript : '',
      });
      const headers = { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' };
      if (state.sessionCookie !== null) {
        headers['Set-Cookie'] = `${SESSION_COOKIE}=${state.sessionCookie}; Max-Age=2592000; Path=/; Secure; HttpOnly; SameSite=Lax`;
      }
      res.writeHead(200, headers);
      res.end(html);
      return;
    }
    res.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' }).end('Page absente.');
  });
  platform.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  // A refused or broken TLS handshake (an untrusting client) is part of what the tests observe,
  // not a failure of the server.
  platform.on('tlsClientError', (err) => log(`tls client error: ${err.message}`));

  const listenPlatform = (p) => new Promise((resolve, reject) => {
    const onError = (err) => reject(err);
    platform.once('error', onError);
    platform.listen(p, '127.0.0.1', () => {
      platform.off('error', onError);
      listening = true;
      resolve(platform.address().port);
    });
  });
  const closePlatform = () => new Promise((resolve) => {
    if (!listening) return resolve();
    listening = false;
    platform.close(() => resolve());
    for (const s of sockets) s.destroy();
  });

  const chosenPort = await listenPlatform(port);
  origin = `https://127.0.0.1:${chosenPort}`;
  // The same server under another host name is another origin for the browser.
  otherOrigin = `https://localhost:${chosenPort}`;

  const setMode = async (mode, { delayMs } = {}) => {
    if (!MODES.includes(mode)) throw new Error(`unknown mode ${mode}`);
    if (delayMs !== undefined) state.slowMs = delayMs;
    state.mode = mode;
    if (mode === 'down') await closePlatform();
    else if (!listening && !stopped) await listenPlatform(chosenPort);
    log(`mode ${mode}`);
  };

  const control = http.createServer(async (req, res) => {
    record('control', req);
    const url = new URL(req.url, 'http://127.0.0.1');
    const json = (status, value) => {
      res.writeHead(status, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store', ...cors });
      res.end(JSON.stringify(value));
    };
    if (req.method === 'OPTIONS') {
      res.writeHead(204, cors).end();
      return;
    }
    const modeMatch = url.pathname.match(/^\/mode\/([a-z-]+)$/);
    if (modeMatch) {
      try {
        const delay = url.searchParams.get('delay');
        await setMode(modeMatch[1], { delayMs: delay === null ? undefined : Number(delay) });
        json(200, { mode: state.mode, slow_ms: state.slowMs });
      } catch (err) {
        json(400, { error: err.message });
      }
      return;
    }
    if (url.pathname === '/report' && req.method === 'POST') {
      const body = parseReport(await readBody(req));
      state.reports.push({ at: Date.now(), via: 'control', ...body });
      res.writeHead(204, cors).end();
      return;
    }
    if (url.pathname === '/requests') return json(200, state.requests.filter((r) => r.listener === 'platform'));
    if (url.pathname === '/reports') return json(200, state.reports);
    if (url.pathname === '/state') return json(200, { mode: state.mode, slow_ms: state.slowMs, origin, other_origin: otherOrigin });
    json(404, { error: 'unknown control route' });
  });
  await new Promise((resolve) => control.listen(controlPort, '127.0.0.1', resolve));
  const controlOrigin = `http://127.0.0.1:${control.address().port}`;

  return {
    origin,
    otherOrigin,
    port: chosenPort,
    control: controlOrigin,
    reportUrl: `${controlOrigin}/report`,
    state,
    setMode,
    // The platform pages set a persistent sign-in cookie with this value (null: none).
    setSessionCookie(value) {
      state.sessionCookie = value;
    },
    // Offers a release: `bytes` served as /releases/<name> (at `bytesPerSecond` when given, as
    // a slow network would), `signature` the text of its minisign signature file.
    offerUpdate({ version, notes = null, name, bytes, signature, bytesPerSecond = 0 }) {
      state.update = {
        name,
        bytes,
        bytesPerSecond,
        offer: {
          version,
          notes,
          pub_date: new Date().toISOString(),
          url: `${origin}/releases/${name}`,
          signature: Buffer.from(signature).toString('base64'),
        },
      };
    },
    // Requests of the platform listener only (the control listener's are the tests' own).
    platformRequests: () => state.requests.filter((r) => r.listener === 'platform'),
    reports: () => state.reports,
    async close() {
      stopped = true;
      await closePlatform();
      await new Promise((resolve) => {
        control.close(() => resolve());
        control.closeAllConnections?.();
      });
    },
  };
}

// Run on its own.
if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const option = (name, fallback) => {
    const i = args.indexOf(name);
    return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
  };
  const certDir = option('--certs');
  if (!certDir) {
    console.error('usage: node server.mjs --certs <folder> [--port N] [--control-port N] [--verbose]');
    process.exit(2);
  }
  const verbose = args.includes('--verbose');
  const server = await startPlatformServer({
    certDir,
    port: Number(option('--port', 0)),
    controlPort: Number(option('--control-port', 0)),
    log: verbose ? (line) => console.error(line) : () => {},
  });
  console.log(JSON.stringify({ origin: server.origin, other_origin: server.otherOrigin, control: server.control }));
  const stop = async () => {
    await server.close();
    process.exit(0);
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}
