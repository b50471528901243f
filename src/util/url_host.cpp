#include "util/url_host.hpp"

#include "util/url_code_points.hpp"
#include "util/url_ip_address.hpp"
#include "util/url_percent_encoding.hpp"
#include "util/utf8.hpp"

namespace qora::url::detail {
namespace {

// The opaque-host parser.
std::optional<Host> parse_opaque_host(std::string_view input) {
  // 1. If input contains a forbidden host code point, return failure.
  for (char c : input)
    if (is_forbidden_host_code_point(c)) return std::nullopt;
  // 2-3. Stray "%" and non-URL code points are only validation errors.
  // 4. Return the result of running UTF-8 percent-encode on input using the C0 control
  //    percent-encode set.
  Host host;
  host.kind = input.empty() ? HostKind::Empty : HostKind::Opaque;
  percent_encode_append(host.text, input, EncodeSet::C0Control);
  return host;
}

}  // namespace

// The host parser.
std::optional<Host> parse_host(std::string_view input, bool is_opaque) {
  // 1. If input starts with U+005B ([): it must end with "]" and hold an IPv6 address.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    std::optional<Ipv6Address> address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return Host{HostKind::Ipv6, "[" + serialize_ipv6(*address) + "]"};
  }

  // 2. If isOpaque is true, then return the result of opaque-host parsing input.
  if (is_opaque) return parse_opaque_host(input);

  // 3. Assert: input is not the empty string (the callers refuse an empty special host).
  if (input.empty()) return std::nullopt;

  // 4. Let domain be the result of running UTF-8 decode without BOM on the percent-decoding of
  //    input.
  std::string domain = percent_decode(input);
  if (!is_valid_utf8(domain)) domain = to_valid_utf8(domain);

  // 5. Let asciiDomain be the result of running domain to ASCII with domain and false.
  std::optional<std::string> ascii_domain = domain_to_ascii(domain, false);
  // 6. If asciiDomain is failure, then return failure.
  if (!ascii_domain) return std::nullopt;

  // 7. If asciiDomain contains a forbidden domain code point, return failure.
  for (char c : *ascii_domain)
    if (is_forbidden_domain_code_point(c)) return std::nullopt;

  // 8. If asciiDomain ends in a number, then return the result of IPv4 parsing asciiDomain.
  if (ends_in_a_number(*ascii_domain)) {
    std::optional<std::uint32_t> address = parse_ipv4(*ascii_domain);
    if (!address) return std::nullopt;
    return Host{HostKind::Ipv4, serialize_ipv4(*address)};
  }

  // 9. Return asciiDomain.
  return Host{HostKind::Domain, std::move(*ascii_domain)};
}

}  // namespace qora::url::detail
