#include "update/install_prefix.hpp"

#include <gtest/gtest.h>

#include "update/package_archive.hpp"
#include "update_test_support.hpp"

namespace qora::update {
namespace {

using testing::read_text;
using testing::TempFolder;
using testing::write_text;

// An installed release, with files of other programs beside it.
void install_old_release(const std::filesystem::path& prefix) {
  write_text(prefix / "bin/qora-vantrel", "old program");
  write_text(prefix / "share/qora-vantrel/standalone/pages/home.html", "old home");
  write_text(prefix / "share/qora-vantrel/standalone/pages/gone.html", "only in the old release");
  write_text(prefix / "share/applications/org.qora.vantrel.desktop.desktop", "old entry");
  write_text(prefix / "bin/other-tool", "another program");
  write_text(prefix / "share/applications/other.desktop", "another entry");
}

TEST(InstallPrefix, PutsTheNewReleaseInPlaceAndTouchesNothingElse) {
  TempFolder prefix;
  install_old_release(prefix.path());
  auto staging = make_staging_folder(prefix.path());
  ASSERT_TRUE(staging.ok());
  ASSERT_TRUE(extract_package(testing::make_tgz(testing::release_entries("new")), *staging).ok());
  ASSERT_TRUE(put_in_place(*staging, prefix.path()).ok());

  const std::map<std::string, std::string> expected{
      {"bin", "folder"},
      {"bin/other-tool", "another program"},
      {"bin/qora-vantrel", "#!/bin/sh\necho new\n"},
      {"share", "folder"},
      {"share/applications", "folder"},
      {"share/applications/org.qora.vantrel.desktop.desktop", "[Desktop Entry]\n#new"},
      {"share/applications/other.desktop", "another entry"},
      {"share/icons", "folder"},
      {"share/icons/hicolor", "folder"},
      {"share/icons/hicolor/32x32", "folder"},
      {"share/icons/hicolor/32x32/apps", "folder"},
      {"share/icons/hicolor/32x32/apps/qora-vantrel.png", "png new"},
      {"share/qora-vantrel", "folder"},
      {"share/qora-vantrel/standalone", "folder"},
      {"share/qora-vantrel/standalone/pages", "folder"},
      {"share/qora-vantrel/standalone/pages/home.html", "<p>new</p>"},
  };
  EXPECT_EQ(testing::snapshot(prefix.path()), expected);
}

TEST(InstallPrefix, APackageWithoutTheProgramChangesNothing) {
  TempFolder prefix;
  install_old_release(prefix.path());
  const auto before = testing::snapshot(prefix.path());
  auto staging = make_staging_folder(prefix.path());
  ASSERT_TRUE(staging.ok());
  write_text(*staging / "share/qora-vantrel/x", "x");
  EXPECT_EQ(put_in_place(*staging, prefix.path()).error_text(), kNoProgram);
  std::filesystem::remove_all(*staging);
  EXPECT_EQ(testing::snapshot(prefix.path()), before);
}

TEST(InstallPrefix, LeftoversOfAnInterruptedInstallAreRemovedNextTime) {
  TempFolder prefix;
  install_old_release(prefix.path());
  const auto before = testing::snapshot(prefix.path());
  auto first = make_staging_folder(prefix.path());
  ASSERT_TRUE(first.ok());
  write_text(*first / "bin/qora-vantrel", "half");
  auto second = make_staging_folder(prefix.path());
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(std::filesystem::exists(*first));
  std::filesystem::remove_all(*second);
  EXPECT_EQ(testing::snapshot(prefix.path()), before);
}

TEST(InstallPrefix, OnlyAPrefixOfOurOwnIsInstallable) {
  EXPECT_EQ(prefix_of_program("/opt/qora/bin/qora-vantrel"), std::filesystem::path("/opt/qora"));
  EXPECT_EQ(prefix_of_program("/opt/qora/qora-vantrel"), std::nullopt);
  EXPECT_EQ(prefix_of_program("/opt/qora/bin/other"), std::nullopt);

  EXPECT_EQ(check_installable("/usr").error_text(), kSystemPackage);
  TempFolder empty;
  EXPECT_TRUE(check_installable(empty.path()).error_text().starts_with(kNotInstallable));
  TempFolder prefix;
  install_old_release(prefix.path());
  EXPECT_TRUE(check_installable(prefix.path()).ok());
}

}  // namespace
}  // namespace qora::update
