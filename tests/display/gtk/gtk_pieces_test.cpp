// The parts of the GTK backend that need no display: accelerators, bridge messages, launch
// arguments, paths, and the thread plumbing over a bare GLib main context.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <chrono>
#include <future>
#include <thread>
#include <memory>
#include <mutex>
#include <vector>

#include <glib.h>

#include "platform/gtk/acceleration_policy.hpp"
#include "platform/gtk/accelerator.hpp"
#include "platform/gtk/app_paths.hpp"
#include "platform/gtk/crash_reloads.hpp"
#include "platform/gtk/bridge_message.hpp"
#include "platform/gtk/launch_arguments.hpp"
#include "platform/gtk/main_loop_timers.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/task_threads.hpp"
#include "platform/gtk/web_contexts.hpp"
#include "platform/gtk/worker_pool.hpp"

namespace qora::gtk {
namespace {

using namespace std::chrono_literals;

TEST(AccelerationPolicy, SoftwareRenderingGetsThePlainPathAndTheUserDecidesLast) {
  constexpr auto kNever = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  constexpr auto kAlways = WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  const struct {
    RendererFacts facts;
    std::optional<WebKitHardwareAccelerationPolicy> policy;
  } cases[] = {
      {{"", false, true}, std::nullopt},  // a GPU: WebKit's own default
      {{"", false, false}, kNever},       // no render node: software OpenGL only
      {{"", true, true}, kNever},         // software rendering asked for
      {{"always", true, false}, kAlways},
      {{"never", false, true}, kNever},
      {{"sometimes", false, true}, std::nullopt},  // an unknown value leaves the choice as is
      {{"sometimes", false, false}, kNever},
      // A screen reader keeps WebKit's default: the plain path can crash under it.
      {{"", false, false, true}, std::nullopt},
      {{"", true, true, true}, std::nullopt},
      {{"never", false, false, true}, kNever},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_acceleration(c.facts), c.policy)
        << c.facts.override_value << " " << c.facts.software_forced << " "
        << c.facts.usable_render_node << " " << c.facts.screen_reader;
  }
}

TEST(CrashReloads, AFewReloadsInAShortWhileThenNoneUntilTheyAgeOut) {
  CrashReloads reloads;
  const auto start = CrashReloads::Clock::time_point{} + 1h;
  for (int i = 0; i < CrashReloads::kMaxReloads; ++i) {
    EXPECT_TRUE(reloads.allow(start + i * 1s)) << "crash " << i;
  }
  // A page that keeps crashing is left as it is...
  EXPECT_FALSE(reloads.allow(start + 10s));
  EXPECT_FALSE(reloads.allow(start + CrashReloads::kWindow - 1s));
  // ...until the first reload is old enough; a refused crash does not count.
  EXPECT_TRUE(reloads.allow(start + CrashReloads::kWindow));
  EXPECT_FALSE(reloads.allow(start + CrashReloads::kWindow + 500ms));
  EXPECT_TRUE(reloads.allow(start + CrashReloads::kWindow + 1s));
}

TEST(Accelerator, WrittenFormBecomesGtkForm) {
  const struct {
    const char* written;
    std::optional<std::string> gtk;
  } cases[] = {
      {"CmdOrCtrl+Shift+H", "<Primary><Shift>h"},
      {"CmdOrCtrl+Q", "<Primary>q"},
      {"CmdOrCtrl+,", "<Primary>comma"},
      {"CmdOrCtrl+=", "<Primary>equal"},
      {"CmdOrCtrl+-", "<Primary>minus"},
      {"CmdOrCtrl+0", "<Primary>0"},
      {"CmdOrCtrl++", "<Primary>plus"},
      {"CommandOrControl+Alt+F5", "<Primary><Alt>F5"},
      {"ctrl+shift+pageup", "<Primary><Shift>Page_Up"},
      {"Cmd+Ctrl+K", "<Primary>k"},  // both name the same key on this desktop
      {"F12", "F12"},
      {"Hyper+Q", std::nullopt},
      {"CmdOrCtrl+", std::nullopt},
      {"CmdOrCtrl++Q", std::nullopt},
      {"CmdOrCtrl+F25", std::nullopt},
      {"CmdOrCtrl+Nothing", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [written, gtk] : cases) EXPECT_EQ(gtk_accelerator(written), gtk) << written;
}

TEST(BridgeMessage, AcceptsOnlyACommandNameWithObjectArgumentsAndTheWindowsKey) {
  const std::string key(64, 'a');
  const struct {
    const char* message;
    std::optional<std::string> command;
    const char* args;
  } cases[] = {
      {R"({"cmd":"save_server","args":{"url":"https://a.example/"},"key":"KEY"})", "save_server", R"({"url":"https://a.example/"})"},
      {R"({"key":"KEY","cmd":"list"})", "list", "{}"},
      {R"({"cmd":"","key":"KEY"})", "", "{}"},
      {R"({"cmd":"x","args":[1],"key":"KEY"})", std::nullopt, ""},
      {R"({"cmd":"x","args":null,"key":"KEY"})", std::nullopt, ""},
      {R"({"cmd":"x","args":"texte","key":"KEY"})", std::nullopt, ""},
      {R"({"cmd":7,"key":"KEY"})", std::nullopt, ""},
      {R"({"args":{},"key":"KEY"})", std::nullopt, ""},
  };
  const auto with_key = [&](std::string text) {
    for (auto at = text.find("KEY"); at != std::string::npos; at = text.find("KEY")) text.replace(at, 3, key);
    return text;
  };
  for (const auto& [message, command, args] : cases) {
    const auto parsed = parse_bridge_message(with_key(message), key);
    ASSERT_EQ(parsed.ok(), command.has_value()) << message;
    if (!parsed) {
      EXPECT_EQ(parsed.error_text(), kInvalidCommandText) << message;
      continue;
    }
    EXPECT_EQ(parsed->command, *command) << message;
    EXPECT_EQ(parsed->args, nlohmann::json::parse(args)) << message;
  }
}

// What a frame can post to the handler it sees: nothing without the key gets past the bridge,
// whatever its shape, and the answer is the one any caller other than the launcher page gets.
TEST(BridgeMessage, RefusesEveryMessageWithoutTheWindowsKey) {
  const std::string key = make_bridge_key();
  const std::string other = make_bridge_key();
  const std::string messages[] = {
      R"({"cmd":"desktop_state"})",
      R"({"cmd":"desktop_state","key":""})",
      R"({"cmd":"desktop_state","key":")" + other + R"("})",
      R"({"cmd":"desktop_state","key":")" + key.substr(0, 63) + R"("})",
      R"({"cmd":"desktop_state","key":")" + key + R"(0"})",
      R"({"cmd":"desktop_state","key":")" + key.substr(0, 63) + "A" + R"("})",
      R"({"cmd":"desktop_state","key":7})",
      R"({"cmd":"desktop_state","key":[")" + key + R"("]})",
      R"({"cmd":"desktop_state","args":{"key":")" + key + R"("}})",
      R"({"args":{}})",
      R"(["cmd","x"])",
      R"("texte")",
      "",
      "{pas du json",
  };
  for (const auto& message : messages) {
    const auto parsed = parse_bridge_message(message, key);
    ASSERT_FALSE(parsed.ok()) << message;
    EXPECT_EQ(parsed.error_text(), kOtherCallerText) << message;
  }
  // A window without a key answers nobody, not even a message with an empty one.
  EXPECT_FALSE(parse_bridge_message(R"({"cmd":"desktop_state","key":""})", "").ok());
  EXPECT_TRUE(parse_bridge_message(R"({"cmd":"desktop_state","key":")" + key + R"("})", key).ok());
}

TEST(BridgeMessage, EveryWindowGetsAKeyOfItsOwn) {
  std::set<std::string> keys;
  for (int i = 0; i < 64; ++i) {
    const std::string key = make_bridge_key();
    EXPECT_EQ(key.size(), 64u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 64u);
}

TEST(BridgeMessage, EnvelopesKeepTheAnswerAsWrittenAndEscapeTheErrorText) {
  EXPECT_EQ(*resolved_envelope(R"({"z":1,"a":2})"), R"({"ok":{"z":1,"a":2}})");
  EXPECT_EQ(*resolved_envelope("null"), R"({"ok":null})");
  EXPECT_EQ(resolved_envelope("{pas").error_text(), kUnansweredCommandText);
  EXPECT_EQ(resolved_envelope("1 2").error_text(), kUnansweredCommandText);
  EXPECT_EQ(rejected_envelope("Adresse « x » \"refusée\""),
            R"({"err":"Adresse « x » \"refusée\""})");
}

TEST(LaunchArguments, DeepLinksAreOurSchemesFollowedByAColon) {
  const std::vector<std::string> args{"/usr/bin/qora-vantrel",
                                      "qora-vantrel://open?path=/a",
                                      "qora-vantrel:autre",
                                      "QORA-VANTREL://open",
                                      "qora-vantrelx://open",
                                      "qora-vantrel",
                                      "file:///home/u/a.xlsx",
                                      "--nouveau",
                                      "file:/relatif"};
  EXPECT_EQ(deep_link_arguments(args, {"qora-vantrel"}),
            (std::vector<std::string>{"qora-vantrel://open?path=/a", "qora-vantrel:autre"}));
  EXPECT_EQ(deep_link_arguments(args, {}), std::vector<std::string>{});
  EXPECT_EQ(file_url_arguments(args), std::vector<std::string>{"file:///home/u/a.xlsx"});
}

TEST(LaunchArguments, ProcessArgumentsStartWithTheProgram) {
  const auto args = process_arguments();
  ASSERT_FALSE(args.empty());
  EXPECT_TRUE(args.front().ends_with("gtk_pieces_test")) << args.front();
}

TEST(AppPaths, ResourcesSitBesideTheProgramFolder) {
  EXPECT_EQ(resource_dir_for("/usr/bin/qora-vantrel"), "/usr/share/qora-vantrel");
  EXPECT_EQ(resource_dir_for("/opt/q/build/bin/qora-vantrel"), "/opt/q/build/share/qora-vantrel");
  EXPECT_FALSE(current_executable().empty());
}

// ---------------------------------------------------------------------------------------------
// Threads over a bare main context: this test's thread plays the main thread.

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_ = std::make_shared<MainThread>();
    main_->bind();
  }
  // Turns the default context until `done` holds (or a generous deadline passes).
  void turn_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::yield();
    }
  }
  std::shared_ptr<MainThread> main_;
};

