#include "shell/server_address.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using qora::shell::active_server;
using qora::shell::default_server_label;
using qora::shell::kAddressEmpty;
using qora::shell::kAddressInvalid;
using qora::shell::kAddressNotHttps;
using qora::shell::kNoServerYet;
using qora::shell::normalize_server_address;
using qora::shell::url_is_normalized;

struct AddressCase {
  const char* name;
  std::string input;
  std::string expected;  // the canonical text form, or the error text
};

const std::string kEmpty(kAddressEmpty);
const std::string kInvalid(kAddressInvalid);
const std::string kNotHttps(kAddressNotHttps);

const AddressCase kAddressCases[] = {
    {"bare_host_with_spaces", "  example.org  ", "https://example.org/"},
    {"unicode_spaces_around", "\xC2\xA0\tintranet.example\xE3\x80\x80\n", "https://intranet.example/"},
    {"host_port_and_path", "example.org:8443/dalvor/app/", "https://example.org:8443/"},
    {"host_port_path_and_lone_question_mark", "example.org:8443/dalvor/app/?", kNotHttps},
    {"upper_case_scheme_host_and_path", "HTTPS://EXAMPLE.Org/Some/Path", "https://example.org/"},
    {"explicit_default_port_disappears", "https://example.org:443/", "https://example.org/"},
    {"default_port_with_leading_zero", "example.org:0443", "https://example.org/"},
    {"port_above_65535", "example.org:65536", kInvalid},
    {"http_scheme", "http://example.org", kNotHttps},
    {"ftp_scheme", "ftp://example.org/", kNotHttps},
    {"user_name", "alice@example.org", kNotHttps},
    {"user_name_and_password", "https://alice:secret@example.org/", kNotHttps},
    {"password_only", "https://:secret@example.org/", kNotHttps},
    {"empty_credentials_are_none", "https://:@example.org/", "https://example.org/"},
    {"fragment", "example.org#top", kNotHttps},
    {"lone_hash_is_a_fragment", "example.org#", kNotHttps},
    {"query", "example.org/?a=b", kNotHttps},
    {"scheme_separator_in_query_gets_no_prefix", "example.org/login?next=https://other.example/",
     kInvalid},
    {"empty", "", kEmpty},
    {"spaces_only", "   ", kEmpty},
    {"unicode_spaces_only", "\xE2\x80\x83\xC2\xA0\xE2\x80\xA8", kEmpty},
    {"tab_inside_is_removed_by_the_parser", "exam\tple.org", "https://example.org/"},
    {"space_inside_host", "exam ple.org", kInvalid},
    {"scheme_only", "https://", kInvalid},
    {"international_domain", "B\xC3\xBC" "cher.example", "https://xn--bcher-kva.example/"},
    {"ipv4_with_port", "https://192.168.0.10:8443/x", "https://192.168.0.10:8443/"},
    {"ipv6_with_port", "[::1]:8443", "https://[::1]:8443/"},
    {"other_scheme_with_separator", "intranet://example.org", kNotHttps},
};

class NormalizeServerAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(NormalizeServerAddress, GivesTheCanonicalAddressOrTheRefusal) {
  const auto& c = GetParam();
  const auto result = normalize_server_address(c.input);
  const std::string actual = result.ok() ? result->href() : result.error_text();
  EXPECT_EQ(actual, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NormalizeServerAddress, testing::ValuesIn(kAddressCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NormalizeServerAddress, CanonicalAddressHasNoQueryFragmentOrCredentials) {
  const auto url = normalize_server_address("Example.org:8443/a/b");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->host_text(), "example.org");
  EXPECT_EQ(url->port(), 8443);
  EXPECT_EQ(url->path(), "/");
  EXPECT_FALSE(url->query().has_value());
  EXPECT_FALSE(url->fragment().has_value());
  EXPECT_TRUE(url->username().empty());
  EXPECT_TRUE(url->password().empty());
}

TEST(ActiveServer, EmptyTextMeansNoServerYet) {
  const auto none = active_server("");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error_text(), kNoServerYet);

  const auto spaces = active_server("   ");
  ASSERT_FALSE(spaces.ok());
  EXPECT_EQ(spaces.error_text(), kAddressEmpty);
}

TEST(ActiveServer, NormalisesWithoutLookingForASavedProfile) {
  const auto url = active_server("never-saved.example");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->href(), "https://never-saved.example/");

  const auto refused = active_server("http://example.org/");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error_text(), kAddressNotHttps);
}

struct NormalizedCase {
  const char* name;
  std::string text;
  bool normalized;
};

const NormalizedCase kNormalizedCases[] = {
    {"canonical", "https://example.org/", true},
    {"canonical_with_port", "https://example.org:8443/", true},
    {"final_slash_removed", "https://example.org", false},
    {"upper_case_host_letter", "https://Example.org/", false},
    {"path_added", "https://example.org/dalvor/", false},
    {"explicit_default_port", "https://example.org:443/", false},
    {"lone_question_mark", "https://example.org/?", false},
    {"surrounding_space", " https://example.org/", false},
    {"bare_host", "example.org", false},
    {"unicode_host_not_in_ascii_form", "https://b\xC3\xBC" "cher.example/", false},
    {"http", "http://example.org/", false},
    {"empty", "", false},
};

class UrlIsNormalized : public testing::TestWithParam<NormalizedCase> {};

TEST_P(UrlIsNormalized, TrueOnlyForTheCanonicalTextItself) {
  const auto& c = GetParam();
  EXPECT_EQ(url_is_normalized(c.text), c.normalized);
}

INSTANTIATE_TEST_SUITE_P(Cases, UrlIsNormalized, testing::ValuesIn(kNormalizedCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LabelCase {
  const char* name;
  std::string address;
  std::string label;
};

const LabelCase kLabelCases[] = {
    {"port_8443_is_shown", "example.org:8443", "example.org:8443"},
    {"port_443_is_not_shown", "example.org:443", "example.org"},
    {"no_port", "https://example.org/dalvor/", "example.org"},
    {"ipv6_with_port", "[::1]:8443", "[::1]:8443"},
};

class DefaultServerLabel : public testing::TestWithParam<LabelCase> {};

TEST_P(DefaultServerLabel, IsTheHostAndANonDefaultPort) {
  const auto& c = GetParam();
  const auto url = normalize_server_address(c.address);
  ASSERT_TRUE(url.ok()) << url.error_text();
  EXPECT_EQ(default_server_label(*url), c.label);
}

INSTANTIATE_TEST_SUITE_P(Cases, DefaultServerLabel, testing::ValuesIn(kLabelCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DefaultServerLabel, UrlWithoutHostIsLabelledByItsWholeText) {
  const auto url = qora::url::parse("mailto:desk@example.org");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(default_server_label(*url), "mailto:desk@example.org");
}

}  // namespace
