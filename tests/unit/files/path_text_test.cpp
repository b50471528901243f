/*
 * Checks the path-text helpers against tables of cases, without touching the disk. same_path
 * compares paths component by component, lexically_normal_path rewrites a path in plain form, and
 * file_name_text and parent_text split a path into its last name and its folder.
 */
#include <gtest/gtest.h>

#include "files/path_text.hpp"

using qora::files::file_name_text;
using qora::files::parent_text;
using qora::files::same_path;

TEST(SamePath, ComparesComponentByComponent) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // A trailing slash, a doubled slash and an inner "." change nothing, but letter case, a leading
  // slash and a leading "./" do, so "./a" differs from "a" yet matches "./a/".
  const Case cases[] = {
      {"/a/b", "/a/b", true},
      {"/a/b", "/a/b/", true},
      {"/a/b", "/a//b", true},
      {"/a/b", "/a/./b", true},
      {"/a/b", "/a/b/.", true},
      {"/a/b", "/A/b", false},
      {"/a/b", "/a/c/../b", false},  // ".." is a component of its own, links are not resolved
      {"/a/b", "a/b", false},
      {"./a", "a", false},
      {"./a", "./a/", true},
  };
  for (const auto& c : cases) EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

TEST(LexicallyNormalPath, DropsDotsAndRepeatedSlashesWithoutLeavingTheRoot) {
  struct Case {
    const char* given;
    const char* normal;
  };
  // Each ".." removes the component before it, is dropped right after the root, and is kept at the
  // front of a relative path; a path that cancels out, or an empty one, becomes "."; a backslash
  // is an ordinary character.
  const Case cases[] = {
      {"/a/b", "/a/b"},          {"//a///b//", "/a/b"},  {"/a/./b/.", "/a/b"},
      {"/a/c/../b", "/a/b"},     {"/../a", "/a"},        {"/a/..", "/"},
      {"/", "/"},                {"a/./b", "a/b"},       {"./a", "a"},
      {"a/..", "."},             {"", "."},              {"a/../../b", "../b"},
      {"../../a", "../../a"},    {"/a/b\\..", "/a/b\\.."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qora::files::lexically_normal_path(c.given).native(), c.normal) << c.given;
  }
}

TEST(PathText, NameAndFolderOfAPath) {
  struct Case {
    const char* path;
    const char* name;
    const char* parent;
  };
  // A trailing slash or "." is passed over when taking the name, but a trailing ".." gives an
  // empty name. In the last row the valid two-byte sequence is kept and the lone invalid byte is
  // replaced.
  const Case cases[] = {
      {"/home/ana/Budget 2025.xlsx", "Budget 2025.xlsx", "/home/ana"},
      {"/home/ana//b.xlsx", "b.xlsx", "/home/ana"},
      {"/home/ana/b/", "b", "/home/ana"},
      {"/b.xlsx", "b.xlsx", "/"},
      {"/", "", ""},
      {"b.xlsx", "b.xlsx", ""},
      {"/a/..", "", "/a"},
      {"/a/./b", "b", "/a"},
      {"/./b", "b", "/"},
      {"/docs/caf\xC3\xA9\xFF.xlsx", "caf\xC3\xA9\xEF\xBF\xBD.xlsx", "/docs"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_name_text(c.path), c.name) << c.path;
    EXPECT_EQ(parent_text(c.path), c.parent) << c.path;
  }
}
