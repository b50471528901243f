// Which URLs reach the desktop's default applications.
#include "cloud_handoff/external_opening.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_platform.hpp"

using namespace qora;
using Opened = std::vector<std::string>;

namespace {

// Returns the opener log of a fresh fake app; a URL that fails to parse is reported as a failure
// and opens nothing.
Opened opened_for(const std::string& text) {
  fake::FakeApp app;
  auto url = url::parse(text);
  EXPECT_TRUE(url.has_value()) << text;
  if (url) cloud_handoff::open_externally(app, *url);
  return app.opener_fake.opened;
}

TEST(OpenExternally, OnlyTheFourSchemesAndTheMacMicrophonePane) {
  struct Case {
    std::string url;
    Opened opened;
  };
  // Scheme matching ignores case and the opened URL carries the lower-case scheme, as "MAILTO"
  // shows. Spaces reach the opener percent-encoded by the parser. The sibling application's own
  // scheme and a settings URL are refused, and the preferences scheme passes only for the
  // microphone query, so the camera one is refused.
  const std::vector<Case> cases{
      {"mailto:contact@dalvor.example", {"mailto:contact@dalvor.example"}},
      {"MAILTO:contact@dalvor.example", {"mailto:contact@dalvor.example"}},
      {"tel:+33100000000", {"tel:+33100000000"}},
      {"http://dalvor.example/", {"http://dalvor.example/"}},
      {"https://dalvor.example/a b", {"https://dalvor.example/a%20b"}},
      {"javascript:alert(1)", {}},
      {"file:///etc/passwd", {}},
      {"ftp://dalvor.example/", {}},
      {"about:blank", {}},
      {"data:text/plain,x", {}},
      {"blob:https://dalvor.example/6f1e2d3c-4b5a-4c6d-8e7f-0a1b2c3d4e5f", {}},
      {"qora-team://open?path=%2Fcloud%2F", {}},
      {"ms-settings:privacy-microphone", {}},
      {"x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone",
       {"x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"}},
      {"x-apple.systempreferences:com.apple.preference.security?Privacy_Camera", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(opened_for(c.url), c.opened) << c.url;
}

TEST(OpenExternally, NeverHandsOverAControlCharacter) {
  // The parser encodes controls in the parts it reads; a query set afterwards is taken as is.
  struct Case {
    std::string query;
    bool opened;
  };
  // C0 controls and DEL are refused, as are the UTF-8 encodings of two C1 controls; the no-break
  // space just above that range passes.
  const std::vector<Case> cases{
      {"a b", true}, {"a\x01" "b", false}, {"a\x1f" "b", false}, {"a\x7f" "b", false},
      {"a\xc2\x85" "b", false}, {"a\xc2\x9f" "b", false}, {"a\xc2\xa0" "b", true},
  };
  for (const auto& c : cases) {
    // A fresh app per case keeps the opened count at zero or one.
    fake::FakeApp app;
    auto url = url::parse("https://dalvor.example/");
    url->set_query(c.query);
    cloud_handoff::open_externally(app, *url);
    EXPECT_EQ(app.opener_fake.opened.size(), c.opened ? 1u : 0u);
  }
}

// The failure is swallowed: the one attempt is logged and no fallback URL follows it.
TEST(OpenExternally, AFailingOpenerIsIgnored) {
  fake::FakeApp app;
  app.opener_fake.failure = "aucune application";
  cloud_handoff::open_externally(app, *url::parse("https://dalvor.example/"));
  EXPECT_EQ(app.opener_fake.opened, (Opened{"https://dalvor.example/"}));
}

}  // namespace
