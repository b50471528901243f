// The URL Standard's conformance data (and our own cases in the same format) through one loop:
// every case is reported by its input, so a failure names the URL that broke.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "util/url.hpp"

namespace {

using nlohmann::json;
using qora::url::Url;

json load(const std::string& relative_path) {
  std::ifstream file(std::string(QORA_SOURCE_DIR) + "/" + relative_path);
  EXPECT_TRUE(file.good()) << relative_path;
  return json::parse(file);
}

// The components as the URL API of a page shows them.
std::string protocol(const Url& u) { return u.scheme() + ":"; }
std::string hostname(const Url& u) { return u.host_text(); }
std::string port(const Url& u) { return u.port() ? std::to_string(*u.port()) : ""; }
std::string host(const Url& u) { return u.port() ? hostname(u) + ":" + port(u) : hostname(u); }
std::string search(const Url& u) {
  return u.query() && !u.query()->empty() ? "?" + *u.query() : "";
}
std::string hash(const Url& u) {
  return u.fragment() && !u.fragment()->empty() ? "#" + *u.fragment() : "";
}
std::string search_params(const Url& u) {
  return qora::url::serialize_form_urlencoded(
      qora::url::parse_form_urlencoded(u.query().value_or("")));
}

std::optional<Url> parse_case(const json& c, const std::optional<std::string>& base) {
  const std::string input = c["input"];
  if (!base) return qora::url::parse(input);
  return qora::url::parse(input, *base);
}

void check_url_case(const json& c) {
  const std::string input = c["input"];
  const std::optional<std::string> base =
      c["base"].is_null() ? std::nullopt : std::optional<std::string>(c["base"]);
  SCOPED_TRACE("input: " + input + "  base: " + base.value_or("(none)"));

  std::optional<Url> url = parse_case(c, base);
  if (c.value("failure", false)) {
    if (url) ADD_FAILURE() << "expected a failure, parsed as " << url->href();
    return;
  }
  ASSERT_TRUE(url.has_value()) << "expected " << c["href"].get<std::string>();
  EXPECT_EQ(url->href(), c["href"]) << "href";
  EXPECT_EQ(protocol(*url), c["protocol"]) << "protocol";
  EXPECT_EQ(url->username(), c["username"]) << "username";
  EXPECT_EQ(url->password(), c["password"]) << "password";
  EXPECT_EQ(host(*url), c["host"]) << "host";
  EXPECT_EQ(hostname(*url), c["hostname"]) << "hostname";
  EXPECT_EQ(port(*url), c["port"]) << "port";
  EXPECT_EQ(url->path(), c["pathname"]) << "pathname";
  EXPECT_EQ(search(*url), c["search"]) << "search";
  EXPECT_EQ(hash(*url), c["hash"]) << "hash";
  if (c.contains("origin")) {
    EXPECT_EQ(url->origin().serialize(), c["origin"]) << "origin";
  }
  if (c.contains("searchParams")) {
    EXPECT_EQ(search_params(*url), c["searchParams"]) << "searchParams";
  }
  // What the parser writes reads back to itself.
  std::optional<Url> again = qora::url::parse(url->href());
  EXPECT_TRUE(again && again->href() == url->href()) << "href does not parse back to itself";
}

void run_url_cases(const json& cases) {
  int checked = 0;
  for (const json& c : cases) {
    if (c.is_string()) continue;  // comments
    check_url_case(c);
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST(UrlConformance, StandardCases) { run_url_cases(load("tests/data/wpt-url/urltestdata.json")); }

TEST(UrlConformance, ShellCases) { run_url_cases(load("tests/data/url/shell-urltestdata.json")); }

// Domains libidn2 2.3.3 refuses although the standard gives them an ASCII form: its A-labels stop
// at 63 characters, and its UTS #46 table predates Unicode 15.1 (which made U+180E and U+206B
// ignored and mapped U+04C0, U+2F868 and U+2183). Each is refused, never turned into another
// host. A listed domain that starts to pass fails the test, so the list stays true.
const std::set<std::string> kRefusedByLibidn2 = {
    "x01234567890123456789012345678901234567890123456789012345678901\u2020",
    "look\u180Eout.net",
    "look\u206Bout.net",
    "\u04C0.com",
    "\U0002F868.com",
    "\u2183.com",
};

// Each domain, as the host of "https://{input}/x", gives the expected ASCII form or fails.
TEST(UrlConformance, DomainToAscii) {
  for (const json& c : load("tests/data/wpt-url/toascii.json")) {
    if (c.is_string()) continue;
    const std::string input = c["input"];
    SCOPED_TRACE("input: " + input);
    std::optional<Url> url = qora::url::parse("https://" + input + "/x");
    if (kRefusedByLibidn2.contains(input)) {
      if (url) ADD_FAILURE() << "now gives " << url->host_text() << ": take it off the list";
      continue;
    }
    if (c["output"].is_null()) {
      if (url) ADD_FAILURE() << "expected a failure, host " << url->host_text();
      continue;
    }
    if (!url) {
      ADD_FAILURE() << "expected " << c["output"].get<std::string>();
      continue;
    }
    EXPECT_EQ(url->host_text(), c["output"]);
    EXPECT_EQ(url->path(), "/x");
  }
}

}  // namespace
