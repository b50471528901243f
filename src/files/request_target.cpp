#include "files/request_target.hpp"

#include "util/url.hpp"

namespace qora::files {

RequestTarget split_request_uri(std::string_view uri) {
  if (const std::size_t hash = uri.find('#'); hash != std::string_view::npos) {
    uri = uri.substr(0, hash);
  }
  std::string_view rest = uri;
  if (const std::size_t scheme_end = uri.find("://"); scheme_end != std::string_view::npos) {
    const std::string_view after = uri.substr(scheme_end + 3);
    const std::size_t authority_end = after.find_first_of("/?");
    rest = authority_end == std::string_view::npos ? std::string_view{}
                                                   : after.substr(authority_end);
  }
  RequestTarget target;
  const std::size_t question = rest.find('?');
  target.path = std::string(rest.substr(0, question));
  if (question != std::string_view::npos) target.query = std::string(rest.substr(question + 1));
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
