#include "menu/default_app.hpp"

#include <system_error>
#include <thread>

#include "module/flavour.hpp"

namespace qora::menu {

namespace {

constexpr std::string_view kSpreadsheetModule = "vantrel";
constexpr std::string_view kPlatformExtension = "qora";

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (const auto& text : texts) {
    if (!out.empty()) out += separator;
    out += text;
  }
  return out;
}

}  // namespace

std::vector<std::string> spreadsheet_extensions_text() {
  std::vector<std::string> texts;
  for (const std::string_view extension : module::extensions_for_module(kSpreadsheetModule)) {
    if (extension != kPlatformExtension) texts.push_back("." + std::string(extension));
  }
  return texts;
}

std::string default_app_message(std::size_t changed) {
  const std::string product(module::FLAVOUR.name);
  const std::size_t asked = module::DEFAULT_APP_MIME_TYPES.size();
  if (changed >= asked) {
    return product + " ouvre maintenant ces fichiers par d\u00e9faut : " +
           joined(spreadsheet_extensions_text(), ", ") + ".";
  }
  if (changed > 0) {
    return product + " ouvre maintenant " + std::to_string(changed) +
           " type(s) de fichiers sur " + std::to_string(asked) +
           " par d\u00e9faut. Pour les autres : gestionnaire de fichiers \u203a "
           "Propri\u00e9t\u00e9s \u203a Ouvrir avec \u203a D\u00e9finir par d\u00e9faut.";
  }
  return "Le syst\u00e8me a refus\u00e9 le changement. Dans le gestionnaire de fichiers : "
         "s\u00e9lectionnez un fichier \u203a Propri\u00e9t\u00e9s \u203a Ouvrir avec \u203a "
         "choisissez l'application \u203a D\u00e9finir par d\u00e9faut.";
}

std::string not_installed_message() {
  return std::string(module::FLAVOUR.name) +
         " n'est pas install\u00e9e comme application de bureau : elle ne peut donc pas devenir "
         "l'application par d\u00e9faut de ces fichiers. Installez-la, puis recommencez.";
}

void change_default_application(platform::App& app) {
  std::string message;
  if (!app.default_apps().is_installed()) {
    // Nothing to ask the desktop: it has no entry of this application to make the default.
    message = not_installed_message();
  } else {
    std::size_t changed = 0;
    for (const std::string_view type : module::DEFAULT_APP_MIME_TYPES) {
      if (app.default_apps().set_default_for_type(std::string(type))) ++changed;
    }
    message = default_app_message(changed);
  }
  // The dialog waits for the user on this thread while the main loop shows it; the worker pool
  // stays free for the file service.
  platform::Dialogs* dialogs = &app.dialogs();
  try {
    std::thread([dialogs, message = std::move(message)] {
      dialogs->message(std::string(kDefaultAppDialogTitle), message);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the change is made, only its report is lost.
  }
}

}  // namespace qora::menu
