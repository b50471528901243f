// The exact text of "desktop-settings.json": a two-space pretty print with every key in field
// order, so that a file written by one version reads back identically in the next.
#include <charconv>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/settings.hpp"

namespace qora::shell {
namespace {

// JSON escapes for the quotation mark, the backslash and control characters; every other
// character is written unchanged. An ill-formed UTF-8 sequence, which no caller produces, is
// written as U+FFFD rather than as bytes that would make the next start refuse the whole file.
void append_text(std::string& out, const std::string& text) {
  out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The shortest text that reads back to the same double, always with a fractional part or an
// exponent so that a reader sees a float (1440 is written 1440.0). A value that may not be
// stored (not finite, or not positive) is written as its default: a null here would make the
// next start refuse the file and lose every saved server.
void append_geometry(std::string& out, double value, double fallback) {
  if (!is_storable_geometry(value)) value = fallback;
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  out += text;
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void append_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

void append_member(std::string& out, int depth, std::string_view key) {
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out += '"';
  out += key;
  out += "\": ";
}

void append_profile(std::string& out, const ServerProfile& profile) {
  out += "    {\n";
  append_member(out, 3, "url");
  append_text(out, profile.url);
  out += ",\n";
  append_member(out, 3, "label");
  append_text(out, profile.label);
  out += ",\n";
  append_member(out, 3, "last_ok");
  out += std::to_string(profile.last_ok);
  out += ",\n";
  append_member(out, 3, "last_latency_ms");
  out += std::to_string(profile.last_latency_ms);
  out += ",\n";
  append_member(out, 3, "last_opened");
  out += std::to_string(profile.last_opened);
  out += "\n    }";
}

}  // namespace

bool is_storable_geometry(double value) { return std::isfinite(value) && value > 0.0; }

std::string serialize_settings(const Settings& settings) {
  const WindowState defaults;
  std::string out = "{\n";
  append_member(out, 1, "version");
  out += std::to_string(settings.version);
  out += ",\n";
  append_member(out, 1, "active");
  append_text(out, settings.active);
  out += ",\n";
  append_member(out, 1, "auto_open");
  append_bool(out, settings.auto_open);
  out += ",\n";
  append_member(out, 1, "servers");
  if (settings.servers.empty()) {
    out += "[]";
  } else {
    out += "[\n";
    for (std::size_t i = 0; i < settings.servers.size(); ++i) {
      append_profile(out, settings.servers[i]);
      out += i + 1 < settings.servers.size() ? ",\n" : "\n";
    }
    out += "  ]";
  }
  out += ",\n";
  append_member(out, 1, "window");
  out += "{\n";
  append_member(out, 2, "width");
  append_geometry(out, settings.window.width, defaults.width);
  out += ",\n";
  append_member(out, 2, "height");
  append_geometry(out, settings.window.height, defaults.height);
  out += ",\n";
  append_member(out, 2, "maximized");
  append_bool(out, settings.window.maximized);
  out += ",\n";
  append_member(out, 2, "zoom");
  append_geometry(out, settings.window.zoom, defaults.zoom);
  out += "\n  }\n}";
  return out;
}

}  // namespace qora::shell
