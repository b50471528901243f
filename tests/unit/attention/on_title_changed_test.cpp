#include "attention/on_title_changed.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "attention/attention.hpp"
#include "support/fake_platform.hpp"

namespace qora::attention {
namespace {

using Notification = fake::FakeNotifier::Notification;
using Badges = std::vector<std::optional<std::int64_t>>;

const std::string kPhone = "\xF0\x9F\x93\x9E";
const std::string kDot = " \xC2\xB7 ";
const std::string kCallTitleText = "QORA \u2014 Appel entrant";

class TitleAttention : public testing::Test {
 protected:
  void SetUp() override {
    app.states().manage(attention, "Attention");
    main = open("main");
    app.take_log();
  }

  std::shared_ptr<fake::FakeWindow> open(const std::string& label) {
    EXPECT_TRUE(app.build_window(platform::WindowOptions{.label = label, .url = "https://e.test/"}));
    return app.fake_window(label);
  }

  void title(const std::string& label, const std::string& text) {
    on_title_changed(app, label, text);
  }

  std::vector<Notification>& notifications() { return app.notifier_fake.notifications; }

  fake::FakeApp app;
  std::shared_ptr<Attention> attention = std::make_shared<Attention>();
  std::shared_ptr<fake::FakeWindow> main;
};

TEST_F(TitleAttention, FocusedWindowStoresAndBadgesButNeitherCallsNorNotifies) {
  main->focused = true;
  title("main", kPhone + "Marie" + kDot + "(4) Accueil");
  EXPECT_EQ(attention->unread.load(), 4);
  EXPECT_TRUE(attention->in_call.load());
  EXPECT_EQ(app.notifier_fake.badges, (Badges{4}));
  EXPECT_TRUE(notifications().empty());
  EXPECT_EQ(app.take_log(), (std::vector<std::string>{
                                "title main " + kPhone + "Marie" + kDot + "(4) Accueil \u2014 QORA Vantrel"}));

  // The user leaves the window while the same call still rings: nothing new begins.
  main->focused = false;
  title("main", kPhone + "Marie" + kDot + "(4) Accueil");
  EXPECT_TRUE(notifications().empty());
  EXPECT_EQ(app.take_log().size(), 1u);  // the title only
}

TEST_F(TitleAttention, CallBeginningInBackgroundCallsCriticallyAndNotifiesTheCaller) {
  title("main", kPhone + " Marie Curie" + kDot + "Réunion");
  EXPECT_EQ(app.take_log(), (std::vector<std::string>{
                                "attention critical main",
                                "title main " + kPhone + " Marie Curie" + kDot + "Réunion \u2014 QORA Vantrel"}));
  EXPECT_EQ(notifications(),
            (std::vector<Notification>{{"call", kCallTitleText, "Marie Curie\nOuvrez QORA pour rejoindre ou refuser."}}));
  EXPECT_EQ(app.notifier_fake.badges, (Badges{std::nullopt}));
}

TEST_F(TitleAttention, CallWithoutDetailNamesTheMeeting) {
  title("main", kPhone);
  EXPECT_EQ(notifications(),
            (std::vector<Notification>{{"call", kCallTitleText,
                                        "Un appel ou une r\u00e9union Parlo Meet vous attend.\n"
                                        "Ouvrez QORA pour rejoindre ou refuser."}}));
}

TEST_F(TitleAttention, GrowingCountNotifiesTheIncreaseAndShrinkingOneNothing) {
  title("main", "(3) Accueil");
  title("main", "(5) Accueil");
  title("main", "(3) Accueil");
  EXPECT_EQ(notifications(),
            (std::vector<Notification>{
                {"unread", "QORA", "3 nouvel(s) \u00e9l\u00e9ment(s) : messages Parlo Meet ou notifications (3 non lu(s) au total)."},
                {"unread", "QORA", "2 nouvel(s) \u00e9l\u00e9ment(s) : messages Parlo Meet ou notifications (5 non lu(s) au total)."}}));
  EXPECT_EQ(app.notifier_fake.badges, (Badges{3, 5, 3}));
  const auto log = app.take_log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "attention informational main"), 2);
}

