#include "downloads/page_alert.hpp"

#include <gtest/gtest.h>

#include "support/fake_platform.hpp"

namespace qora::downloads {
namespace {

TEST(PageAlertScript, CallsTheKindOnlyWhenThePageHasIt) {
  EXPECT_EQ(page_alert_script("info", "Zoom 110 %"),
            "window.QORAAlerts&&typeof QORAAlerts.info==='function'&&QORAAlerts.info(\"Zoom 110 %\");");
}

TEST(PageAlertScript, MessageIsAJsonStringLiteral) {
  // Quotation marks, backslashes and control characters are escaped; the rest goes unchanged.
  EXPECT_EQ(page_alert_script("error", "« a\"b\\c\nd\te\x01 » </script> \u2028"),
            "window.QORAAlerts&&typeof QORAAlerts.error==='function'&&QORAAlerts.error("
            "\"« a\\\"b\\\\c\\nd\\te\\u0001 » </script> \u2028\");");
}

TEST(PageAlert, RunsInTheWindowAndIgnoresAWindowThatIsGone) {
  fake::FakeApp app;
  ASSERT_TRUE(app.build_window(platform::WindowOptions{.label = "main", .url = "https://e.test/"}));
  app.take_log();
  page_alert(app, "main", "success", "ok");
  page_alert(app, "absente", "success", "ok");
  app.fake_window("main")->fail("eval", "?");
  page_alert(app, "main", "success", "encore");
  EXPECT_EQ(app.take_log(), (std::vector<std::string>{
                                "eval main " + page_alert_script("success", "ok"),
                                "eval main " + page_alert_script("success", "encore")}));
}

}  // namespace
}  // namespace qora::downloads
