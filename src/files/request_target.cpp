#include "files/request_target.hpp"

#include "util/url.hpp"

namespace qora::files {

namespace {
constexpr std::string_view kLocalRoot = "qora-local://localhost/";
}  // namespace

RequestTarget split_request_uri(std::string_view uri) {
  // Read as a browser reads it, against the local origin for the rare target without one; what
  // cannot be read names the origin's root, which no route answers.
  RequestTarget target;
  if (const auto url = url::parse(uri, kLocalRoot)) {
    target.path = url->path();
    target.query = url->query();
  }
  if (target.path.empty()) target.path.push_back('/');
  return target;
}

std::string query_param(const std::optional<std::string>& query, std::string_view key) {
  if (!query) return {};
  for (auto& [name, value] : url::parse_form_urlencoded(*query)) {
    if (name == key) return std::move(value);
  }
  return {};
}

}  // namespace qora::files
