#pragma once
// The path and query of a scheme request's URI. WebKit hands the fragment over too; it is never
// part of what the page asked the server for.
#include <optional>
#include <string>
#include <string_view>

namespace qora::files {

struct RequestTarget {
  std::string path;  // "/" when the URI has none
  std::optional<std::string> query;  // without "?"; nullopt when there is none
};

// The path and query of the URI read by the URL parser (dot segments, "%2e" ones included, are
// resolved; nothing is percent-decoded); scheme, host and fragment are left out.
RequestTarget split_request_uri(std::string_view uri);

// The decoded value of the first form-urlencoded pair of `query` named `key`; the empty text
// when there is no such pair.
std::string query_param(const std::optional<std::string>& query, std::string_view key);

}  // namespace qora::files
