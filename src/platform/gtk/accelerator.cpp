/*
 * Turns accelerators such as "CmdOrCtrl+Shift+H" into GTK's "<Primary><Shift>h". The text is split
 * into modifier names and one key name. Each part is matched against fixed tables, ignoring ASCII
 * case, and any unknown name rejects the whole accelerator. Letters and digits pass through
 * lower-cased, and F1 to F24 are rebuilt from their number.
 */
#include "platform/gtk/accelerator.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace qora::gtk {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::optional<std::string_view> modifier(std::string_view name) {
  // Several spellings share one GTK modifier: Cmd, Ctrl and CmdOrCtrl all give <Primary>, and
  // AltGr gives <Mod5>.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kModifiers{{
      {"cmdorctrl", "<Primary>"},
      {"commandorcontrol", "<Primary>"},
      {"cmd", "<Primary>"},
      {"command", "<Primary>"},
      {"ctrl", "<Primary>"},
      {"control", "<Primary>"},
      {"shift", "<Shift>"},
      {"alt", "<Alt>"},
      {"option", "<Alt>"},
      {"altgr", "<Mod5>"},
      {"super", "<Super>"},
      {"meta", "<Super>"},
  }};
  const std::string wanted = lower(name);
  for (const auto& [written, gtk] : kModifiers) {
    if (written == wanted) return gtk;
  }
  return std::nullopt;
}

std::optional<std::string> key(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 36> kKeys{{
      {",", "comma"},          {"=", "equal"},         {"-", "minus"},
      {"+", "plus"},           {".", "period"},        {"/", "slash"},
      {";", "semicolon"},      {"'", "apostrophe"},    {"[", "bracketleft"},
      {"]", "bracketright"},   {"`", "grave"},         {"\\", "backslash"},
      {"plus", "plus"},        {"minus", "minus"},     {"space", "space"},
      {"tab", "Tab"},          {"enter", "Return"},    {"return", "Return"},
      {"escape", "Escape"},    {"esc", "Escape"},      {"backspace", "BackSpace"},
      {"delete", "Delete"},    {"insert", "Insert"},   {"home", "Home"},
      {"end", "End"},          {"pageup", "Page_Up"},  {"pagedown", "Page_Down"},
      {"up", "Up"},            {"down", "Down"},       {"left", "Left"},
      {"right", "Right"},      {"arrowup", "Up"},      {"arrowdown", "Down"},
      {"arrowleft", "Left"},   {"arrowright", "Right"}, {"numadd", "KP_Add"},
  }};
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) return lower(name);
  const std::string wanted = lower(name);
  for (const auto& [written, gtk] : kKeys) {
    if (written == wanted) return std::string(gtk);
  }
  // Function keys F1 to F24.
  if (wanted.size() >= 2 && wanted.size() <= 3 && wanted[0] == 'f' &&
      std::all_of(wanted.begin() + 1, wanted.end(), [](unsigned char c) { return std::isdigit(c); })) {
    // At most two digits follow the 'f', so stoi cannot overflow: "F13" gives 13, while "F0" and
    // "F25" fall through to nullopt.
    const int number = std::stoi(wanted.substr(1));
    if (number >= 1 && number <= 24) return "F" + std::to_string(number);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> gtk_accelerator(std::string_view accelerator) {
  if (accelerator.empty()) return std::nullopt;
  // The key is after the last "+", except for the "+" key itself ("CmdOrCtrl++").
  std::string_view modifiers;
  std::string_view key_name;
  // "CmdOrCtrl++" has key "+" and modifiers "CmdOrCtrl+"; a lone "+" has none; "A+" is refused,
  // since no '+' separates "A" from the key.
  if (accelerator.back() == '+') {
    key_name = "+";
    modifiers = accelerator.substr(0, accelerator.size() - 1);
    if (!modifiers.empty() && modifiers.back() != '+') return std::nullopt;
  } else {
    const auto split = accelerator.rfind('+');
    key_name = split == std::string_view::npos ? accelerator : accelerator.substr(split + 1);
    // The modifiers keep their trailing '+': "Shift+H" gives modifiers "Shift+" and key "H".
    modifiers = split == std::string_view::npos ? std::string_view() : accelerator.substr(0, split + 1);
  }
  std::string out;
  while (!modifiers.empty()) {
    // Every piece ends with '+', so `end` is always found; an empty piece, as in "Ctrl++H", names
    // no modifier and rejects the accelerator.
    const auto end = modifiers.find('+');
    const auto name = modifiers.substr(0, end);
    const auto gtk = modifier(name);
    if (!gtk) return std::nullopt;
    // A modifier written twice, or by two spellings such as Cmd+Ctrl, appears once.
    if (out.find(*gtk) == std::string::npos) out += *gtk;
    modifiers.remove_prefix(end + 1);
  }
  const auto gtk_key = key(key_name);
  if (!gtk_key) return std::nullopt;
  return out + *gtk_key;
}

}  // namespace qora::gtk