TEST_F(TitleAttention, CallAndGrowingCountInOneTitleGiveOnlyTheCall) {
  title("main", kPhone + "Paul" + kDot + "(9)");
  ASSERT_EQ(notifications().size(), 1u);
  EXPECT_EQ(notifications()[0].title, kCallTitleText);
  EXPECT_EQ(app.take_log().front(), "attention critical main");
}

TEST_F(TitleAttention, CountsAreSharedByAllWindowsAndATitleWithoutCountResetsThem) {
  auto popup = open("popup-1");
  title("main", "(5) Accueil");
  title("popup-1", "Classeur");
  EXPECT_EQ(attention->unread.load(), 0);
  title("main", "(5) Accueil");
  EXPECT_EQ(notifications().back().body,
            "5 nouvel(s) \u00e9l\u00e9ment(s) : messages Parlo Meet ou notifications (5 non lu(s) au total).");
  EXPECT_EQ(app.notifier_fake.badges, (Badges{5, std::nullopt, 5}));
}

TEST_F(TitleAttention, NegativeCountClearsTheBadge) {
  title("main", "(-1) Accueil");
  EXPECT_EQ(app.notifier_fake.badges, (Badges{std::nullopt}));
  EXPECT_TRUE(notifications().empty());
}

TEST_F(TitleAttention, IncreaseFromTheSmallestCountSaturatesInsteadOfOverflowing) {
  title("main", "(-9223372036854775808)");
  title("main", "(9223372036854775807)");
  ASSERT_EQ(notifications().size(), 1u);
  EXPECT_EQ(notifications()[0].body,
            "9223372036854775807 nouvel(s) \u00e9l\u00e9ment(s) : messages Parlo Meet ou notifications "
            "(9223372036854775807 non lu(s) au total).");
}

TEST_F(TitleAttention, FailuresAreDroppedAndTheRemainingStepsRun) {
  // A focus that cannot be read skips the call for attention only.
  main->fail("is_focused", "?");
  title("main", "(2) Accueil");
  EXPECT_TRUE(notifications().empty());
  EXPECT_EQ(app.take_log(), (std::vector<std::string>{"title main (2) Accueil \u2014 QORA Vantrel"}));

  // A failing attention request still notifies; a failing title changes nothing else.
  main->failures.clear();
  main->fail("attention", "?");
  main->fail("title", "?");
  title("main", "(3) Accueil");
  EXPECT_EQ(notifications().size(), 1u);
  EXPECT_EQ(attention->unread.load(), 3);
}

TEST_F(TitleAttention, TitleOfAWindowThatIsGoneStillCountsAndBadges) {
  title("ailleurs", "(2)");
  EXPECT_EQ(attention->unread.load(), 2);
  EXPECT_EQ(app.notifier_fake.badges, (Badges{2}));
  EXPECT_TRUE(notifications().empty());
}

struct WindowTitleCase {
  std::string page_title;
  std::string expected;
};

TEST(WindowTitle, JoinsThePageTitleAndTheProductName) {
  const WindowTitleCase cases[] = {
      {"", "QORA Vantrel"},
      {" \t\n", "QORA Vantrel"},
      {"  Accueil  ", "Accueil \u2014 QORA Vantrel"},
      {"Classeur \u2014 QORA Vantrel", "Classeur \u2014 QORA Vantrel"},
      {" QORA Vantrel ", "QORA Vantrel"},
      {"qora vantrel", "qora vantrel \u2014 QORA Vantrel"},  // case matters
  };
  for (const auto& c : cases) {
    EXPECT_EQ(window_title(c.page_title, "QORA Vantrel"), c.expected) << c.page_title;
  }
}

}  // namespace
}  // namespace qora::attention
