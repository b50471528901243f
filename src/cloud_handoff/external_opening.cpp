#include "cloud_handoff/external_opening.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace qora::cloud_handoff {
namespace {

// Schemes the desktop's own applications are trusted with; file, javascript, data, blob and the
// like would hand page-chosen content to a local program.
constexpr std::array<std::string_view, 4> kExternalSchemes{"tel", "http", "https", "mailto"};

// C0 controls, DEL and the C1 controls (U+0080 to U+009F, written C2 80 to C2 9F in UTF-8): a
// program receiving the text as its argument might read any of them as a separator.
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) return true;
    if (byte == 0xc2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return true;
    }
  }
  return false;
}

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
