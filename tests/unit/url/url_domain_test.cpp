// Domain to ASCII beyond the conformance data: the strict mode, and the limits of the workarounds
// around libidn2's stricter rules (they must never let a bidi or joiner violation through).
#include <gtest/gtest.h>

#include "util/url.hpp"

namespace {

TEST(DomainToAscii, Table) {
  const std::string label63(63, 'a');
  const struct {
    std::string input;
    bool strict;
    std::optional<std::string> output;
  } cases[] = {
      {"Example.COM", false, "example.com"},
      {"B\u00FCcher.DE", false, "xn--bcher-kva.de"},
      {"\u00FC\u3002com", false, "xn--tda.com"},  // ideographic full stop separates labels
      {"", false, std::nullopt},
      {"\u00AD", false, std::nullopt},  // maps to nothing
      {"a_b.com", false, "a_b.com"},
      {"a_b.com", true, std::nullopt},
      {"-a.com", true, std::nullopt},
      {"ab--c.com", true, std::nullopt},
      {"xn--zca.com", true, "xn--zca.com"},
      {"xn--a.com", true, std::nullopt},  // strict checks A-labels even in an ASCII domain
      {"xn--a.com", false, "xn--a.com"},
      {label63 + ".com", true, label63 + ".com"},
      {label63 + "a.com", true, std::nullopt},
      {"a..b", true, std::nullopt},
      {"a.b.", true, "a.b."},
      {"\u2665.com", false, "xn--g6h.com"},  // UTS #46 allows symbols IDNA2008 refuses
      // Right-to-left text keeps the bidi rule in force: a symbol ends an RTL label, or starts an
      // LTR label of a domain that has an RTL one.
      {"\u05D0\u2665", false, std::nullopt},
      {"\u2665.\u05D0", false, std::nullopt},
      // A joiner outside its allowed context stays refused.
      {"a\u200D\u2665", false, std::nullopt},
      {"-\u00FC-", false, "xn-----xka"},
      {"-\u00FC-", true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input + (c.strict ? " (strict)" : ""));
    EXPECT_EQ(qora::url::domain_to_ascii(c.input, c.strict), c.output);
  }
}

}  // namespace
