/*
 * Tests that parse_semantic_version accepts only strict semantic versions and that
 * compare_versions orders them by semantic versioning precedence, returning -1, 0 or 1.
 */
#include "update/semantic_version.hpp"

#include <gtest/gtest.h>

namespace qora::update {
namespace {

// Returns 0 when either side fails to parse, and also records that failure, so a parse error
// cannot pass as an equal pair.
int order(const char* a, const char* b) {
  const auto left = parse_semantic_version(a);
  const auto right = parse_semantic_version(b);
  EXPECT_TRUE(left && right) << a << " " << b;
  return left && right ? compare_versions(*left, *right) : 0;
}

TEST(SemanticVersion, OrdersAsSemanticVersioningDoes) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // Cases cover numeric fields compared as numbers (10 > 9), pre-releases below their release,
  // shorter pre-releases first, numeric identifiers below words, and build metadata ignored.
  const Case cases[] = {
      {"0.2.4", "0.2.4", 0},       {"0.2.5", "0.2.4", 1},        {"0.3.0", "0.2.9", 1},
      {"1.0.0", "0.99.99", 1},     {"0.2.10", "0.2.9", 1},       {"0.2.3", "0.2.4", -1},
      {"1.0.0-rc.1", "1.0.0", -1}, {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1}, {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0+build.5", "1.0.0", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(order(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(SemanticVersion, RefusesWhatIsNotAVersion) {
  // Refusals cover missing or extra fields, leading zeros, a "v" prefix, empty pre-release or
  // build parts, an empty identifier, surrounding spaces and a number too large to hold.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "v1.2.3", "1.2.3-",
                           "1.2.3-01", "1.2.-3", "1.2.3+", "1.2.3-a..b", " 1.2.3", "1.2.3 ",
                           "99999999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_semantic_version(text)) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace qora::update
