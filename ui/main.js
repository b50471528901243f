// Behaviour of the launcher page shown in the "settings" window.
//
// The page talks to the native side only through window.__QORA__.invoke(cmd, args), which
// resolves with the reply value or rejects with the French error text. Every text that comes
// from a reply or from the settings is written with textContent, never as markup.
(function () {
  'use strict';

  const DEFAULT_NAME = 'QORA Dalvor';
  const AUTO_KEY = 'qora-dalvor-desktop-auto';
  const FIRST_RETRY_SECONDS = 15;
  const MAX_RETRY_SECONDS = 60;
  const DISARM_MS = 3000;
  const DRAWER_FOCUS_MS = 120;
  const DRAWER_HIDE_MS = 220;
  const FIRST_FOCUS_MS = 50;

  const hook = (name) => document.querySelector('[' + name + ']');

  const el = {
    body: document.body,
    app: hook('data-app'),
    version: hook('data-version'),
    net: hook('data-net'),
    toggle: hook('data-settings-toggle'),
    panels: Array.from(document.querySelectorAll('[data-panel]')),
    splashHost: hook('data-splash-host'),
    cancelAuto: hook('data-cancel-auto'),
    firstForm: hook('data-first-form'),
    firstAddress: hook('data-first-address'),
    firstLabel: hook('data-first-label'),
    firstDiag: hook('data-first-diag'),
    firstSolo: hook('data-first-solo'),
    activeInitials: hook('data-active-initials'),
    activeLabel: hook('data-active-label'),
    activeHost: hook('data-active-host'),
    status: hook('data-status'),
    statusTitle: hook('data-status-title'),
    statusDetail: hook('data-status-detail'),
    recheck: hook('data-recheck'),
    open: hook('data-open'),
    openLabel: document.querySelector('[data-open] .open__label'),
    openShortcut: document.querySelector('[data-open] .open__shortcut'),
    pages: hook('data-pages'),
    offlineHint: hook('data-offline-hint'),
    retryLine: document.querySelector('[data-offline-hint] .offline__retry'),
    retryIn: hook('data-retry-in'),
    openOffline: hook('data-open-offline'),
    offlineNever: hook('data-offline-never'),
    autoOpen: hook('data-auto-open'),
    local: hook('data-local'),
    openLocal: hook('data-open-local'),
    signup: hook('data-signup'),
    signupGo: hook('data-signup-go'),
    signupLogin: hook('data-signup-login'),
    signupDiag: hook('data-signup-diag'),
    result: hook('data-result'),
    backdrop: hook('data-backdrop'),
    drawer: document.getElementById('server-settings'),
    drawerClose: hook('data-drawer-close'),
    serverList: hook('data-server-list'),
    serverForm: hook('data-server-form'),
    server: hook('data-server'),
    serverLabel: hook('data-server-label'),
    probe: hook('data-probe'),
    test: hook('data-test'),
    diag: hook('data-diag'),
  };

  // Elements whose text comes from replies or from the settings: the renaming of the product
  // leaves them alone, so that a server's own label is never rewritten.
  const DATA_REGIONS = '[data-active-label],[data-active-host],[data-splash-host],' +
    '[data-server-list],[data-status-detail],[data-first-diag],[data-signup-diag],[data-diag]';

  const STEP_TEXTS = [
    'Adresse valide et sécurisée (HTTPS)',
    'Serveur Web QORA joignable',
    'Service de données (Backend) disponible',
  ];
  const STEP_MARKS = { ok: '✓', bad: '✕', skip: '…' };

  // ---- page state --------------------------------------------------------------------------

  const bridge = window.__QORA__ && typeof window.__QORA__.invoke === 'function'
    ? window.__QORA__ : null;

  let state = null;
  let autoPending = false;
  let retryDelay = FIRST_RETRY_SECONDS;
  let retryTimer = 0;
  let countdownTimer = 0;
  let productName = DEFAULT_NAME;
  let openServer = null;
  let drawerOpen = false;
  let drawerFocusTimer = 0;
  let drawerHideTimer = 0;

  function call(cmd, args) {
    // A missing bridge or a throwing one both end as a rejected promise with a text.
    try {
      return Promise.resolve(bridge.invoke(cmd, args === undefined ? {} : args));
    } catch (err) {
      return Promise.reject(err);
    }
  }

  function errorText(err) {
    if (typeof err === 'string') return err;
    if (err && typeof err.message === 'string' && err.message) return err.message;
    return String(err);
  }

  // ---- small functions ---------------------------------------------------------------------

  function ago(seconds) {
    if (!seconds) return 'jamais vérifié';
    const d = Math.max(0, Date.now() / 1000 - seconds);
    if (d < 60) return 'à l’instant';
    if (d < 3600) return 'il y a ' + Math.round(d / 60) + ' min';
    if (d < 86400) return 'il y a ' + Math.round(d / 3600) + ' h';
    return new Date(seconds * 1000).toLocaleDateString('fr-FR', {
      day: 'numeric', month: 'short', year: 'numeric',
    });
  }

  function initials(text) {
    const words = String(text || 'U')
      .replace(/[^\p{L}\p{N}\s]/gu, ' ')
      .trim()
      .split(/\s+/)
      .filter(Boolean)
      .slice(0, 2);
    const letters = words.map((w) => Array.from(w)[0].toUpperCase()).join('');
    return letters || 'U';
  }

  function hostOf(text) {
    try {
      return new URL(text).host;
    } catch (err) {
      return text;
    }
  }

  function nameOf(profile) {
    return profile.label ? profile.label : hostOf(profile.url);
  }

  function activeProfile() {
    if (!state || !Array.isArray(state.servers)) return null;
    return state.servers.find((s) => s.url === state.active) || null;
  }

  function hasServers() {
    return Boolean(state && Array.isArray(state.servers) && state.servers.length > 0);
  }

  function setMessage(text) {
    el.result.textContent = text;
  }

  function setView(view) {
    el.body.setAttribute('data-view', view);
    for (const panel of el.panels) panel.hidden = panel.getAttribute('data-panel') !== view;
  }

  // ---- top bar and identity ----------------------------------------------------------------

  function drawNet() {
    const online = navigator.onLine;
    el.net.textContent = online ? 'Réseau disponible' : 'Hors connexion';
    el.net.classList.toggle('net--online', online);
    el.net.classList.toggle('net--offline', !online);
  }

  function drawVersion() {
    el.version.textContent = 'v' + state.version + ' · ' + state.os;
    el.openShortcut.textContent = state.os === 'macOS' ? '⌘O' : 'Ctrl+O';
  }

  // ---- status box --------------------------------------------------------------------------

  function offlineReady() {
    const profile = activeProfile();
    return Boolean(profile && profile.last_opened);
  }

  function setStatus(status, title, detail) {
    el.status.setAttribute('data-status', status);
    el.statusTitle.textContent = title;
    el.statusDetail.textContent = detail;
    el.recheck.hidden = status === 'ok';
    el.offlineHint.hidden = status === 'ok' || status === 'checking';
    const ready = offlineReady();
    el.openOffline.hidden = !ready;
    el.offlineNever.hidden = ready;
  }

  function cancelRetry() {
    clearTimeout(retryTimer);
    clearInterval(countdownTimer);
    retryTimer = 0;
    countdownTimer = 0;
    el.retryLine.hidden = true;
  }

  function scheduleRetry() {
    // Two overlapping checks may both fail: only one re-check stays pending.
    cancelRetry();
    const wait = retryDelay;
    retryDelay = Math.min(retryDelay * 2, MAX_RETRY_SECONDS);
    let left = wait;
    el.retryIn.textContent = 'dans ' + left + ' s';
    el.retryLine.hidden = false;
    countdownTimer = setInterval(() => {
      left = Math.max(0, left - 1);
      el.retryIn.textContent = 'dans ' + left + ' s';
    }, 1000);
    retryTimer = setTimeout(() => {
      clearInterval(countdownTimer);
      countdownTimer = 0;
      retryTimer = 0;
      checkActive();
    }, wait * 1000);
  }

  async function checkActive() {
    cancelRetry();
    setStatus('checking', 'Vérification de la connexion…', hostOf(state ? state.active : ''));
    let diag;
    try {
      diag = await call('check_active');
    } catch (err) {
      setStatus('down', 'Vérification impossible', errorText(err));
      return false;
    }
    const webOk = Boolean(diag) && diag.web_ok === true;
    const detail = diag && diag.message != null ? String(diag.message) : '';
    if (webOk && diag.backend_ok === true) {
      retryDelay = FIRST_RETRY_SECONDS;
      setStatus('ok', 'Serveur disponible', detail);
      try {
        state = await call('desktop_state');
      } catch (err) {
        setMessage(errorText(err));
      }
      renderHome();
      if (autoPending) {
        autoPending = false;
        openPlatform('home', true);
      }
      return true;
    }
    if (webOk) {
      setStatus('degraded', 'Service de données indisponible', detail);
    } else {
      setStatus('down', navigator.onLine ? 'Serveur injoignable' : 'Ce PC est hors connexion',
        detail);
    }
    scheduleRetry();
    return false;
  }

  // ---- home panel --------------------------------------------------------------------------

  function renderHome() {
    const profile = activeProfile();
    if (!profile) return;
    const name = nameOf(profile);
    el.activeLabel.textContent = name;
    el.activeHost.textContent = profile.url + ' · dernière connexion réussie : ' + ago(profile.last_ok);
    el.activeInitials.textContent = initials(name);
    el.autoOpen.checked = state.auto_open === true;
    el.openLabel.textContent = state.platform_open ? 'Revenir à la plateforme' : 'Ouvrir la plateforme';
  }

  function showHome() {
    setView('home');
    renderHome();
    return checkActive();
  }

  function showFirst() {
    // No server left to check: a pending re-check would only fail.
    cancelRetry();
    setView('first');
  }

  async function refresh() {
    state = await call('desktop_state');
    drawVersion();
    if (drawerOpen) renderServers();
    if (hasServers()) {
      showHome();
    } else {
      showFirst();
    }
  }

  async function openPlatform(target, automatic) {
    try {
      await call('open_platform', { target: target });
    } catch (err) {
      setMessage(errorText(err));
      setView('home');
      return false;
    }
    setMessage(automatic
      ? productName + ' ouvert automatiquement. Cette fenêtre reste disponible pour changer de serveur.'
      : '');
    return true;
  }

  // ---- diagnostic lists --------------------------------------------------------------------

  function drawSteps(list, states, summary) {
    const steps = document.createElement('ol');
    steps.className = 'diag__steps';
    STEP_TEXTS.forEach((text, i) => {
      const item = document.createElement('li');
      item.className = 'diag__step';
      const mark = document.createElement('span');
      mark.className = 'diag__mark';
      const label = document.createElement('span');
      label.className = 'diag__text';
      label.textContent = text;
      if (states) {
        item.setAttribute('data-state', states[i]);
        mark.textContent = STEP_MARKS[states[i]];
      } else {
        mark.textContent = '…';
      }
      item.append(mark, label);
      steps.append(item);
    });
    const parts = [steps];
    if (summary !== null) {
      const line = document.createElement('p');
      line.className = 'diag__summary';
      line.textContent = summary;
      parts.push(line);
    }
    list.replaceChildren(...parts);
    list.classList.toggle('diag--pending', !states);
    list.hidden = false;
  }

  function drawPending(list) {
    drawSteps(list, null, null);
  }

  function drawDiagnostic(list, reply) {
    const diag = reply || {};
    const addressOk = diag.address_ok === true;
    const webOk = diag.web_ok === true;
    const backendOk = diag.backend_ok === true;
    drawSteps(list, [
      addressOk ? 'ok' : 'bad',
      !addressOk ? 'skip' : (webOk ? 'ok' : 'bad'),
      !webOk ? 'skip' : (backendOk ? 'ok' : 'bad'),
    ], diag.message != null ? String(diag.message) : '');
  }

  function fullySuccessful(diag) {
    return Boolean(diag) && diag.address_ok === true && diag.web_ok === true &&
      diag.backend_ok === true;
  }

  async function testAndSave(address, label, list, buttons) {
    for (const b of buttons) b.disabled = true;
    drawPending(list);
    try {
      const reply = await call('save_server', { address: address, label: label });
      drawDiagnostic(list, reply && reply.diagnostic);
      if (fullySuccessful(reply && reply.diagnostic)) {
        state = reply.state;
        return true;
      }
      return false;
    } catch (err) {
      drawDiagnostic(list, {
        address_ok: false, web_ok: false, backend_ok: false, message: errorText(err),
      });
      return false;
    } finally {
      for (const b of buttons) b.disabled = false;
    }
  }

  // ---- server list -------------------------------------------------------------------------

  function iconButton(text, title, accessibleName) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'icon-button';
    button.textContent = text;
    button.title = title;
    button.setAttribute('aria-label', accessibleName);
    return button;
  }

  function renderServers() {
    const servers = state && Array.isArray(state.servers) ? state.servers : [];
    if (servers.length === 0) {
      const empty = document.createElement('li');
      empty.className = 'servers__empty';
      empty.textContent = 'Aucun serveur enregistré.';
      el.serverList.replaceChildren(empty);
      return;
    }
    el.serverList.replaceChildren(...servers.map(serverRow));
  }

  function serverRow(profile) {
    const isActive = profile.url === state.active;
    const name = nameOf(profile);
    const row = document.createElement('li');
    row.className = 'server' + (isActive ? ' server--active' : '');
    if (isActive) row.setAttribute('aria-current', 'true');

    const avatar = document.createElement('span');
    avatar.className = 'avatar';
    avatar.setAttribute('aria-hidden', 'true');
    avatar.textContent = initials(name);

    const text = document.createElement('div');
    text.className = 'server__text';
    const title = document.createElement('p');
    title.className = 'server__name';
    title.textContent = name;
    const url = document.createElement('p');
    url.className = 'server__url';
    url.textContent = profile.url;
    const meta = document.createElement('p');
    meta.className = 'server__meta';
    // "Vérifié jamais vérifié" would read badly: a server never verified says so once.
    if (isActive) {
      meta.textContent = profile.last_ok ? 'Actif · vérifié ' + ago(profile.last_ok)
        : 'Actif · jamais vérifié';
    } else {
      meta.textContent = (profile.last_ok ? 'Vérifié ' + ago(profile.last_ok) : 'Jamais vérifié') +
        (profile.last_latency_ms ? ' · ' + profile.last_latency_ms + ' ms' : '');
    }
    text.append(title, url, meta);

    const actions = document.createElement('div');
    actions.className = 'server__actions';
    if (!isActive) {
      const use = document.createElement('button');
      use.type = 'button';
      use.className = 'button button--secondary button--small';
      use.textContent = 'Utiliser';
      use.addEventListener('click', () => useServer(profile.url));
      actions.append(use);
    }
    const edit = iconButton('✎', 'Modifier', 'Modifier ' + name);
    edit.addEventListener('click', () => {
      el.server.value = profile.url;
      el.serverLabel.value = profile.label || '';
      el.server.focus();
    });
    const remove = iconButton('🗑', 'Retirer', 'Retirer ' + name);
    remove.classList.add('icon-button--danger');
    let armTimer = 0;
    remove.addEventListener('click', () => {
      if (!armTimer) {
        remove.textContent = '?';
        remove.title = 'Cliquer de nouveau pour confirmer';
        remove.classList.add('is-armed');
        armTimer = setTimeout(() => {
          armTimer = 0;
          remove.textContent = '🗑';
          remove.title = 'Retirer';
          remove.classList.remove('is-armed');
        }, DISARM_MS);
        return;
      }
      clearTimeout(armTimer);
      armTimer = 0;
      removeServer(profile.url);
    });
    actions.append(edit, remove);

    row.append(avatar, text, actions);
    return row;
  }

  async function useServer(url) {
    if (state && state.platform_open) {
      setMessage('Fermez d’abord la fenêtre de la plateforme pour changer de serveur.');
      return;
    }
    try {
      state = await call('select_server', { url: url });
    } catch (err) {
      setMessage(errorText(err));
      return;
    }
    renderServers();
    showHome();
  }

  async function removeServer(url) {
    try {
      state = await call('remove_server', { url: url });
    } catch (err) {
      setMessage(errorText(err));
      renderServers();
      return;
    }
    renderServers();
    if (hasServers()) {
      showHome();
    } else {
      showFirst();
    }
  }

  // ---- drawer ------------------------------------------------------------------------------

  function openDrawer() {
    if (drawerOpen) return;
    drawerOpen = true;
    clearTimeout(drawerHideTimer);
    renderServers();
    el.backdrop.hidden = false;
    el.body.classList.add('drawer-open');
    requestAnimationFrame(() => {
      if (!drawerOpen) return;
      el.drawer.classList.add('is-open');
      el.backdrop.classList.add('is-open');
    });
    el.toggle.setAttribute('aria-expanded', 'true');
    // The page behind the drawer is out of reach of the keyboard while it is open.
    el.app.inert = true;
    drawerFocusTimer = setTimeout(() => el.server.focus(), DRAWER_FOCUS_MS);
  }

  function closeDrawer() {
    if (!drawerOpen) return;
    drawerOpen = false;
    clearTimeout(drawerFocusTimer);
    el.drawer.classList.remove('is-open');
    el.backdrop.classList.remove('is-open');
    el.body.classList.remove('drawer-open');
    el.toggle.setAttribute('aria-expanded', 'false');
    el.app.inert = false;
    el.toggle.focus();
    drawerHideTimer = setTimeout(() => {
      el.backdrop.hidden = true;
    }, DRAWER_HIDE_MS);
  }

  // ---- flavour data ------------------------------------------------------------------------

  function rename(name) {
    document.title = name;
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    const nodes = [];
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (node.nodeValue.includes(DEFAULT_NAME) && !node.parentElement.closest(DATA_REGIONS)) {
        nodes.push(node);
      }
    }
    for (const node of nodes) node.nodeValue = node.nodeValue.split(DEFAULT_NAME).join(name);
    productName = name;
  }

  function drawTiles(pages) {
    if (!Array.isArray(pages)) return;
    const tiles = [];
    for (const page of pages) {
      if (!Array.isArray(page) || page[0] === 'home') continue;
      const id = String(page[0]);
      const tile = document.createElement('button');
      tile.type = 'button';
      tile.className = 'tile';
      const mark = document.createElement('span');
      mark.className = 'tile__mark';
      mark.setAttribute('aria-hidden', 'true');
      mark.textContent = '›';
      const label = document.createElement('span');
      label.className = 'tile__label';
      label.textContent = String(page[1]);
      tile.append(mark, label);
      tile.addEventListener('click', () => openPlatform(id, false));
      tiles.push(tile);
    }
    el.pages.replaceChildren(...tiles);
  }

  function applyIdentity(info) {
    if (!info) return;
    if (typeof info.name === 'string' && info.name && info.name !== DEFAULT_NAME) rename(info.name);
    drawTiles(info.pages);
  }

  function applyPersonalAccount(info) {
    if (!info || info.open_server === null || info.open_server === undefined) return;
    openServer = {
      address: String(info.open_server),
      label: (typeof info.name === 'string' && info.name ? info.name : productName) +
        ' — compte personnel',
    };
    el.signup.hidden = false;
    // The first-use lead points to this block only once it is there.
    el.firstSolo.hidden = false;
  }

  async function testPersonalServer() {
    const ok = await testAndSave(openServer.address, openServer.label, el.signupDiag,
      [el.signupGo, el.signupLogin]);
    if (!ok) {
      setMessage('Le serveur des comptes personnels ne répond pas. Réessayez plus tard ou continuez sans compte.');
    }
    return ok;
  }

  // ---- start -------------------------------------------------------------------------------

  async function start() {
    drawNet();
    if (!bridge) {
      setView('first');
      setMessage('Ouvrez cet écran dans ' + DEFAULT_NAME + '.');
      for (const control of document.querySelectorAll('button, input, select, textarea')) {
        control.disabled = true;
      }
      return;
    }
    try {
      state = await call('desktop_state');
      drawVersion();
      if (!hasServers()) {
        setView('first');
        setTimeout(() => el.firstAddress.focus(), FIRST_FOCUS_MS);
        return;
      }
      let tried = false;
      try {
        tried = window.sessionStorage.getItem(AUTO_KEY) === '1';
      } catch (err) {
        tried = false;
      }
      try {
        window.sessionStorage.setItem(AUTO_KEY, '1');
      } catch (err) {
        // Without storage the next reload may try again; nothing else to do.
      }
      if (state.auto_open === true && !state.platform_open && !state.local_open && !tried) {
        const profile = activeProfile();
        el.splashHost.textContent = profile && profile.label ? profile.label : hostOf(state.active);
        setView('splash');
        autoPending = true;
        const ok = await checkActive();
        // "Rester sur cet écran" during the check withdrew the automatic opening.
        if (ok || !autoPending) return;
        setView('home');
        renderHome();
        if (offlineReady()) {
          autoPending = false;
          if (await openPlatform('home', true)) {
            setMessage('Serveur injoignable : ' + productName +
              ' est ouvert hors connexion. Vos documents seront synchronisés à son retour.');
          }
        }
        return;
      }
      showHome();
    } catch (err) {
      setMessage(errorText(err));
      setView('first');
    }
  }

  // ---- events ------------------------------------------------------------------------------

  el.firstForm.addEventListener('submit', async (event) => {
    event.preventDefault();
    const button = el.firstForm.querySelector('button[type="submit"]');
    const ok = await testAndSave(el.firstAddress.value, el.firstLabel.value, el.firstDiag, [button]);
    if (!ok) return;
    setMessage('Serveur vérifié et enregistré. Ouverture de ' + productName + '…');
    await openPlatform('home', true);
    showHome();
  });

  el.serverForm.addEventListener('submit', async (event) => {
    event.preventDefault();
    const ok = await testAndSave(el.server.value, el.serverLabel.value, el.diag,
      [el.test, el.probe]);
    if (!ok) return;
    el.server.value = '';
    el.serverLabel.value = '';
    renderServers();
    showHome();
    setMessage('Serveur vérifié et enregistré sur ce PC.');
  });

  el.probe.addEventListener('click', async () => {
    el.probe.disabled = true;
    drawPending(el.diag);
    try {
      drawDiagnostic(el.diag, await call('probe_server', { address: el.server.value }));
    } catch (err) {
      drawDiagnostic(el.diag, {
        address_ok: false, web_ok: false, backend_ok: false, message: errorText(err),
      });
    } finally {
      el.probe.disabled = false;
    }
  });

  el.cancelAuto.addEventListener('click', () => {
    autoPending = false;
    showHome();
  });

  el.recheck.addEventListener('click', () => {
    retryDelay = FIRST_RETRY_SECONDS;
    checkActive();
  });

  el.open.addEventListener('click', () => openPlatform('home', false));
  el.openOffline.addEventListener('click', () => openPlatform('home', false));

  el.autoOpen.addEventListener('change', async () => {
    const enabled = el.autoOpen.checked;
    try {
      state = await call('set_auto_open', { enabled: enabled });
    } catch (err) {
      // Nothing was stored: the switch shows the setting as it still is.
      el.autoOpen.checked = Boolean(state && state.auto_open);
      setMessage(errorText(err));
      return;
    }
    setMessage(enabled
      ? productName + ' s’ouvrira automatiquement au prochain démarrage.'
      : 'Cet écran s’affichera au prochain démarrage.');
  });

  el.openLocal.addEventListener('click', async () => {
    try {
      await call('open_local');
    } catch (err) {
      setMessage(errorText(err));
    }
  });

  el.signupGo.addEventListener('click', async () => {
    if (!openServer || !(await testPersonalServer())) return;
    try {
      await call('open_signup');
    } catch (err) {
      showHome();
      setMessage(errorText(err));
      return;
    }
    showHome();
    setMessage('Inscription ouverte : adresse, code reçu par e-mail, puis mot de passe.');
  });

  el.signupLogin.addEventListener('click', async () => {
    if (!openServer || !(await testPersonalServer())) return;
    const opened = await openPlatform('home', true);
    showHome();
    if (opened) setMessage('Connectez-vous avec votre adresse e-mail et votre mot de passe.');
  });

  el.toggle.addEventListener('click', () => {
    if (drawerOpen) closeDrawer(); else openDrawer();
  });
  el.backdrop.addEventListener('click', closeDrawer);
  el.drawerClose.addEventListener('click', closeDrawer);

  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && drawerOpen) {
      event.preventDefault();
      closeDrawer();
      return;
    }
    if ((event.metaKey || event.ctrlKey) && !event.altKey && !event.shiftKey &&
        (event.key === 'o' || event.key === 'O') &&
        el.body.getAttribute('data-view') === 'home') {
      event.preventDefault();
      openPlatform('home', false);
    }
  });

  window.addEventListener('online', () => {
    drawNet();
    if (bridge && el.body.getAttribute('data-view') === 'home') {
      retryDelay = FIRST_RETRY_SECONDS;
      checkActive();
    }
  });
  window.addEventListener('offline', drawNet);

  // ---- functions for the native side -------------------------------------------------------

  window.showServerSettings = function showServerSettings() {
    if (state) openDrawer();
  };

  window.refreshDesktopState = function refreshDesktopState() {
    if (state) refresh().catch((err) => setMessage(errorText(err)));
  };

  // ---- load --------------------------------------------------------------------------------

  start();
  if (bridge) {
    call('module_info').then(applyIdentity, () => {});
    call('module_info').then(applyPersonalAccount, () => {});
    call('desktop_state').then(
      (s) => { el.local.hidden = !(s && s.local_available === true); },
      () => { el.local.hidden = true; });
  }
})();
