#include "downloads/page_alert.hpp"

#include "util/json_text.hpp"

namespace qora::downloads {

std::string page_alert_script(std::string_view kind, std::string_view message) {
  std::string script = "window.QORAAlerts&&typeof QORAAlerts.";
  script += kind;
  script += "==='function'&&QORAAlerts.";
  script += kind;
  script += '(';
  script += compact_json(nlohmann::ordered_json(std::string(message)));
  script += ");";
  return script;
}

void page_alert(platform::App& app, const std::string& label, std::string_view kind,
                std::string_view message) {
  if (const platform::WindowPtr window = app.window(label)) {
    (void)window->eval(page_alert_script(kind, message));
  }
}

}  // namespace qora::downloads
