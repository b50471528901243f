// Reads arbitrary bytes as a deep link, as a route and as a platform path. A deep link comes from
// any program or web page of the machine: what it lets through must stay a route of this module.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "shell/deep_links.hpp"

using qora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = qora::fuzz::as_text(data, size);

  if (const auto path = qora::shell::parse_deep_link(text)) {
    check(path->starts_with('/') && !path->starts_with("//"), "a path that can leave the server");
    check(path->find("..") == std::string::npos, "a path that climbs out of its route");
    check(path->find('\\') == std::string::npos, "a backslash in a path");
    for (const char c : *path) check(static_cast<unsigned char>(c) >= 0x20, "a control in a path");
    (void)qora::shell::to_local_path(path->substr(0, path->find('?')));
  }

  // The first field is the route, the others the module identifiers.
  const std::vector<std::string_view> parts = qora::fuzz::fields(text);
  const std::vector<std::string_view> modules(parts.begin() + 1, parts.end());
  if (qora::shell::is_deep_link_route(parts.front(), modules)) {
    check(parts.front().starts_with("/dalvor/") && parts.front().ends_with('/'),
          "a route outside the platform's pages");
  }
  if (const auto local = qora::shell::to_local_path(text)) {
    check(local->starts_with("/dalvor/local/"), "a local page outside the local mode");
  }
  return 0;
}
