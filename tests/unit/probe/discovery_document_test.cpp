/*
 * Tests parse_discovery_body. A body must hold exactly one JSON value, with only white space
 * around it and at most kMaxDiscoveryBytes long. Comments, a trailing comma, a byte order mark, a
 * second value or trailing text all make it fail.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "probe/discovery_document.hpp"

namespace qora::probe {
namespace {

// Trailing spaces are valid JSON white space, so only the size changes. The size must be at least
// the text's length.
std::string padded_to(std::string text, std::size_t size) {
  text.append(size - text.size(), ' ');
  return text;
}

struct BodyCase {
  const char* name;
  std::string body;
  const char* parsed;  // the document re-written compactly, or nullptr for none
  friend void PrintTo(const BodyCase& c, std::ostream* out) { *out << c.name; }
};

class DiscoveryBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(DiscoveryBody, IsExactlyOneJsonValueWithinTheLimit) {
  auto document = parse_discovery_body(GetParam().body);
  if (GetParam().parsed == nullptr) {
    EXPECT_FALSE(document.has_value()) << document->dump();
  } else {
    ASSERT_TRUE(document.has_value());
    // dump writes object keys in sorted order, so "reachable" comes before "service" whatever
    // order the body used.
    EXPECT_EQ(document->dump(), GetParam().parsed);
  }
}

const std::string kDocument = R"({"service":"qora-web","reachable":true})";

INSTANTIATE_TEST_SUITE_P(
    Bodies, DiscoveryBody,
    ::testing::Values(
        BodyCase{"Object", kDocument, R"({"reachable":true,"service":"qora-web"})"},
        BodyCase{"SurroundingWhiteSpace", " \t\r\n{}\n ", "{}"},
        BodyCase{"Array", "[1,2]", "[1,2]"},
        BodyCase{"String", R"("qora-web")", R"("qora-web")"},
        BodyCase{"Empty", "", nullptr},
        BodyCase{"OnlyWhiteSpace", " \n", nullptr},
        BodyCase{"Html", "<!doctype html><p>Moved</p>", nullptr},
        BodyCase{"TwoValues", kDocument + " {}", nullptr},
        BodyCase{"TrailingText", kDocument + " x", nullptr},
        BodyCase{"TrailingComma", R"({"a":1,})", nullptr},
        BodyCase{"Comment", "/* c */{}", nullptr},
        BodyCase{"ByteOrderMark", "\xEF\xBB\xBF{}", nullptr},
        BodyCase{"CutShort", kDocument.substr(0, 20), nullptr},
        BodyCase{"AtTheLimit", padded_to(kDocument, kMaxDiscoveryBytes),
                 R"({"reachable":true,"service":"qora-web"})"},
        BodyCase{"OverTheLimit", padded_to(kDocument, kMaxDiscoveryBytes + 1), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Nesting as deep as the size limit allows must not exhaust the stack.
TEST(DiscoveryBody, DeepNestingIsReadWithoutCrashing) {
  // 800000 bytes nested 400000 levels deep: the body is under the size limit, and parsing must
  // finish.
  auto document = parse_discovery_body(std::string(400000, '[') + std::string(400000, ']'));
  ASSERT_TRUE(document.has_value());
  EXPECT_TRUE(document->is_array());
}

}  // namespace
}  // namespace qora::probe
