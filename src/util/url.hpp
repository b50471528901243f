#pragma once
// URLs as browsers read them (the WHATWG URL Standard): the one parser every part of the shell
// uses, so that the shell and its web views never disagree on where a URL leads.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qora::url {

enum class HostKind { Domain, Ipv4, Ipv6, Opaque, Empty };

struct Host {
  HostKind kind = HostKind::Empty;
  // Serialized form: a domain as ASCII, IPv4 dotted, IPv6 in brackets, an opaque host as is.
  std::string text;
  bool operator==(const Host&) const = default;
};

// An origin is a tuple (scheme, host, port) or opaque. Each opaque origin is unique: it equals
// only itself (the same `opaque_id`), never an origin computed afresh from another URL. Ids start
// at 1; a default-constructed origin (id 0) is same-origin with nothing, not even itself.
struct Origin {
  bool opaque = true;
  std::uint64_t opaque_id = 0;
  std::string scheme;
  Host host;
  std::optional<std::uint16_t> port;

  // "https://example.org:8443" or "null".
  std::string serialize() const;
  bool same_origin(const Origin& other) const;
};

class Url {
 public:
  // The serialized URL.
  std::string href() const;
  // The "href" without its fragment.
  std::string href_without_fragment() const;

  const std::string& scheme() const { return scheme_; }  // lower case, without ":"
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  const std::optional<Host>& host() const { return host_; }
  std::string host_text() const;  // "" when no host
  const std::optional<std::uint16_t>& port() const { return port_; }  // nullopt for default
  // The path as serialized ("/a/b"), or the opaque path of a URL such as "mailto:x".
  std::string path() const;
  bool has_opaque_path() const { return opaque_path_.has_value(); }
  const std::optional<std::string>& query() const { return query_; }  // without "?"
  const std::optional<std::string>& fragment() const { return fragment_; }  // without "#"
  bool is_special() const;

  // A fresh origin; opaque for schemes other than http(s), ws(s), ftp, and for blob: URLs other
  // than those made from an http(s) URL (which take that URL's origin).
  Origin origin() const;

  void set_query(std::optional<std::string> query) { query_ = std::move(query); }
  void set_fragment(std::optional<std::string> fragment) { fragment_ = std::move(fragment); }

 private:
  friend class Parser;
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<Host> host_;
  std::optional<std::uint16_t> port_;
  std::vector<std::string> path_segments_;
  std::optional<std::string> opaque_path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// The basic URL parser. nullopt: failure. The input is UTF-8; bytes that are not read as U+FFFD,
// as a browser reads them (so "%EF%BF%BD" in a path, and a failure in a host).
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);
std::optional<Url> parse(std::string_view input, std::string_view base);

// The host parser's domain-to-ASCII (UTS #46, non-transitional); nullopt: failure. `be_strict`
// adds the DNS rules: letters, digits and inner hyphens only, labels of 1 to 63 characters.
std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded
FormPairs parse_form_urlencoded(std::string_view input);
std::string serialize_form_urlencoded(const FormPairs& pairs);
// Appends one form-urlencoded pair to the URL's query: the existing query text stays as it is and
// the pair follows it after "&" ("&" only when the existing query is not empty).
void append_query_pair(Url& url, std::string_view key, std::string_view value);

std::string percent_decode(std::string_view input);

}  // namespace qora::url
