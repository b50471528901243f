#include "cloud_handoff/external_opening.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "util/text.hpp"

namespace qora::cloud_handoff {
namespace {

// Schemes the desktop's own applications are trusted with; file, javascript, data, blob and the
// like would hand page-chosen content to a local program.
constexpr std::array<std::string_view, 4> kExternalSchemes{"tel", "http", "https", "mailto"};

}  // namespace

void open_externally(platform::App& app, const url::Url& url) {
  const std::string text = url.href();
  if (text == kWindowsMicrophonePane) return;
  if (text != kMacMicrophonePane) {
    if (std::find(kExternalSchemes.begin(), kExternalSchemes.end(), url.scheme()) ==
        kExternalSchemes.end())
      return;
    if (has_control_character(text)) return;
  }
  // The opener starts the default application and does not wait for it; its refusal is nobody's
  // business but the desktop's.
  (void)app.opener().open_uri(text);
}

}  // namespace qora::cloud_handoff
