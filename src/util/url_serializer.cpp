// The URL serializer and the accessors that serialize one component.
#include "util/url.hpp"
#include "util/url_code_points.hpp"

namespace qora::url {

bool Url::is_special() const { return detail::is_special_scheme(scheme_); }

std::string Url::host_text() const { return host_ ? host_->text : std::string(); }

// The URL path serializer.
std::string Url::path() const {
  if (opaque_path_) return *opaque_path_;
  std::string out;
  for (const std::string& segment : path_segments_) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

// The URL serializer, with "exclude fragment".
std::string Url::href_without_fragment() const {
  std::string out = scheme_;
  out.push_back(':');
  if (host_) {
    out += "//";
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) {
        out.push_back(':');
        out += password_;
      }
      out.push_back('@');
    }
    out += host_->text;
    if (port_) {
      out.push_back(':');
      out += std::to_string(*port_);
    }
  }
  // Without a host, a path starting with an empty segment ("web+demo:/.//p") gets "/." in front,
  // or it would read back as a host.
  if (!host_ && !opaque_path_ && path_segments_.size() > 1 && path_segments_[0].empty())
    out += "/.";
  out += path();
  if (query_) {
    out.push_back('?');
    out += *query_;
  }
  return out;
}

std::string Url::href() const {
  std::string out = href_without_fragment();
  if (fragment_) {
    out.push_back('#');
    out += *fragment_;
  }
  return out;
}

}  // namespace qora::url
