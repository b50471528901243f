/*
 * Builds the French texts of the update banners as BannerMessage values, turns a message into a
 * JSON payload that also carries the install route, and runs kBannerScript with it in the window
 * picked by banner_window. The script removes any banner it showed before, so a new message
 * replaces the old one instead of stacking. A message with an accept label gets a second button
 * that sends the page to the route; one without it only gets a close button and removes itself
 * after 20 seconds.
 */
#include "update/banner.hpp"

#include "module/flavour.hpp"
#include "util/text.hpp"

namespace qora::update {
namespace {

// Every title and message names the flavour built into this application.
std::string product() { return std::string(module::FLAVOUR.name); }
std::string update_title() { return "Mise \u00e0 jour de " + product(); }

// Two passes over the same list, in the order app.windows() gives: the first focused window wins,
// else the first visible one. A query that fails counts as no.
platform::WindowPtr banner_window(platform::App& app) {
  const auto windows = app.windows();
  for (const auto& window : windows) {
    auto focused = window->is_focused();
    if (focused && *focused) return window;
  }
  for (const auto& window : windows) {
    auto visible = window->is_visible();
    if (visible && *visible) return window;
  }
  // Neither focused nor visible: show_update_banner then drops the banner.
  return nullptr;
}

}  // namespace

// No accept label, so the banner shows only "Fermer" and disappears on its own.
BannerMessage no_origin_banner() {
  return {product(),
          "Aucun serveur de mises \u00e0 jour n'est connu de cette application. Connectez-vous "
          "\u00e0 un serveur QORA en https (menu de l'application), puis recommencez.",
          std::nullopt};
}

BannerMessage no_updater_banner(std::string_view reason) {
  return {product(),
          "La recherche de mise \u00e0 jour n'a pas pu d\u00e9marrer : " + std::string(reason),
          std::nullopt};
}

BannerMessage check_error_banner(std::string_view reason) {
  return {product(), "Le serveur des mises \u00e0 jour ne r\u00e9pond pas : " + std::string(reason),
          std::nullopt};
}

BannerMessage up_to_date_banner() { return {product(), product() + " est \u00e0 jour.", std::nullopt}; }

BannerMessage update_found_banner(std::string_view offered, std::string_view running,
                                  const std::optional<std::string>& notes) {
  // Notes of only white space add no empty line: with notes "  \n" the version line is followed
  // directly by the line about kept documents.
  const std::string trimmed(trim_white_space(notes.value_or("")));
  std::string text = "Version " + std::string(offered) + " disponible (vous utilisez la " +
                     std::string(running) + ").\n" + trimmed + (trimmed.empty() ? "" : "\n") +
                     "Vos documents et vos r\u00e9glages sont conserv\u00e9s.";
  // The accept label keeps the banner open with "Plus tard" and the install button, without the
  // 20-second timeout.
  return {update_title(), std::move(text), "Mettre \u00e0 jour"};
}

BannerMessage install_started_banner() {
  return {update_title(),
          "T\u00e9l\u00e9chargement et v\u00e9rification en cours\u2026 L'application "
          "red\u00e9marrera toute seule.",
          std::nullopt};
}

// needs_repair only chooses which consequence sentence follows the reason.
BannerMessage install_failed_banner(std::string_view reason, bool needs_repair) {
  const std::string consequence =
      needs_repair ? "L'installation doit \u00eatre r\u00e9par\u00e9e : red\u00e9marrez "
                     "l'application ; si elle ne d\u00e9marre plus, r\u00e9installez-la."
                   : "L'application actuelle reste en place.";
  return {product(),
          "La mise \u00e0 jour n'a pas pu \u00eatre install\u00e9e : " + std::string(reason) +
              "\n" + consequence,
          std::nullopt};
}

BannerMessage installed_for_next_start_banner(std::string_view version) {
  return {update_title(),
          "La version " + std::string(version) +
              " est install\u00e9e. Elle d\u00e9marrera la prochaine fois que vous ouvrirez "
              "l'application.",
          std::nullopt};
}

nlohmann::json banner_payload(const BannerMessage& message) {
  nlohmann::json payload = nlohmann::json::object();
  payload["title"] = message.title;
  payload["text"] = message.text;
  // A null accept makes typeof payload.accept differ from 'string' in the script, which then shows
  // no install button.
  payload["accept"] = message.accept ? nlohmann::json(*message.accept) : nlohmann::json(nullptr);
  // Always sent, though the script uses the route only behind the accept button.
  payload["route"] = std::string(kInstallRoute);
  return payload;
}

// Texts go through textContent, so the message shows as plain text, and white-space:pre-wrap keeps
// its line breaks.
const std::string_view kBannerScript = R"js(
const previous = document.getElementById('qora-update-banner');
if (previous) previous.remove();
const banner = document.createElement('div');
banner.id = 'qora-update-banner';
banner.setAttribute('role', 'alertdialog');
banner.setAttribute('aria-live', 'assertive');
banner.style.cssText = 'position:fixed;right:18px;bottom:18px;z-index:2147483000;max-width:400px;padding:16px 18px;border-radius:14px;background:#0b2854;color:#fff;font:14px/1.45 system-ui,-apple-system,Segoe UI,sans-serif;box-shadow:0 14px 40px rgba(0,0,0,.35);border-left:5px solid #d96a32';
const title = document.createElement('strong');
title.style.cssText = 'display:block;font-size:15px;margin-bottom:4px';
title.textContent = payload.title;
const text = document.createElement('div');
text.style.cssText = 'white-space:pre-wrap;opacity:.92;max-height:180px;overflow:auto';
text.textContent = payload.text;
const row = document.createElement('div');
row.style.cssText = 'display:flex;gap:8px;justify-content:flex-end;margin-top:12px';
const button = (label, colours) => {
  const made = document.createElement('button');
  made.type = 'button';
  made.textContent = label;
  made.style.cssText = 'border:0;border-radius:999px;padding:8px 16px;font:inherit;font-weight:700;cursor:pointer;' + colours;
  return made;
};
const hasAccept = typeof payload.accept === 'string';
const secondary = button(hasAccept ? 'Plus tard' : 'Fermer', 'background:rgba(255,255,255,.14);color:#fff');
secondary.addEventListener('click', () => banner.remove());
row.appendChild(secondary);
if (hasAccept) {
  const primary = button(payload.accept, 'background:#d96a32;color:#fff');
  primary.addEventListener('click', () => {
    primary.disabled = true;
    primary.textContent = 'Pr\u00e9paration\u2026';
    window.location.href = payload.route;
  });
  row.appendChild(primary);
} else {
  setTimeout(() => { if (banner.isConnected) banner.remove(); }, 20000);
}
banner.appendChild(title);
banner.appendChild(text);
banner.appendChild(row);
(document.body || document.documentElement).appendChild(banner);
)js";

void show_update_banner(platform::App& app, const std::string& title, const std::string& text,
                        const std::optional<std::string>& accept) {
  const platform::WindowPtr window = banner_window(app);
  // No window to show it in: the message is lost without an error.
  if (!window) return;
  (void)window->call_function(std::string(kBannerScript),
                              {{"payload", banner_payload({title, text, accept})}});
}

}  // namespace qora::update