TEST_F(MainLoopTest, CallOnTheMainThreadRunsAtOnce) {
  EXPECT_EQ(main_->call<int>([] { return 4; }, -1), 4);
}

TEST_F(MainLoopTest, CallFromAnotherThreadRunsOnTheMainThread) {
  const auto main_id = std::this_thread::get_id();
  auto answer = std::async(std::launch::async, [&] {
    return main_->call<bool>([&] { return std::this_thread::get_id() == main_id; }, false);
  });
  turn_until([&] { return answer.wait_for(0s) == std::future_status::ready; });
  EXPECT_TRUE(answer.get());
}

TEST_F(MainLoopTest, PostFromTheMainThreadRunsAfterTheCurrentWork) {
  std::vector<int> order;
  main_->post([&] { order.push_back(2); });
  order.push_back(1);
  turn_until([&] { return order.size() == 2; });
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(MainLoopTest, AwaitWaitsForTheAnswerGivenLater) {
  std::function<void(int)> answer_later;
  auto answer = std::async(std::launch::async, [&] {
    return main_->await<int>([&](std::function<void(int)> done) { answer_later = done; }, -1);
  });
  turn_until([&] { return answer_later != nullptr; });
  EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);
  answer_later(9);
  EXPECT_EQ(answer.get(), 9);
}

