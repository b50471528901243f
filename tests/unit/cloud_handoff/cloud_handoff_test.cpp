// Cloud pages handed to the sibling application, with the browser as fallback.
#include "cloud_handoff/cloud_handoff.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_platform.hpp"

using namespace qora;
using namespace qora::cloud_handoff;
using Opened = std::vector<std::string>;

namespace {

// Each case shows a rule of the target: a path under "/collaboration/cloud" keeps only "/cloud/"
// and its query and drops anything deeper; a path already under "/cloud/" is kept. A lone "?"
// leaves no query, the fragment never survives, and non-ASCII bytes come out percent-encoded in
// upper-case hex.
TEST(HandoffTarget, ThePathWithItsNonEmptyQueryAndNoFragment) {
  struct Case {
    std::string url;
    std::string target;
  };
  const std::vector<Case> cases{
      {"https://dalvor.example/collaboration/cloud?x=1", "/cloud/?x=1"},
      {"https://dalvor.example/collaboration/cloud/?x=1", "/cloud/?x=1"},
      {"https://dalvor.example/collaboration/cloud/dossier/a", "/cloud/"},
      {"https://dalvor.example/cloud/docs/a?b=c#frag", "/cloud/docs/a?b=c"},
      {"https://dalvor.example/cloud/?", "/cloud/"},
      {"https://dalvor.example/cloud/\xc3\xa9t\xc3\xa9/", "/cloud/%C3%A9t%C3%A9/"},
  };
  // The parse result is dereferenced unchecked, so every case URL must parse.
  for (const auto& c : cases) EXPECT_EQ(handoff_target(*url::parse(c.url)), c.target) << c.url;
}

TEST(HandoffUrl, FormEncodesTheTarget) {
  // The target is form-encoded as one query value: "/" becomes %2F, "?" %3F and "=" %3D.
  EXPECT_EQ(handoff_url("/cloud/?x=1"), "qora-team://open?path=%2Fcloud%2F%3Fx%3D1");
  // A space becomes "+", "*", "-", "." and "_" stay as they are, and "~" is still encoded as %7E.
  EXPECT_EQ(handoff_url("/cloud/a b*-._~"), "qora-team://open?path=%2Fcloud%2Fa+b*-._%7E");
  // An already percent-encoded target is encoded again, so each "%" becomes %25.
  EXPECT_EQ(handoff_url("/cloud/%C3%A9"), "qora-team://open?path=%2Fcloud%2F%25C3%25A9");
}

TEST(CloudHandoff, RunsOnATaskAndStopsWhenTheSiblingApplicationTakesIt) {
  fake::FakeApp app;
  cloud_handoff_thread(app, *url::parse("https://dalvor.example/collaboration/cloud/?x=1#top"));
  // The hand-off is queued on the fake's task queue, so nothing is opened until drain runs it.
  EXPECT_TRUE(app.opener_fake.opened.empty());
  app.drain();
  EXPECT_EQ(app.opener_fake.opened, (Opened{"qora-team://open?path=%2Fcloud%2F%3Fx%3D1"}));
}

TEST(CloudHandoff, FallsBackToTheSamePageInTheBrowserWithoutTheFragment) {
  fake::FakeApp app;
  // A failing opener still records the URL it was asked to open, so the log shows both attempts in
  // order.
  app.opener_fake.failure = "aucune application pour qora-team";
  cloud_handoff_thread(app, *url::parse("https://dalvor.example:8443/collaboration/cloud?x=1#top"));
  app.drain();
  // The browser fallback keeps the scheme, host and port 8443 and takes the same "/cloud/?x=1"
  // target, without "#top".
  EXPECT_EQ(app.opener_fake.opened, (Opened{"qora-team://open?path=%2Fcloud%2F%3Fx%3D1",
                                            "https://dalvor.example:8443/cloud/?x=1"}));
}

TEST(CloudHandoff, AnEmptyQueryLeavesNoQuestionMark) {
  fake::FakeApp app;
  app.opener_fake.failure = "non";
  // The trailing "?" gives an empty query, which must add no "?" to the sibling path or to the
  // browser URL.
  cloud_handoff_thread(app, *url::parse("https://dalvor.example/cloud/?"));
  app.drain();
  EXPECT_EQ(app.opener_fake.opened,
            (Opened{"qora-team://open?path=%2Fcloud%2F", "https://dalvor.example/cloud/"}));
}

}  // namespace
