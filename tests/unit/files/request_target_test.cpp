/*
 * Checks how split_request_uri cuts a scheme request's URI into a path and an optional query, and
 * how query_param reads one parameter from such a query.
 */
#include <gtest/gtest.h>

#include "files/request_target.hpp"

using qora::files::query_param;
using qora::files::split_request_uri;

TEST(RequestTarget, PathAndQueryWithoutSchemeHostOrFragment) {
  struct Case {
    std::string uri;
    std::string path;
    std::optional<std::string> query;
  };
  // An absent query (nullopt) is not the same as an empty one: "/a?" gives "". A "?" after "#" is
  // part of the fragment, so "/a#frag?x=1" has no query at all. Any URI that cannot be read falls
  // back to the root "/".
  const std::vector<Case> cases{
      {"qora-local://localhost/dalvor/local/vantrel/", "/dalvor/local/vantrel/", std::nullopt},
      {"qora-local://localhost", "/", std::nullopt},
      {"qora-local://localhost?x=1", "/", "x=1"},
      {"qora-local://localhost/__fichier__/lire?jeton=abc#section", "/__fichier__/lire", "jeton=abc"},
      {"qora-local://localhost/a#frag?x=1", "/a", std::nullopt},
      {"qora-local://localhost/a?", "/a", ""},
      // Dot segments are resolved as a browser resolves them, encoded ones too.
      {"qora-local://localhost/static/%2e%2e/x", "/x", std::nullopt},
      {"qora-local://localhost/static/a/../../x?y", "/x", "y"},
      {"qora-local://localhost/a b/é", "/a%20b/%C3%A9", std::nullopt},
      {"/relative?q", "/relative", "q"},
      {"qora-local://[::1/x", "/", std::nullopt},  // unreadable: the root
  };
  for (const auto& c : cases) {
    const auto target = split_request_uri(c.uri);
    EXPECT_EQ(target.path, c.path) << c.uri;
    EXPECT_EQ(target.query, c.query) << c.uri;
  }
}

TEST(RequestTarget, QueryParamDecodesTheFirstPairOfThatName) {
  // The first pair with the name wins, and the name is percent-decoded before it is compared. "+"
  // decodes to a space, and a byte that is not UTF-8 becomes the replacement character. A missing
  // query, a missing name and an empty first value all give "".
  EXPECT_EQ(query_param("nom=Budget+2025%3A.xlsx&nom=other", "nom"), "Budget 2025:.xlsx");
  EXPECT_EQ(query_param("a=1&jeton=&jeton=x", "jeton"), "");
  EXPECT_EQ(query_param("j%65ton=x", "jeton"), "x");
  EXPECT_EQ(query_param("nom=%FF", "nom"), "\xEF\xBF\xBD");
  EXPECT_EQ(query_param(std::nullopt, "nom"), "");
  EXPECT_EQ(query_param("other=1", "nom"), "");
}
