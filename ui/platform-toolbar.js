/*
 * Server settings entry for platform pages shown by the desktop shell.
 *
 * Injected at document start into the top-level document of every platform page, right after
 * the line that defines window.QORADesktopShell. It adds one link, "Connexion serveur…", to the
 * page's account menu, or a small fixed button when the page has no such menu. The link is an
 * ordinary navigation to a reserved route; the shell's navigation policy turns it into the
 * launcher's server settings, so the page itself never needs access to the shell's commands.
 * Everything stays inside one function: the script adds no global name to the page.
 */
(function () {
  'use strict';

  var LINK_ID = 'qora-desktop-server';
  var DEFAULT_ROUTE = '/__qora_desktop_server_settings__';
  var FIXED_STYLE = 'position:fixed;right:12px;bottom:12px;z-index:2000;' +
    'border:1px solid #cbd0dd;border-radius:20px;padding:6px 12px;color:#0b2545;' +
    'background:#fff;font:600 12px system-ui;text-decoration:none';

  var shell = window.QORADesktopShell;
  var route = shell && shell.settingsRoute ? shell.settingsRoute : DEFAULT_ROUTE;

  function mount() {
    if (document.getElementById(LINK_ID)) return;
    var link = document.createElement('a');
    link.id = LINK_ID;
    link.href = route;
    link.textContent = 'Connexion serveur…';

    var panel = document.querySelector('.qora-app__menu-panel');
    if (panel) {
      panel.insertBefore(link, panel.lastElementChild);
      return;
    }
    link.setAttribute('style', FIXED_STYLE);
    document.body.appendChild(link);
  }

  if (document.readyState === 'complete') {
    mount();
  } else {
    window.addEventListener('load', mount, { once: true });
  }
})();
