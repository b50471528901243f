#include "shell/server_address.hpp"

#include "util/text.hpp"

namespace qora::shell {

Result<url::Url> normalize_server_address(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return error(std::string(kAddressEmpty));

  // A scheme separator anywhere means the user wrote a full URL; a bare host gets https.
  std::string candidate;
  if (trimmed.find("://") == std::string_view::npos) candidate = "https://";
  candidate += trimmed;

  auto parsed = url::parse(candidate);
  if (!parsed) return error(std::string(kAddressInvalid));

  // By the URL Standard an empty password is no password, and a lone "?" or "#" gives an empty
  // query or fragment, which still counts as one.
  const url::Url& url = *parsed;
  const bool has_host = url.host().has_value() && url.host()->kind != url::HostKind::Empty;
  if (url.scheme() != "https" || !has_host || !url.username().empty() ||
      !url.password().empty() || url.query().has_value() || url.fragment().has_value()) {
    return error(std::string(kAddressNotHttps));
  }

  // Resolving "/" against the URL keeps its scheme, host and port and replaces the path; the
  // query and fragment are already known to be absent.
  auto origin_root = url::parse("/", &url);
  if (!origin_root) return error(std::string(kAddressInvalid));
  return std::move(*origin_root);
}

Result<url::Url> active_server(std::string_view active) {
  if (active.empty()) return error(std::string(kNoServerYet));
  return normalize_server_address(active);
}

bool url_is_normalized(std::string_view text) {
  const auto url = normalize_server_address(text);
  return url.ok() && url->href() == text;
}

std::string default_server_label(const url::Url& url) {
  if (!url.host().has_value()) return url.href();
  std::string label = url.host_text();
  if (url.port().has_value()) {
    label += ':';
    label += std::to_string(*url.port());
  }
  return label;
}

}  // namespace qora::shell
