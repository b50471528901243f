// The alerts bridge's script: the page's own QORAAlerts method is called only when it is a
// function, with the message as an intact JSON string.
#include "menu/page_alert.hpp"

#include <gtest/gtest.h>

#include "support/fake_platform.hpp"

using namespace qora;

namespace {

TEST(PageAlert, CallsTheKindOnlyWhenThePageDefinesItAsAFunction) {
  EXPECT_EQ(menu::page_alert_script("info", "Zoom : 110 %"),
            "window.QORAAlerts&&typeof QORAAlerts.info==='function'&&"
            "QORAAlerts.info(\"Zoom : 110 %\");");
}

TEST(PageAlert, QuotesBackslashesAndLineBreaksCannotLeaveTheString) {
  EXPECT_EQ(menu::page_alert_script("error", "\u00ab a\"b\\c\nd\u2028 \u00bb </script>"),
            "window.QORAAlerts&&typeof QORAAlerts.error==='function'&&"
            "QORAAlerts.error(\"\u00ab a\\\"b\\\\c\\nd\u2028 \u00bb </script>\");");
}

TEST(PageAlert, RunsInTheWindowsPageAndIgnoresAFailure) {
  fake::FakeApp app;
  platform::WindowOptions options{.label = "main", .url = "https://dalvor.example/"};
  auto window = *app.build_window(options);
  app.fake_window("main")->fail("eval", "page partie");
  app.take_log();
  menu::page_alert(*window, "info", "x");
  EXPECT_EQ(app.take_log(), std::vector<std::string>{"eval main " +
                                                     menu::page_alert_script("info", "x")});
}

}  // namespace
