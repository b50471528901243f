/*
 * Checks how local paths are routed. classify_local_path turns a path into one of seven route
 * kinds, or into none, and is_uuid decides which segments name an editor. Each route is rendered
 * as a short text, so a single table of paths and expected texts covers every kind.
 */
#include <gtest/gtest.h>

#include "local/local_server.hpp"

using namespace qora::local;
using namespace std::string_literals;

namespace {

// With no route this gives "none". Otherwise the visitor names the kind it holds and appends the
// field that kind carries, so the table can check the editor's id as kept, the relative static
// path and the font's parsed number.
std::string describe(const std::optional<LocalRoute>& route) {
  if (!route) return "none";
  return std::visit(
      [](const auto& r) -> std::string {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, Home>) return "home";
        if constexpr (std::is_same_v<T, NewDocument>) return "new";
        if constexpr (std::is_same_v<T, OpenDocument>) return "open";
        if constexpr (std::is_same_v<T, Editor>) return "editor " + r.id;
        if constexpr (std::is_same_v<T, Static>) return "static " + r.relative.string();
        if constexpr (std::is_same_v<T, FontStylesheet>) return "fonts.css";
        // The index is printed as a number, so "/__polices__/00000" and "/__polices__/0" both read
        // "font 0".
        if constexpr (std::is_same_v<T, Font>) return "font " + std::to_string(r.index);
      },
      *route);
}

}  // namespace

TEST(ClassifyLocalPath, RoutesTable) {
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  const std::string upper = "0F8FAD5B-D9CB-469F-A165-70867728950E";
  // Home needs its trailing slash, though extra slashes after a page are accepted. The editor's id
  // must be a whole UUID in either case and is kept as written. A static name is refused when it
  // is empty, starts with "/", "." or "..", has a ".." segment or holds a NUL. The font index
  // takes one to five digits and nothing else.
  const std::vector<std::pair<std::string, std::string>> cases{
      // Pages
      {"/dalvor/local/vantrel/", "home"},
      {"/dalvor/local/vantrel//", "home"},
      {"/dalvor/local/vantrel", "none"},
      {"/dalvor/local/vantrelx/", "none"},
      {"/dalvor/local/docx/", "none"},
      {"/dalvor/local/vantrel/nouveau", "new"},
      {"/dalvor/local/vantrel/nouveau/", "new"},
      {"/dalvor/local/vantrel/nouveau///", "new"},
      {"/dalvor/local/vantrel/ouvrir/", "open"},
      {"/dalvor/local/vantrel/Ouvrir/", "none"},
      {"/dalvor/local/vantrel/nouveau/x/", "none"},
      {"/dalvor/local/vantrel/" + id + "/", "editor " + id},
      {"/dalvor/local/vantrel/" + upper, "editor " + upper},
      {"/dalvor/local/vantrel/" + id.substr(1) + "/", "none"},
      {"/dalvor/local/vantrel/" + id + "0/", "none"},
      {"/dalvor/local/vantrel/0f8fad5bd-9cb-469f-a165-70867728950e/", "none"},
      // Static files: only ordinary names below "static".
      {"/static/app.js", "static static/app.js"},
      {"/static/a//b.css", "static static/a//b.css"},
      {"/static/a/./b.css", "static static/a/./b.css"},
      {"/static/%2e%2e/x", "static static/%2e%2e/x"},  // not decoded: a name like any other
      {"/static/...", "static static/..."},
      {"/static/", "none"},
      {"/static", "none"},
      {"/static//etc/hosts", "none"},
      {"/static/../x", "none"},
      {"/static/a/../../x", "none"},
      {"/static/a/..", "none"},
      {"/static/./x", "none"},
      {"/static/.", "none"},
      // A NUL ends the name in every system call: another file than the one classified (found
      // by the fuzz target).
      {"/static/app.js\0.css"s, "none"},
      {"/static/..\0/x"s, "none"},
      {"/static/\0"s, "none"},
      // Fonts
      {"/__polices__/office.css", "fonts.css"},
      {"/__polices__/Office.css", "none"},
      {"/__polices__/", "none"},
      {"/__polices__", "none"},
      {"/__polices__/0", "font 0"},
      {"/__polices__/00000", "font 0"},
      {"/__polices__/007", "font 7"},
      {"/__polices__/99999", "font 99999"},
      {"/__polices__/123456", "none"},
      {"/__polices__/+1", "none"},
      {"/__polices__/1a", "none"},
      {"/__polices__/1/", "none"},
      // Anything else
      {"/", "none"},
      {"", "none"},
      {"/__fichier__/lire", "none"},
      {"/dalvor/app/vantrel/", "none"},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(describe(classify_local_path(path)), expected) << path;
  }
}

// These cases ask for 36 characters, with dashes after the 8th, 12th, 16th and 20th hex digits and
// hex digits of either case everywhere else. A length off by one either way, a dash out of place
// or a non-hex letter is refused.
TEST(IsUuid, DashesAtTheirPlacesAndHexDigitsElsewhere) {
  EXPECT_TRUE(is_uuid("00000000-0000-4000-8000-000000000000"));
  EXPECT_TRUE(is_uuid("ABCDEFab-cdef-0123-4567-89abcdefABCD"));
  EXPECT_TRUE(is_uuid("00000000-0000-0000-0000-000000000000"));  // version digits not checked
  EXPECT_FALSE(is_uuid("00000000-0000-4000-8000-00000000000"));
  EXPECT_FALSE(is_uuid("00000000-0000-4000-8000-0000000000000"));
  EXPECT_FALSE(is_uuid("000000000000-4000-8000-0000-00000000"));
  EXPECT_FALSE(is_uuid("0000000g-0000-4000-8000-000000000000"));
  EXPECT_FALSE(is_uuid("00000000+0000-4000-8000-000000000000"));
  EXPECT_FALSE(is_uuid(""));
}
