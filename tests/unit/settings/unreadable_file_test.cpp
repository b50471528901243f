/*
 * Tests set_aside_unreadable, which moves a file rejected by a given check to a time-stamped name
 * beside it, logs one stderr line and returns ok. The tests also cover targets it leaves alone: a
 * missing file, an accepted file, a directory and a symlink. When the base copy name and attempts
 * 2 through 100 are all taken, the call must fail and keep the file. unreadable_copy_path is
 * checked directly for the name format.
 */
#include "util/unreadable_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace fs = std::filesystem;
using qora::set_aside_unreadable;
using qora::unreadable_copy_path;
using qora::test::names_in;
using qora::test::read_file;
using qora::test::TempDir;
using qora::test::write_file;

namespace {

// 2026-12-12 22:51:08 UTC.
const auto kNow = std::chrono::system_clock::from_time_t(1'797'115'868);

// This is the check passed to set_aside_unreadable. It looks only at the first and last bytes, so
// "{}" passes, while "garbage" or text ending in 0xFF fails.
bool is_json_object(std::string_view text) { return text.starts_with('{') && text.ends_with('}'); }

// The name is the file name, then ".illisible-", then the UTC time as YYYYMMDDTHHMMSSZ. A third
// argument such as 3 appends "-3".
TEST(UnreadableCopyPath, IsTheNameWithTheUtcTimeBesideTheFile) {
  EXPECT_EQ(unreadable_copy_path("/c/fichiers.json", kNow),
            fs::path("/c/fichiers.json.illisible-20261212T225108Z"));
  EXPECT_EQ(unreadable_copy_path("/c/fichiers.json", kNow, 3),
            fs::path("/c/fichiers.json.illisible-20261212T225108Z-3"));
}

// The bytes end in 0xFF so the check rejects them. Comparing the copy with them shows the move
// kept every byte. The log must be exactly one line and must contain the copy's path.
TEST(SetAsideUnreadable, KeepsARefusedFileByteForByteAndSaysWhere) {
  TempDir dir;
  const auto target = dir / "desktop-settings.json";
  const std::string bytes = "{\"auto_open\": \"oui\"\xFF";
  write_file(target, bytes);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(set_aside_unreadable(target, is_json_object, kNow).ok());
  const std::string log = testing::internal::GetCapturedStderr();
  const auto copy = dir / "desktop-settings.json.illisible-20261212T225108Z";
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(read_file(copy), bytes);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find(copy.native()), std::string::npos) << log;
}

// Three rejected files set aside at the same instant take the base name, then -2, then -3; no -1
// name appears. The first copy still holds "premier", so later calls did not overwrite it.
TEST(SetAsideUnreadable, NeverWritesOverAnEarlierCopy) {
  TempDir dir;
  const auto target = dir / "fichiers.json";
  // Each loop writes the target again, because the previous call moved it away.
  for (const char* bytes : {"premier", "deuxieme", "troisieme"}) {
    write_file(target, bytes);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(set_aside_unreadable(target, is_json_object, kNow).ok());
    testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{
                                      "fichiers.json.illisible-20261212T225108Z",
                                      "fichiers.json.illisible-20261212T225108Z-2",
                                      "fichiers.json.illisible-20261212T225108Z-3"}));
  EXPECT_EQ(read_file(dir / "fichiers.json.illisible-20261212T225108Z"), "premier");
  EXPECT_EQ(read_file(dir / "fichiers.json.illisible-20261212T225108Z-3"), "troisieme");
}

// Every case returns ok and changes nothing in the directory. The symlink points to a rejected
// file, yet both the link and its target stay where they are.
TEST(SetAsideUnreadable, LeavesAloneWhatReplacingCannotLose) {
  TempDir dir;
  const auto target = dir / "fichiers.json";
  EXPECT_TRUE(set_aside_unreadable(target, is_json_object, kNow).ok());  // nothing there
  EXPECT_TRUE(names_in(dir.path()).empty());

  write_file(target, "{}");
  EXPECT_TRUE(set_aside_unreadable(target, is_json_object, kNow).ok());
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"fichiers.json"});
  fs::remove(target);

  fs::create_directory(target);
  EXPECT_TRUE(set_aside_unreadable(target, is_json_object, kNow).ok());
  fs::remove(target);

  write_file(dir / "elsewhere", "not json");
  fs::create_symlink(dir / "elsewhere", target);
  EXPECT_TRUE(set_aside_unreadable(target, is_json_object, kNow).ok());
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"elsewhere", "fichiers.json"}));
}

// Filling the base name and attempts 2 to 100 leaves no free name. The call must then fail, leave
// the target's bytes in place, and log one line naming the target.
TEST(SetAsideUnreadable, AFileThatCannotBeMovedIsReportedAndStays) {
  TempDir dir;
  const auto target = dir / "fichiers.json";
  write_file(target, "garbage");
  // Every name a copy could take is in use.
  write_file(unreadable_copy_path(target, kNow), "");
  for (unsigned attempt = 2; attempt <= 100; ++attempt) {
    write_file(unreadable_copy_path(target, kNow, attempt), "");
  }
  testing::internal::CaptureStderr();
  EXPECT_FALSE(set_aside_unreadable(target, is_json_object, kNow).ok());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_file(target), "garbage");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find(target.native()), std::string::npos) << log;
}

}  // namespace
