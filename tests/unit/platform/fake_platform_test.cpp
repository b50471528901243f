/*
 * Tests the fake platform used by other tests. It covers a close request vetoed by a window's
 * event handler, virtual timers that fire by due time when the clock is advanced, a registry of
 * shared states keyed by type, whole-body reads capped by a limit, and responses served from an
 * already opened file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/fake_platform.hpp"

using namespace qora::fake;

TEST(FakePlatform, PreventedCloseKeepsTheWindowAndTimersRunInOrder) {
  FakeApp app;
  auto built = app.build_window(WindowOptions{.label = "local", .url = "qora-local://localhost/"});
  ASSERT_TRUE(built.ok());
  (*built)->on_event([](WindowEvent& e) {
    if (auto* close = std::get_if<CloseRequested>(&e)) close->prevent();
  });
  EXPECT_FALSE(app.fake_window("local")->request_close());
  EXPECT_NE(app.window("local"), nullptr);

  std::vector<int> fired;
  app.start_timer(std::chrono::milliseconds(20), [&] { fired.push_back(2); });
  app.start_timer(std::chrono::milliseconds(10), [&] { fired.push_back(1); });
  // Timers fire by due time, not start order: at 15 ms only the 10 ms timer has fired, and 5 ms
  // more reaches the 20 ms one.
  app.advance(std::chrono::milliseconds(15));
  EXPECT_EQ(fired, std::vector<int>{1});
  app.advance(std::chrono::milliseconds(5));
  EXPECT_EQ(fired, (std::vector<int>{1, 2}));
}

TEST(ManagedStates, LooksUpByTypeAndKnowsWhatIsNotManaged) {
  ManagedStates states;
  EXPECT_EQ(states.get<int>(), nullptr);
  states.manage(std::make_shared<int>(7), "int");
  ASSERT_NE(states.get<int>(), nullptr);
  EXPECT_EQ(*states.get<int>(), 7);
  // Registering a second state of the same type ends the process with "already managed".
  EXPECT_DEATH(states.manage(std::make_shared<int>(8), "int"), "already managed");
}

TEST(RequestBody, AWholeBodyIsReadUpToItsLimitInclusive) {
  // A null body with limit 0 reads as an empty string, not as a failure.
  EXPECT_EQ(read_whole_body(nullptr, 0), std::optional<std::string>(""));
  EXPECT_EQ(read_whole_body(body_from_bytes("0123456789"), 10), std::optional<std::string>("0123456789"));
  // Ten bytes fit a limit of 10 but not a limit of 9: the limit is inclusive.
  EXPECT_EQ(read_whole_body(body_from_bytes("0123456789"), 9), std::nullopt);
  // A long body is not read to its end once it is past the limit.
  auto long_body = std::make_shared<CountingBody>(std::uint64_t{1} << 30);
  EXPECT_EQ(read_whole_body(long_body, 10), std::nullopt);
  // Reading a 1 GiB body stops within 2 MiB, so reading ends soon after the limit is passed.
  EXPECT_LE(long_body->bytes_read(), 2u << 20);
}

TEST(RequestBody, AnAnswerFromAnOpenedFileSendsItsFirstLengthBytes) {
  std::string name = (std::filesystem::temp_directory_path() / "qora-body-XXXXXX").string();
  const int fd = ::mkstemp(name.data());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "abcdef", 6), 6);
  ::unlink(name.c_str());
  SchemeResponse response{.status = 200, .body = "unused"};
  response.file_body = FileBody{std::make_shared<OpenedFile>(fd), 4};
  // file_body takes precedence over body, and its length of 4 gives the first four bytes.
  EXPECT_EQ(body_bytes(response), "abcd");
}
