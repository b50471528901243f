// Origins: the security boundary web content is judged by.
#include <atomic>

#include "util/url.hpp"

namespace qora::url {
namespace {

// Opaque origins get ids from 1 up; 0 stays the id of an origin nobody computed, which is the
// same origin as nothing at all.
std::uint64_t next_opaque_id() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

Origin opaque_origin() {
  Origin origin;
  origin.opaque = true;
  origin.opaque_id = next_opaque_id();
  return origin;
}

}  // namespace

std::string Origin::serialize() const {
  if (opaque) return "null";
  std::string out = scheme;
  out += "://";
  out += host.text;
  if (port) {
    out.push_back(':');
    out += std::to_string(*port);
  }
  return out;
}

bool Origin::same_origin(const Origin& other) const {
  if (opaque || other.opaque)
    return opaque && other.opaque && opaque_id != 0 && opaque_id == other.opaque_id;
  return scheme == other.scheme && host == other.host && port == other.port;
}

Origin Url::origin() const {
  // A blob URL has the origin of the http(s) URL it was made from.
  if (scheme_ == "blob") {
    std::optional<Url> inner = parse(path());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return opaque_origin();
  }
  if (scheme_ == "ftp" || scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" ||
      scheme_ == "wss") {
    Origin origin;
    origin.opaque = false;
    origin.scheme = scheme_;
    origin.host = host_.value_or(Host{});
    origin.port = port_;
    return origin;
  }
  // file URLs and every other scheme: a fresh opaque origin.
  return opaque_origin();
}

}  // namespace qora::url