TEST_F(MainLoopTest, ClosingWakesWaitingCallersAndDropsQueuedWork) {
  std::atomic<bool> ran{false};
  std::atomic<bool> waiting{false};
  auto answer = std::async(std::launch::async, [&] {
    waiting = true;
    return main_->call<int>([&] { ran = true; return 1; }, -1);
  });
  while (!waiting) std::this_thread::yield();
  // The loop never turns for that call: only closing can end the wait.
  main_->close();
  EXPECT_EQ(answer.get(), -1);
  turn_until([] { return g_main_context_pending(nullptr) == FALSE; });
  EXPECT_FALSE(ran);
  EXPECT_FALSE(main_->post([] {}));
  EXPECT_EQ(main_->call<int>([] { return 5; }, -1), 5) << "the main thread itself still runs its work";
}

TEST_F(MainLoopTest, CancelledTimersNeverFire) {
  MainLoopTimers timers;
  std::vector<std::string> fired;
  timers.start(1ms, [&] { fired.push_back("early"); });
  const auto cancelled = timers.start(1ms, [&] { fired.push_back("cancelled"); });
  const auto cancelled_elsewhere = timers.start(1ms, [&] { fired.push_back("cancelled elsewhere"); });
  timers.start(20ms, [&] { fired.push_back("late"); });
  timers.cancel(cancelled);
  std::thread([&] { timers.cancel(cancelled_elsewhere); }).join();
  turn_until([&] { return fired.size() == 2; });
  EXPECT_EQ(fired, (std::vector<std::string>{"early", "late"}));
}

