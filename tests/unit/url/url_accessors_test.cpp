// What the parsed URL tells its callers beyond the serialized components.
#include <gtest/gtest.h>

#include "util/url.hpp"

namespace {

using qora::url::HostKind;

// query() tells a URL with no '?' (nullopt) from one with a '?' and nothing after it (empty
// string). That holds even when a fragment follows at once, and when the path is opaque.
TEST(UrlAccessors, QueryIsNoneEmptyOrText) {
  const struct {
    const char* input;
    std::optional<std::string> query;
  } cases[] = {
      {"https://h/p", std::nullopt}, {"https://h/p?", ""}, {"https://h/p?#f", ""},
      {"https://h/p?a=1", "a=1"},    {"sc:opaque?", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto url = qora::url::parse(c.input);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->query(), c.query);
  }
}

// href_without_fragment drops only "#f". Setting the query to nullopt removes the '?', while an
// empty fragment still writes a bare '#'; swapping the two gives a bare '?' and no '#'.
TEST(UrlAccessors, SettingQueryAndFragmentChangesTheSerialization) {
  auto url = qora::url::parse("https://h/p?a#f");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->href_without_fragment(), "https://h/p?a");
  url->set_query(std::nullopt);
  url->set_fragment(std::string());
  EXPECT_EQ(url->href(), "https://h/p#");
  url->set_query(std::string());
  url->set_fragment(std::nullopt);
  EXPECT_EQ(url->href(), "https://h/p?");
}

// "0x7f.1" reads the first part as hex 0x7f = 127, and the last part 1 fills the remaining three
// bytes, giving 127.0.0.1. In a file URL, localhost becomes the empty host.
TEST(UrlAccessors, HostKinds) {
  const struct {
    const char* input;
    std::optional<HostKind> kind;
    const char* text;
  } cases[] = {
      {"https://Example.ORG/", HostKind::Domain, "example.org"},
      {"https://b\xC3\xBC"
       "cher.de/",
       HostKind::Domain, "xn--bcher-kva.de"},
      {"https://0x7f.1/", HostKind::Ipv4, "127.0.0.1"},
      {"https://[0:0:0:0:0:0:0:1]/", HostKind::Ipv6, "[::1]"},
      {"sc://Ex%41mple/", HostKind::Opaque, "Ex%41mple"},
      {"file:///etc/hosts", HostKind::Empty, ""},
      {"file://localhost/etc/hosts", HostKind::Empty, ""},
      {"sc:///x", HostKind::Empty, ""},
      {"sc:/x", std::nullopt, ""},
      {"mailto:ana@example.org", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto url = qora::url::parse(c.input);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->host().has_value(), c.kind.has_value());
    if (c.kind) {
      EXPECT_EQ(url->host()->kind, *c.kind);
    }
    EXPECT_EQ(url->host_text(), c.text);
  }
}

// "mailto:" has no "//" after the scheme, so its path is opaque and path() returns it unsplit.
TEST(UrlAccessors, OpaquePathAndSpecialness) {
  auto mail = qora::url::parse("mailto:ana@example.org");
  ASSERT_TRUE(mail.has_value());
  EXPECT_TRUE(mail->has_opaque_path());
  EXPECT_FALSE(mail->is_special());
  EXPECT_EQ(mail->path(), "ana@example.org");

  auto web = qora::url::parse("wss://h/a/b");
  ASSERT_TRUE(web.has_value());
  EXPECT_FALSE(web->has_opaque_path());
  EXPECT_TRUE(web->is_special());
}

// A lone 0xFF, a lone lead byte 0xC3 and the cut-short sequence E2 82 each become one U+FFFD,
// which is written as its three UTF-8 bytes %EF%BF%BD.
TEST(UrlAccessors, BytesThatAreNotUtf8ReadAsReplacementCharacter) {
  auto url = qora::url::parse(
      "https://h/a\xFF"
      "b?\xC3#\xE2\x82");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->href(), "https://h/a%EF%BF%BDb?%EF%BF%BD#%EF%BF%BD");
  // In a host the replacement character is not allowed.
  EXPECT_FALSE(qora::url::parse("https://a\xFF/").has_value());
  // An escape that decodes to the same invalid byte is refused like the raw byte.
  EXPECT_FALSE(qora::url::parse("https://a%FF/").has_value());
}

// A base that does not parse, the empty string included, fails the whole parse even for "#f".
// "../b" from /a/x drops "x", then climbs out of "a".
TEST(UrlAccessors, UnparsableBaseFailsTheParse) {
  EXPECT_FALSE(qora::url::parse("x", "not a url").has_value());
  EXPECT_FALSE(qora::url::parse("#f", "").has_value());
  auto url = qora::url::parse("../b?c", "https://h/a/x");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->href(), "https://h/b?c");
}

}  // namespace
