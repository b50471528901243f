// Parses arbitrary bytes as a URL, alone and against a base taken from the same input, and checks
// that what the parser writes reads back to itself: parse(href).href == href. A difference means
// two components of the shell could disagree on where one URL leads.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "util/url.hpp"

namespace {

void check_round_trip(const qora::url::Url& url) {
  const std::string href = url.href();
  std::optional<qora::url::Url> again = qora::url::parse(href);
  if (!again) {
    std::fprintf(stderr, "serialized URL does not parse again: [%s]\n", href.c_str());
    std::abort();
  }
  if (again->href() != href) {
    std::fprintf(stderr, "not idempotent: [%s] -> [%s]\n", href.c_str(), again->href().c_str());
    std::abort();
  }
  // The origin and the form-urlencoded view of the query must be computable for any URL.
  (void)url.origin().serialize();
  const auto pairs = qora::url::parse_form_urlencoded(url.query().value_or(""));
  (void)qora::url::serialize_form_urlencoded(pairs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The whole input as a URL.
  if (auto url = qora::url::parse(bytes)) check_round_trip(*url);

  // The first line as the URL, the rest as its base.
  const std::size_t newline = bytes.find('\n');
  if (newline != std::string_view::npos) {
    if (auto base = qora::url::parse(bytes.substr(newline + 1))) {
      check_round_trip(*base);
      if (auto url = qora::url::parse(bytes.substr(0, newline), &*base)) check_round_trip(*url);
    }
  }

  // The host parser alone and the byte helpers.
  (void)qora::url::domain_to_ascii(bytes, false);
  (void)qora::url::domain_to_ascii(bytes, true);
  (void)qora::url::percent_decode(bytes);
  return 0;
}
