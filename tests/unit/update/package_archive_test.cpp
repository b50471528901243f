/*
 * Tests extract_package, which unpacks a release tar.gz into a folder and keeps the modes it
 * allows. It refuses paths outside the application's own ones, any link, special files, oversized
 * content and too many entries. It reads names as UTF-8 in any locale and rejects anything that is
 * not a whole gzip tar. Archives are built in memory with make_tgz from Entry lists, and each
 * check compares the exact error text. A last test lists which paths is_application_path accepts.
 */
#include "update/package_archive.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdint>

#include "update_test_support.hpp"

namespace qora::update {
namespace {

using testing::Entry;
using testing::make_tgz;
using testing::TempFolder;

// Expected texts are compared whole, so they must match extract_package's messages byte for byte;
// the prefixed ones are followed by the entry's path.
constexpr std::string_view kForbidden = "le paquet contient un chemin interdit : ";
constexpr std::string_view kSpecial = "le paquet contient un fichier sp\u00e9cial : ";
constexpr std::string_view kLink = "le paquet contient un lien symbolique : ";
constexpr std::string_view kTooLarge = "le paquet d\u00e9compress\u00e9 est trop volumineux";
constexpr std::string_view kTooMany = "le paquet contient trop de fichiers";

// A link chain whose every target reads as staying inside the resource folder, but whose last
// link, followed through the first, leads to the system's password file.
std::vector<Entry> link_chain() {
  // deep is d plus 20 "x" folders. The first link's 20 "../" climb from deep back to
  // share/qora-vantrel/d. The second link's target lists d, 20 x and l1, which is 22 parts, then
  // 22 "../", so read as text it ends at share/qora-vantrel/etc/passwd. Followed through l1 it
  // starts from d instead, and 22 steps up from there pass the root.
  std::string deep = "share/qora-vantrel/d";
  std::string up;
  for (int i = 0; i < 20; ++i) {
    deep += "/x";
    up += "../";
  }
  std::string escape = deep.substr(std::string("share/qora-vantrel/").size()) + "/l1/";
  for (int i = 0; i < 22; ++i) escape += "../";
  // The expected error names the first link, so the chain is refused there before the second link
  // is looked at.
  return {{deep + "/l1", up, AE_IFLNK}, {"share/qora-vantrel/esc", escape + "etc/passwd", AE_IFLNK}};
}

std::vector<Entry> empty_files(int count) {
  std::vector<Entry> files;
  for (int i = 0; i < count; ++i) files.push_back({"share/qora-vantrel/v/" + std::to_string(i), ""});
  return files;
}

TEST(PackageArchive, UnpacksAReleaseWithItsModes) {
  auto entries = testing::release_entries("new");
  // A "./" directory entry and a "./"-prefixed path are accepted as the release's own paths.
  entries.insert(entries.begin(), Entry{"./", "", AE_IFDIR, 0755});
  entries.push_back({"./share/qora-vantrel/standalone/index.html", "index"});
  // Mode 04777 must come out as 0755: the set-user-id bit and writing by group and others are
  // removed.
  entries.push_back({"share/qora-vantrel/tool", "x", AE_IFREG, 04777});
  TempFolder out;
  ASSERT_TRUE(extract_package(make_tgz(entries), out.path()).ok());

  EXPECT_EQ(testing::read_text(out / "bin/qora-vantrel"), testing::program_bytes("new"));
  EXPECT_EQ(testing::read_text(out / "share/qora-vantrel/standalone/pages/home.html"), "<p>new</p>");
  EXPECT_EQ(testing::read_text(out / "share/qora-vantrel/standalone/index.html"), "index");
  struct stat program {}, tool {};
  ASSERT_EQ(::stat((out / "bin/qora-vantrel").c_str(), &program), 0);
  ASSERT_EQ(::stat((out / "share/qora-vantrel/tool").c_str(), &tool), 0);
  EXPECT_EQ(program.st_mode & 07777, 0755u);
  // No set-user-id, set-group-id, sticky bit nor writing by others.
  EXPECT_EQ(tool.st_mode & 07777, 0755u);
}

TEST(PackageArchive, RefusesEverythingOutsideTheApplicationsOwnPaths) {
  struct Case {
    std::vector<Entry> entries;
    std::string error;
    // Left empty, limits are extract_package's defaults; only the many-files case lowers
    // max_entries.
    ExtractLimits limits = {};
  };
  // bin/sh and other names beside the application's own files are forbidden even without "..". The
  // declared size 1 << 40 is one tebibyte. Entry b names a in its fifth field and is refused as
  // special.
  const Case cases[] = {
      {{{"../evil", "x"}}, std::string(kForbidden) + "../evil"},
      {{{"bin/../../evil", "x"}}, std::string(kForbidden) + "bin/../../evil"},
      {{{"share/qora-vantrel/../../../etc/x", "x"}},
       std::string(kForbidden) + "share/qora-vantrel/../../../etc/x"},
      {{{"/etc/passwd", "x"}}, std::string(kForbidden) + "/etc/passwd"},
      {{{"etc/passwd", "x"}}, std::string(kForbidden) + "etc/passwd"},
      {{{"bin/sh", "x"}}, std::string(kForbidden) + "bin/sh"},
      {{{"share/applications/other.desktop", "x"}},
       std::string(kForbidden) + "share/applications/other.desktop"},
      {{{"share/icons/hicolor/32x32/apps/firefox.png", "x"}},
       std::string(kForbidden) + "share/icons/hicolor/32x32/apps/firefox.png"},
      {{{"lib/", "", AE_IFDIR}}, std::string(kForbidden) + "lib/"},
      // Release packages hold no links: every link is refused, even one that stays inside.
      {{{"share/qora-vantrel/etc", "/etc", AE_IFLNK}}, std::string(kLink) + "share/qora-vantrel/etc"},
      {{{"share/qora-vantrel/up", "../../../home", AE_IFLNK}},
       std::string(kLink) + "share/qora-vantrel/up"},
      {{{"share/qora-vantrel/self", "..", AE_IFLNK}}, std::string(kLink) + "share/qora-vantrel/self"},
      {{{"bin/qora-vantrel", "/bin/sh", AE_IFLNK}}, std::string(kLink) + "bin/qora-vantrel"},
      {{{"share/qora-vantrel/d", "sub", AE_IFLNK}, {"share/qora-vantrel/d/x", "x"}},
       std::string(kLink) + "share/qora-vantrel/d"},
      {{{"share/qora-vantrel/start.html", "standalone/pages/home.html", AE_IFLNK}},
       std::string(kLink) + "share/qora-vantrel/start.html"},
      {link_chain(), std::string(kLink) + link_chain().front().path},
      // Sizes count as declared, holes of sparse files included, before anything is written.
      {{{"share/qora-vantrel/trou", "fin", AE_IFREG, 0644, "", std::int64_t{1} << 40}},
       std::string(kTooLarge)},
      // Empty files cost no bytes but a file each.
      {empty_files(40), std::string(kTooMany), {.max_entries = 30}},
      {{{"share/qora-vantrel/null", "", AE_IFCHR}}, std::string(kSpecial) + "share/qora-vantrel/null"},
      {{{"share/qora-vantrel/pipe", "", AE_IFIFO}}, std::string(kSpecial) + "share/qora-vantrel/pipe"},
      {{{"share/qora-vantrel/a", "a"}, {"share/qora-vantrel/b", "", AE_IFREG, 0644, "share/qora-vantrel/a"}},
       std::string(kSpecial) + "share/qora-vantrel/b"},
  };
  // Each bad entry comes after a complete valid release in a fresh folder, so the error must come
  // from the added entry.
  for (const auto& c : cases) {
    TempFolder out;
    auto entries = testing::release_entries("new");
    entries.insert(entries.end(), c.entries.begin(), c.entries.end());
    EXPECT_EQ(extract_package(make_tgz(entries), out.path(), c.limits).error_text(), c.error);
  }
}

TEST(PackageArchive, NamesReadAsUtf8WhateverTheLocale) {
  // The name is copied because the next setlocale call may overwrite the text it returned.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "C");
  auto entries = testing::release_entries("new");
  entries.push_back({"share/qora-vantrel/mod\u00e8les/facture.html", "facture"});
  TempFolder out;
  const Status extracted = extract_package(make_tgz(entries), out.path());
  // The locale is restored before any assertion, so a failure cannot leave the other tests in the
  // "C" locale.
  std::setlocale(LC_ALL, before.c_str());
  ASSERT_TRUE(extracted.ok()) << extracted.error_text();
  EXPECT_EQ(testing::read_text(out / "share/qora-vantrel/mod\u00e8les/facture.html"), "facture");
}

TEST(PackageArchive, RefusesWhatIsNotAWholeTarGz) {
  const std::string whole = make_tgz(testing::release_entries("new"));
  // Text that is not an archive, half of a valid archive and empty input all give the same error.
  for (const std::string& broken : {std::string("not an archive"), whole.substr(0, whole.size() / 2),
                                    std::string()}) {
    TempFolder out;
    EXPECT_EQ(extract_package(broken, out.path()).error_text(), "paquet illisible");
  }
}

TEST(PackageArchive, KnowsTheApplicationsPaths) {
  // Accepted are bin/qora-vantrel, anything below share/qora-vantrel/, and the named desktop,
  // metainfo and sized icon files.
  for (const char* path : {"bin/qora-vantrel", "share/qora-vantrel/a/b.js",
                           "share/applications/org.qora.vantrel.desktop.desktop",
                           "share/metainfo/org.qora.vantrel.desktop.metainfo.xml",
                           "share/icons/hicolor/scalable/apps/qora-vantrel.svg"}) {
    EXPECT_TRUE(is_application_path(path)) << path;
  }
  // A longer name under bin, the share/qora-vantrel folder itself, other desktop files, icons
  // without a size folder, the mimetypes folder and lib are all refused.
  for (const char* path : {"bin/qora-vantrel2/x", "bin/other", "share/qora-vantrel",
                           "share/applications/x.desktop", "share/icons/hicolor/apps/qora-vantrel.png",
                           "share/icons/hicolor/32x32/mimetypes/qora-vantrel.png", "lib/x.so"}) {
    EXPECT_FALSE(is_application_path(path)) << path;
  }
}

}  // namespace
}  // namespace qora::update