// The platform windows keep their website data in the application's folders; the launcher keeps
// nothing and never shares a context (and so never a web process) with them.
TEST(WebContexts, PlatformWindowsKeepTheirDataTheLauncherNothing) {
  // The web engine reads the toolkit's settings when a context is made.
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  std::string pattern = (std::filesystem::temp_directory_path() / "qora-contexts-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path root(pattern);
  {
    WebContexts contexts;
    contexts.create(root / "data" / "org.qora.essai", root / "cache" / "org.qora.essai");
    WebKitWebsiteDataManager* kept =
        webkit_web_context_get_website_data_manager(contexts.platform());
    EXPECT_FALSE(webkit_website_data_manager_is_ephemeral(kept));
    EXPECT_EQ(std::string(webkit_website_data_manager_get_base_data_directory(kept)),
              (root / "data" / "org.qora.essai").string());
    EXPECT_EQ(std::string(webkit_website_data_manager_get_base_cache_directory(kept)),
              (root / "cache" / "org.qora.essai").string());
    EXPECT_EQ(std::filesystem::status(root / "data" / "org.qora.essai").permissions(),
              std::filesystem::perms::owner_all);
    EXPECT_TRUE(webkit_web_context_is_ephemeral(contexts.launcher()));
    EXPECT_NE(contexts.launcher(), contexts.platform());
    EXPECT_EQ(contexts.for_window("settings"), contexts.launcher());
    for (const char* label : {"main", "local", "popup-1"}) {
      EXPECT_EQ(contexts.for_window(label), contexts.platform()) << label;
    }
  }
  std::filesystem::remove_all(root);
}

TEST(WorkerPool, RunsTasksAndDropsThoseNotStartedWhenStopped) {
  WorkerPool pool(1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> started{false};
  std::atomic<int> ran{0};
  pool.submit([&] {
    started = true;
    released.wait();
    ++ran;
  });
  pool.submit([&] { ++ran; });
  while (!started) std::this_thread::yield();
  std::thread stopper([&] { pool.stop(); });
  // Refused submissions tell that stop() has begun and dropped the queue; until then, more
  // tasks wait behind the busy worker.
  while (pool.submit([&] { ++ran; })) std::this_thread::yield();
  // stop() waits for the running task; let it finish.
  release.set_value();
  stopper.join();
  EXPECT_EQ(ran, 1);
}

TEST(WorkerPool, TasksRunOnSeveralThreads) {
  WorkerPool pool(2);
  std::promise<void> both;
  std::atomic<int> arrived{0};
  std::shared_future<void> all_in = both.get_future().share();
  std::atomic<int> done{0};
  for (int i = 0; i < 2; ++i) {
    pool.submit([&] {
      if (++arrived == 2) both.set_value();
      // Each task waits for the other: one thread alone would never get past this.
      all_in.wait();
      ++done;
    });
  }
  while (done < 2) std::this_thread::yield();
  pool.stop();
  EXPECT_EQ(done, 2);
}

TEST(TaskThreads, EveryTaskStartsAtOnceAndStoppingWaitsForTheRunningOnes) {
  constexpr int kTasks = 8;  // more than the async runtime's workers
  TaskThreads threads(kTasks);
  std::promise<void> all_started;
  std::shared_future<void> everyone = all_started.get_future().share();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> arrived{0};
  std::atomic<int> done{0};
  for (int i = 0; i < kTasks; ++i) {
    ASSERT_TRUE(threads.start([&] {
      if (++arrived == kTasks) all_started.set_value();
      released.wait();
      ++done;
    }));
  }
  // Every task is running while all of them still wait.
  everyone.wait();
  std::thread stopper([&] { threads.stop(); });
  // Refused starts tell that stop() has begun; it waits for the running tasks.
  while (threads.start([] {})) std::this_thread::yield();
  EXPECT_EQ(done, 0);
  release.set_value();
  stopper.join();
  EXPECT_EQ(done, kTasks);
}

TEST(TaskThreads, TasksBeyondTheMostThreadsWaitAndAreTakenInTheOrderGiven) {
  TaskThreads threads(2);
  std::promise<void> release_first;
  std::promise<void> release_second;
  std::mutex mutex;
  std::vector<int> started;
  const auto record = [&](int task) {
    std::lock_guard lock(mutex);
    started.push_back(task);
  };
  const auto seen = [&] {
    std::lock_guard lock(mutex);
    return started;
  };
  ASSERT_TRUE(threads.start([&, f = release_first.get_future().share()] { record(1); f.wait(); }));
  ASSERT_TRUE(threads.start([&, f = release_second.get_future().share()] { record(2); f.wait(); }));
  for (int task : {3, 4, 5}) ASSERT_TRUE(threads.start([&, task] { record(task); }));
  while (seen().size() < 2) std::this_thread::yield();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(seen().size(), 2u) << "no third thread while two tasks wait";
  // The one thread set free takes the waiting tasks one after the other.
  release_first.set_value();
  while (seen().size() < 5) std::this_thread::yield();
  const std::vector<int> order = seen();
  EXPECT_EQ(std::vector<int>(order.begin() + 2, order.end()), (std::vector<int>{3, 4, 5}));
  release_second.set_value();
  threads.stop();
}

TEST(TaskThreads, StoppingDropsTheWaitingTasksBeforeWaitingForTheRunningOnes) {
  TaskThreads threads(1);
  // The running task waits for what a waiting task holds, as a save waits for the turn that an
  // earlier one holds: stopping lets it go by dropping the waiting task first.
  std::promise<void> held_gone;
  auto held = std::shared_ptr<void>(nullptr, [&](void*) { held_gone.set_value(); });
  std::atomic<bool> running{false};
  std::atomic<bool> freed_by_the_drop{false};
  ASSERT_TRUE(threads.start([&, gone = held_gone.get_future().share()] {
    running = true;
    freed_by_the_drop = gone.wait_for(5s) == std::future_status::ready;
  }));
  ASSERT_TRUE(threads.start([held] {}));
  held.reset();
  while (!running) std::this_thread::yield();
  threads.stop();
  EXPECT_TRUE(freed_by_the_drop);
  EXPECT_FALSE(threads.start([] {})) << "stopped";
}

}  // namespace
}  // namespace qora::gtk
