/*
 * Checks the file registry, which maps 32-hex-digit tokens to absolute document paths and keeps
 * them in a JSON file of two-string arrays. parse_registry and serialize_registry convert the
 * text, load_files reads it at start, and register_file normalizes a path, reuses a known entry's
 * token or appends a new one and rewrites the file. lookup_token answers a token with its path.
 * The same Files value also holds the windows marked as modified and the quit flag.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

#include "files/files.hpp"
#include "files/registry_file.hpp"
#include "support/temp_folder.hpp"

using qora::files::FileEntry;
using qora::files::Files;
using qora::testing::read_text;
using qora::testing::TempFolder;
using qora::testing::write_text;

namespace {

// Two distinct tokens in the 32 lowercase hex digit form register_file gives.
const std::string kToken1 = "0123456789abcdef0123456789abcdef";
const std::string kToken2 = "fedcba9876543210fedcba9876543210";

// "%032x" pads with zeros to 32 lowercase hex digits, so 255 gives thirty zeros then "ff"; the
// buffer's 33rd byte holds the terminating null.
std::string token_for(int i) {
  char text[33];
  std::snprintf(text, sizeof text, "%032x", i);
  return text;
}

// Entry i has the token for i and the path "/docs/i", so a path shows an entry's place after the
// oldest ones are cut.
std::vector<FileEntry> numbered_entries(int count) {
  std::vector<FileEntry> entries;
  for (int i = 0; i < count; ++i) entries.push_back({token_for(i), "/docs/" + std::to_string(i)});
  return entries;
}

}  // namespace

TEST(RegistryText, ReadsArraysOfTwoStringsAndRefusesEverythingElseAsAWhole) {
  struct Case {
    std::string text;
    std::vector<FileEntry> expected;
  };
  const std::vector<FileEntry> one{{"t", "/a/b.xlsx"}};
  // A registry of one well-formed entry, and the same text with spaces around each token, give the
  // same list.
  const std::vector<Case> cases{
      {"[]", {}},
      {" \n\t[]\r\n ", {}},
      {R"([["t","/a/b.xlsx"]])", one},
      {" [ [ \"t\" , \"/a/b.xlsx\" ] ] \n", one},
      // Taken as they are: not de-duplicated, no check of the token's form; a path that is not
      // absolute, which a save would write into the program's working folder, is dropped alone.
      {R"([["t","/a"],["t","/a"],["x y","rel"],["u","./b"],["v",""]])", {{"t", "/a"}, {"t", "/a"}}},
      {R"([["t","/caf\u00e9\/x"]])", {{"t", "/café/x"}}},
      // Malformed: the whole registry starts empty.
      {R"([["t","/a","/b"]])", {}},
      {R"([["t"]])", {}},
      {R"([["t",1]])", {}},
      {R"([[1,"/a"]])", {}},
      {R"([["t","/a"],"x"])", {}},
      {R"([["t","/a"]] x)", {}},
      {R"([["t","/a"]][])", {}},
      {R"({"t":"/a"})", {}},
      {"\xEF\xBB\xBF[]", {}},
      {"[[\"t\",\"/a\xFF\"]]", {}},
      {"", {}},
      {"[", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qora::files::parse_registry(c.text), c.expected) << c.text;
  }
}

TEST(RegistryText, IsCompactWithSlashesAndNonAsciiAsTheyAre) {
  // Output has no spaces; quotes, backslashes and newlines are escaped, while slashes and
  // non-ASCII letters are written as they are.
  EXPECT_EQ(qora::files::serialize_registry({}), "[]");
  EXPECT_EQ(qora::files::serialize_registry({{kToken1, "/Users/é/Budget \"v2\".xlsx"}}),
            "[[\"" + kToken1 + "\",\"/Users/é/Budget \\\"v2\\\".xlsx\"]]");
  EXPECT_EQ(qora::files::serialize_registry({{"a", "/x\\y\n"}, {"b", "/z"}}),
            R"([["a","/x\\y\n"],["b","/z"]])");
}

TEST(RegistryText, LeavesOutAPathThatIsNotUnicodeButKeepsTheOthers) {
  // The entry whose path is not valid UTF-8 is dropped, and the entries on either side keep their
  // order.
  EXPECT_EQ(qora::files::serialize_registry({{"a", "/ok"}, {"b", "/bad\xFF"}, {"c", "/fine"}}),
            R"([["a","/ok"],["c","/fine"]])");
}

TEST(RegistryLoad, MissingOrMalformedFileGivesAnEmptyRegistryAndStaysUntouched) {
  TempFolder folder;
  const auto path = folder / "fichiers.json";
  // A missing file gives an empty registry, and loading does not create the file.
  EXPECT_TRUE(qora::files::load_files(path)->entries.empty());
  EXPECT_FALSE(std::filesystem::exists(path));

  write_text(path, R"([["t","/a"]] trailing)");
  const auto files = qora::files::load_files(path);
  EXPECT_TRUE(files->entries.empty());
  EXPECT_EQ(files->registry_path, path);
  // A malformed file is left as it is on disk; only the in-memory registry starts empty.
  EXPECT_EQ(read_text(path), R"([["t","/a"]] trailing)");

  std::filesystem::remove(path);
  // A folder standing where the file should be is read as an empty registry too.
  std::filesystem::create_directory(path);  // a folder where the file should be
  EXPECT_TRUE(qora::files::load_files(path)->entries.empty());
}

TEST(RegistryLoad, KeepsFileOrderAndDoesNotCutTheList) {
  TempFolder folder;
  const auto path = folder / "fichiers.json";
  // 450 entries is more than the 400 a registration keeps, so this shows that loading itself cuts
  // nothing.
  write_text(path, qora::files::serialize_registry(numbered_entries(450)));
  const auto files = qora::files::load_files(path);
  EXPECT_EQ(files->entries, numbered_entries(450));
  EXPECT_TRUE(files->modified_windows.empty());
  EXPECT_FALSE(files->quit_pending.load());
}

TEST(RegisterFile, GivesA32DigitTokenAndWritesTheWholeRegistry) {
  TempFolder folder;
  // Neither folder exists yet; the registration creates both before writing.
  const auto path = folder / "config" / "nested" / "fichiers.json";  // folders made on demand
  Files files(path, {{kToken1, "/old.xlsx"}});
  const std::string token = qora::files::register_file(files, "/docs/Budget 2025.xlsx");
  EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{32}"))) << token;
  // The new entry goes after the existing one, and the whole list is written in one file.
  EXPECT_EQ(read_text(path), "[[\"" + kToken1 + "\",\"/old.xlsx\"],[\"" + token +
                                 "\",\"/docs/Budget 2025.xlsx\"]]");
  // The temporary file used for the write is gone once the registration ends.
  EXPECT_FALSE(std::filesystem::exists(folder / "config" / "nested" / "fichiers.json.tmp"));
  EXPECT_EQ(qora::files::lookup_token(files, token), std::filesystem::path("/docs/Budget 2025.xlsx"));
}

TEST(RegisterFile, TheSamePathSpelledDifferentlyKeepsItsTokenAndPlaceWithoutARewrite) {
  TempFolder folder;
  const auto path = folder / "fichiers.json";
  Files files(path);
  const std::string first = qora::files::register_file(files, "/docs/a.xlsx");
  const std::string other = qora::files::register_file(files, "/docs/b.xlsx");
  // With the file removed, any rewrite would recreate it, which the check below rules out.
  std::filesystem::remove(path);
  for (const char* spelling : {"/docs/a.xlsx", "/docs/a.xlsx/", "/docs//a.xlsx", "//docs/./a.xlsx"}) {
    EXPECT_EQ(qora::files::register_file(files, spelling), first) << spelling;
  }
  EXPECT_FALSE(std::filesystem::exists(path)) << "a known path must not rewrite the registry";
  ASSERT_EQ(files.entries.size(), 2u);
  EXPECT_EQ(files.entries[0].token, first);
  EXPECT_EQ(files.entries[1].token, other);
  // Letter case counts.
  EXPECT_NE(qora::files::register_file(files, "/docs/A.xlsx"), first);
}

// Every spelling of one file gives one entry, stored under the plain absolute path; a link is the
// user's own name for a file and is kept as it is.
TEST(RegisterFile, RegistersThePathMadeLexicallyNormal) {
  TempFolder folder;
  const auto path = folder / "fichiers.json";
  Files files(path);
  const std::string token = qora::files::register_file(files, "/docs/autre/./deux.csv");
  ASSERT_EQ(files.entries.size(), 1u);
  // The stored path is the lexically normal form, not the spelling given.
  EXPECT_EQ(files.entries[0].path.native(), "/docs/autre/deux.csv");
  EXPECT_EQ(read_text(path), "[[\"" + token + "\",\"/docs/autre/deux.csv\"]]");
  for (const char* spelling : {"/docs/autre/../autre/deux.csv", "/docs/./autre//deux.csv",
                               "/docs/x/y/../../autre/deux.csv", "/../docs/autre/deux.csv",
                               "/docs/autre/deux.csv/."}) {
    EXPECT_EQ(qora::files::register_file(files, spelling), token) << spelling;
  }
  EXPECT_EQ(files.entries.size(), 1u);

  struct Case {
    const char* given;
    const char* stored;
  };
  // Each case uses a fresh registry, so each stored path comes from one given path alone;
  // "/docs/c/../../d.csv" climbs two levels and ends at "/d.csv".
  for (const Case c : {Case{"//docs//a.csv", "/docs/a.csv"}, Case{"/docs/b.csv/", "/docs/b.csv"},
                       Case{"/docs/c/../../d.csv", "/d.csv"}, Case{"/lien/../e.csv", "/e.csv"}}) {
    Files fresh(folder / "other.json");
    qora::files::register_file(fresh, c.given);
    ASSERT_EQ(fresh.entries.size(), 1u);
    EXPECT_EQ(fresh.entries[0].path.native(), c.stored) << c.given;
  }
}

// A document is registered as the file its links lead to when it is opened: a link put in its
// place later is never followed by a save.
TEST(RegisterFile, ResolvesSymbolicLinksAndMakesRelativePathsAbsolute) {
  TempFolder folder;
  // The temporary folder itself may be reached through a link, so the expected paths are built
  // from its canonical form.
  const auto real = std::filesystem::canonical(folder.path()) / "real";
  write_text(real / "a.csv", "x");
  std::filesystem::create_directory_symlink(folder / "real", folder / "link");
  std::filesystem::create_symlink(folder / "link" / "a.csv", folder / "a-link.csv");
  // The link's target does not exist yet, and it is still followed to the path it names.
  std::filesystem::create_symlink("real/new.csv", folder / "new-link.csv");  // nothing there yet
  Files files(folder / "fichiers.json");
  const std::string token = qora::files::register_file(files, folder / "link" / "." / "a.csv");
  // The folder link is resolved and the "." removed, so the stored path is the real file's path.
  EXPECT_EQ(files.entries.back().path, real / "a.csv");
  EXPECT_EQ(qora::files::register_file(files, real / "a.csv"), token);
  // A file link that leads through the folder link ends at the same real file and gets the same
  // token.
  EXPECT_EQ(qora::files::register_file(files, folder / "a-link.csv"), token);
  qora::files::register_file(files, folder / "new-link.csv");
  EXPECT_EQ(files.entries.back().path, real / "new.csv");

  const auto cwd = std::filesystem::current_path();
  // The relative path is resolved against the current folder, which is put back right after so
  // later tests are unaffected.
  std::filesystem::current_path(folder.path());
  qora::files::register_file(files, "real/../real/b.csv");
  std::filesystem::current_path(cwd);
  EXPECT_EQ(files.entries.back().path, real / "b.csv");
}

// A registry written before paths were normal still answers every spelling of its files.
TEST(RegisterFile, AnEntryStoredUnderAnotherSpellingKeepsItsToken) {
  TempFolder folder;
  const auto path = folder / "fichiers.json";
  // The entry is stored under a spelling with ".." and ".", as a registry written by hand or from
  // an old run may hold it.
  Files files(path, {{kToken1, "/docs/autre/../autre/./deux.csv"}});
  EXPECT_EQ(qora::files::register_file(files, "/docs/autre/deux.csv"), kToken1);
  EXPECT_EQ(qora::files::register_file(files, "/docs//x/../autre/deux.csv"), kToken1);
  EXPECT_EQ(files.entries.size(), 1u);
  // Matching an old spelling does not rewrite the registry, so the file is never created.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(RegisterFile, AMalformedRegistryIsKeptAsideBeforeTheFirstRegistration) {
  // Trailing text, wrong value types, a byte that is not valid UTF-8 and an empty file are each
  // malformed; each runs in its own folder.
  for (const std::string& malformed : {std::string(R"([["t","/a"]] trailing)"), std::string("[[1,2]]"),
                                      std::string("[[\"t\",\"/caf\xE9\"]]"), std::string("")}) {
    SCOPED_TRACE(malformed);
    TempFolder folder;
    const auto path = folder / "fichiers.json";
    write_text(path, malformed);
    const auto files = qora::files::load_files(path);
    ASSERT_TRUE(files->entries.empty());
    testing::internal::CaptureStderr();
    const std::string first = qora::files::register_file(*files, "/docs/a.xlsx");
    const std::string second = qora::files::register_file(*files, "/docs/b.xlsx");
    const std::string log = testing::internal::GetCapturedStderr();
    // The rewritten file holds just the two new entries, so the malformed content is not merged
    // in.
    EXPECT_EQ(qora::files::parse_registry(read_text(path)),
              (std::vector<FileEntry>{{first, "/docs/a.xlsx"}, {second, "/docs/b.xlsx"}}));
    std::vector<std::filesystem::path> copies;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      if (entry.path().filename().native().starts_with("fichiers.json.illisible-")) {
        copies.push_back(entry.path());
      }
    }
    // Two registrations make one copy, so the copy is made only before the first rewrite.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(read_text(copies[0]), malformed);
    // Keeping the copy aside writes a single line to standard error.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  }
}

TEST(RegisterFile, AWellFormedRegistryIsRewrittenWithoutACopy) {
  TempFolder folder;
  const auto path = folder / "fichiers.json";
  // The spaces make the text differ from what serialize_registry writes, yet no copy is kept, so
  // only malformed text is copied.
  write_text(path, " [] ");
  Files files(path);
  qora::files::register_file(files, "/docs/a.xlsx");
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    EXPECT_EQ(entry.path().filename(), "fichiers.json");
  }
}

// Another program, or another user who may write the configuration folder, put a link under the
// temporary name anyone can foresee, "fichiers.json.tmp": a registration never writes through it.
TEST(RegisterFile, ALinkAtAPredictableTemporaryNameIsNeverWrittenThrough) {
  TempFolder folder;
  write_text(folder / "victim", "precious");
  // The link at the temporary name points to another file, set up before the registration runs.
  std::filesystem::create_symlink(folder / "victim", folder / "fichiers.json.tmp");
  Files files(folder / "fichiers.json");
  const std::string token = qora::files::register_file(files, "/docs/a.xlsx");
  // The target of the link keeps its content, so the write does not go through the link.
  EXPECT_EQ(read_text(folder / "victim"), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "fichiers.json"));
  EXPECT_EQ(read_text(folder / "fichiers.json"), "[[\"" + token + "\",\"/docs/a.xlsx\"]]");
  // The registry is a regular file with the expected text, and the link is still in place, neither
  // followed nor removed.
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "fichiers.json.tmp"));
}

TEST(RegisterFile, KeepsAtMost400EntriesDroppingTheOldest) {
  TempFolder folder;
  {
    Files files(folder / "fichiers.json", numbered_entries(400));
    qora::files::register_file(files, "/new/401");
    ASSERT_EQ(files.entries.size(), 400u);
    // With 400 entries, one new path pushes out "/docs/0", so "/docs/1" comes first.
    EXPECT_EQ(files.entries.front().path, "/docs/1");
    EXPECT_EQ(files.entries.back().path, "/new/401");
    EXPECT_EQ(qora::files::parse_registry(read_text(folder / "fichiers.json")), files.entries);
  }
  {
    Files files(folder / "fichiers.json", numbered_entries(450));
    qora::files::register_file(files, "/docs/10");  // known: nothing is cut
    EXPECT_EQ(files.entries.size(), 450u);
    qora::files::register_file(files, "/new/one");
    ASSERT_EQ(files.entries.size(), 400u);
    // Registering the new path makes 451 entries, so the oldest 51 are dropped and "/docs/51"
    // comes first.
    EXPECT_EQ(files.entries.front().path, "/docs/51");
  }
}

TEST(RegisterFile, AFailedRegistryWriteKeepsTheTokenForThisRun) {
  TempFolder folder;
  write_text(folder / "blocker", "a file where the folder should be");
  // A regular file stands where the registry's folder should be, so the folder cannot be made and
  // the write fails.
  Files files(folder / "blocker" / "fichiers.json");
  const std::string token = qora::files::register_file(files, "/docs/a.xlsx");
  EXPECT_EQ(token.size(), 32u);
  // The new entry stays in memory, so its token answers for the rest of the run even without a
  // file.
  EXPECT_EQ(qora::files::lookup_token(files, token), std::filesystem::path("/docs/a.xlsx"));
}

TEST(RegisterFile, ManyNewPathsFromSeveralThreadsGetDistinctTokens) {
  TempFolder folder;
  Files files(folder / "fichiers.json");
  std::vector<std::thread> threads;
  std::vector<std::vector<std::string>> tokens(4);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value and each thread pushes only into its own vector, which already
    // exists.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        tokens[t].push_back(
            qora::files::register_file(files, "/t" + std::to_string(t) + "/" + std::to_string(i)));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::string> distinct;
  for (const auto& list : tokens) distinct.insert(list.begin(), list.end());
  // 4 threads each register 10 new paths, so 40 distinct tokens show no two registrations got the
  // same token.
  EXPECT_EQ(distinct.size(), 40u);
  // The file holds all 40 entries, so no concurrent rewrite lost another thread's entry.
  EXPECT_EQ(qora::files::parse_registry(read_text(folder / "fichiers.json")).size(), 40u);
}

TEST(LookupToken, ComparesBytesAndFindsTheFirstEntry) {
  // Only lookups run here, so the registry path is never written.
  Files files("/unused", {{kToken1, "/first"}, {kToken1, "/second"}, {kToken2, "/other"}});
  EXPECT_EQ(qora::files::lookup_token(files, kToken1), std::filesystem::path("/first"));
  EXPECT_EQ(qora::files::lookup_token(files, kToken2), std::filesystem::path("/other"));
  // Tokens are compared byte for byte, so the same digits in upper case are not found, and an
  // empty token matches nothing.
  EXPECT_EQ(qora::files::lookup_token(files, "0123456789ABCDEF0123456789ABCDEF"), std::nullopt);
  EXPECT_EQ(qora::files::lookup_token(files, ""), std::nullopt);
}

TEST(ModifiedWindows, MarkingTwiceKeepsOneOccurrenceAtTheEnd) {
  Files files("/unused");
  qora::files::set_window_modified(files, "local", true);
  qora::files::set_window_modified(files, "popup-1", true);
  qora::files::set_window_modified(files, "local", true);
  // Marking "local" again moves it behind "popup-1" rather than adding a second copy.
  EXPECT_EQ(files.modified_windows, (std::vector<std::string>{"popup-1", "local"}));
  EXPECT_TRUE(qora::files::window_is_modified(files, "local"));
  qora::files::set_window_modified(files, "local", false);
  EXPECT_FALSE(qora::files::window_is_modified(files, "local"));
  // Clearing the mark removes the label and leaves the other marks in their order.
  EXPECT_EQ(files.modified_windows, std::vector<std::string>{"popup-1"});
}
