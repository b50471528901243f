#pragma once
// A launcher talking to the command handler on the recording fake: the application state lives
// in the fake's temporary folder, the probe answers from a script, and each call says which
// window it comes from.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "lib/commands.hpp"
#include "probe/diagnostic.hpp"
#include "shell/app_state.hpp"
#include "shell/settings.hpp"
#include "support/fake_platform.hpp"

namespace qora::test {

inline constexpr const char* kLauncherUrl = "qora-app://localhost/index.html";

inline probe::Diagnostic working_server(std::string url, std::uint64_t latency_ms = 42) {
  return probe::Diagnostic{
      std::move(url), true,
      true,           true,
      latency_ms,     "Connexion v\u00e9rifi\u00e9e en " + std::to_string(latency_ms) + " ms."};
}

inline probe::Diagnostic backend_down(std::string url) {
  return probe::Diagnostic{std::move(url), true, true,
                           false,          120,  std::string(probe::kBackendDown)};
}

// Answers every probe from `answer` (a working server by default) and remembers what it was
// asked, so tests see which address was probed with which time-out, or that none was.
class ScriptedProbe {
 public:
  struct Asked {
    std::string url;
    std::chrono::seconds timeout;
    bool operator==(const Asked&) const = default;
  };

  std::function<probe::Diagnostic(const url::Url&)> answer = [](const url::Url& server) {
    return working_server(server.href());
  };
  std::vector<Asked> asked;

  lib::ServerProbe as_probe() {
    return [this](const url::Url& server, std::chrono::seconds timeout) {
      asked.push_back({server.href(), timeout});
      return answer(server);
    };
  }
};

// One launcher with its application; tests that need several fresh ones make them directly.
class Launcher {
 public:
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;
  Launcher() {
    state->config_dir = app.config;
    app.states().manage(state, "AppState");
    context.probe = probe.as_probe();
    context.public_server = "";
  }

  // Sends one call and runs no queued work: inline commands have answered, tasks have not.
  std::shared_ptr<fake::RecordingReply> send(const std::string& command,
                                             nlohmann::json args = nlohmann::json::object(),
                                             const std::string& label = "settings",
                                             const std::string& url = kLauncherUrl) {
    auto reply = std::make_shared<fake::RecordingReply>();
    platform::CommandCall call{label, url, command, std::move(args)};
    EXPECT_TRUE(lib::dispatch_command(app, std::move(call), reply, context)) << command;
    return reply;
  }

  // Sends one call and lets every task run; the reply must have been answered exactly once.
  std::shared_ptr<fake::RecordingReply> call(const std::string& command,
                                             nlohmann::json args = nlohmann::json::object(),
                                             const std::string& label = "settings",
                                             const std::string& url = kLauncherUrl) {
    auto reply = send(command, std::move(args), label, url);
    app.drain();
    EXPECT_EQ(reply->answers, 1) << command;
    return reply;
  }

  // The resolved JSON text, or a failure naming the rejection.
  std::string resolved(const std::shared_ptr<fake::RecordingReply>& reply) {
    EXPECT_FALSE(reply->rejected.has_value()) << *reply->rejected;
    return reply->resolved.value_or("");
  }
  std::string rejected(const std::shared_ptr<fake::RecordingReply>& reply) {
    EXPECT_FALSE(reply->resolved.has_value()) << *reply->resolved;
    return reply->rejected.value_or("");
  }

  void store(shell::Settings settings) {
    std::lock_guard lock(state->settings_mutex);
    state->settings = std::move(settings);
  }
  shell::Settings live() { return shell::settings_snapshot(*state); }
  // What the next start would read back.
  shell::Settings on_disk() { return shell::load_settings(app.config); }
  bool file_written() { return std::filesystem::exists(app.config / shell::kSettingsFileName); }
  // Saves fail from now on: the configuration folder cannot be created under a regular file.
  void break_saves() {
    const auto blocker = app.config / "not-a-folder";
    std::ofstream(blocker) << "x";
    state->config_dir = blocker / "config";
  }

  fake::FakeApp app;
  std::shared_ptr<shell::AppState> state = std::make_shared<shell::AppState>();
  ScriptedProbe probe;
  lib::CommandContext context;
};

class CommandTest : public ::testing::Test, public Launcher {};

inline shell::ServerProfile profile(std::string url, std::string label = "",
                                    std::uint64_t last_ok = 0, std::uint64_t last_latency_ms = 0,
                                    std::uint64_t last_opened = 0) {
  return shell::ServerProfile{std::move(url), std::move(label), last_ok, last_latency_ms,
                              last_opened};
}

}  // namespace qora::test
