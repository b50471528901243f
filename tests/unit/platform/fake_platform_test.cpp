#include <gtest/gtest.h>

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
  EXPECT_DEATH(states.manage(std::make_shared<int>(8), "int"), "already managed");
}
