/*
 * Shows a notice through the page's own alert object by evaluating a guarded call in the window.
 */
#include "menu/page_alert.hpp"

#include "util/json_text.hpp"

namespace qora::menu {

std::string page_alert_script(std::string_view kind, std::string_view message) {
  // As a JSON string, a message like a"b becomes "a\"b", a valid script literal.
  const std::string literal = compact_json(nlohmann::ordered_json(std::string(message)));
  const std::string name(kind);
  return "window.QORAAlerts&&typeof QORAAlerts." + name + "==='function'&&QORAAlerts." + name +
         "(" + literal + ");";
}

void page_alert(platform::Window& window, std::string_view kind, std::string_view message) {
  (void)window.eval(page_alert_script(kind, message));
}

}  // namespace qora::menu
