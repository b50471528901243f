#include "downloads/page_dialogs.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "support/fake_platform.hpp"

namespace qora::downloads {
namespace {

class PagePrinting : public ::testing::Test {
 protected:
  // Whether the window's page gets the print dialog.
  bool print(const std::string& label) {
    platform::PrintEvent event = platform::PrintRequested{};
    on_print(app, dialogs, label, event);
    return !std::get<platform::PrintRequested>(event).refused();
  }
  void close_print_dialog(const std::string& label, bool cancelled) {
    platform::PrintEvent event = platform::PrintDialogClosed{cancelled};
    on_print(app, dialogs, label, event);
  }

  fake::FakeApp app;
  PageDialogs dialogs;
};

// A page that asks to print without end must not keep the user from leaving it.
TEST_F(PagePrinting, ACancelledPrintDialogHoldsTheWindowsDialogsBackForAWhile) {
  EXPECT_TRUE(print("main"));
  close_print_dialog("main", /*cancelled=*/false);
  EXPECT_TRUE(print("main"));
  close_print_dialog("main", /*cancelled=*/true);

  EXPECT_FALSE(print("main"));
  EXPECT_FALSE(dialogs.may_ask_where_to_save("main"));
  EXPECT_TRUE(print("popup-1"));
  EXPECT_TRUE(dialogs.may_ask_where_to_save("popup-1"));

  app.advance(kQuietAfterCancel - std::chrono::milliseconds(1));
  EXPECT_FALSE(print("main"));
  app.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(print("main"));
  EXPECT_TRUE(dialogs.may_ask_where_to_save("main"));
}

TEST_F(PagePrinting, ANewCancelStartsTheWhileAgain) {
  close_print_dialog("main", /*cancelled=*/true);
  app.advance(std::chrono::seconds(3));
  // A save dialog asked for before the window fell quiet is cancelled in turn.
  dialogs.cancelled(app, "main");
  app.advance(std::chrono::seconds(3));
  EXPECT_FALSE(print("main"));
  app.advance(kQuietAfterCancel - std::chrono::seconds(3));
  EXPECT_TRUE(print("main"));
}

}  // namespace
}  // namespace qora::downloads
