/*
 * Runs start_application against a fake builder that logs each call. The tests check the order of
 * registrations, the exit status and stderr text when the build fails, and the launcher window the
 * setup hook opens.
 */
#include <gtest/gtest.h>

#include "lib/startup.hpp"
#include "support/fake_platform.hpp"

using namespace qora;
using namespace qora::fake;

TEST(Startup, RegistrationsAreMadeInTheirFixedOrderBeforeTheApplicationIsBuilt) {
  FakeBuilder builder;
  EXPECT_EQ(lib::start_application(builder), 0);
  // Plugins, the local scheme, the managed states, the menu, commands and setup are all registered
  // before build, and run comes last.
  EXPECT_EQ(builder.log, (std::vector<std::string>{
                             "plugin single-instance", "plugin deep-link", "plugin notification",
                             "plugin updater", "scheme qora-local", "manage Attention",
                             "manage Pending", "menu", "menu-event", "commands", "setup", "build",
                             "run"}));
  ASSERT_TRUE(builder.context.has_value());
  EXPECT_EQ(builder.context->launcher_scheme, "qora-app");
}

TEST(Startup, AFailedBuildEndsWithStatus101AndTheFrenchText) {
  FakeBuilder builder;
  builder.build_failure = "no display";
  testing::internal::CaptureStderr();
  // A build failure returns 101 and prints the fixed text followed by the cause; the log ending at
  // "build" shows run never happened.
  EXPECT_EQ(lib::start_application(builder), 101);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Erreur pendant l\u2019ex\u00e9cution de l\u2019application QORA d\u00e9di\u00e9e"),
            std::string::npos);
  EXPECT_NE(err.find("no display"), std::string::npos);
  EXPECT_EQ(builder.log.back(), "build");
  EXPECT_EQ(std::string(lib::kRunFailure).size(), 62u);
}

TEST(Startup, SetupOpensTheLauncherWindow) {
  FakeBuilder builder;
  lib::start_application(builder);
  FakeApp app;
  ASSERT_TRUE(builder.setup_hook(app).ok());
  // The setup hook opens a window labelled "settings" at the launcher scheme's index page, 980 by
  // 680.
  auto launcher = app.fake_window("settings");
  ASSERT_NE(launcher, nullptr);
  EXPECT_EQ(launcher->options.url, "qora-app://localhost/index.html");
  EXPECT_EQ(launcher->options.title, "QORA Vantrel");
  EXPECT_EQ(launcher->options.inner_size, (platform::Size{980, 680}));
}
