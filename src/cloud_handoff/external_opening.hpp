#pragma once
// A URL that no shell window loads goes to the desktop's default application: the browser, the
// mail program or the telephone application.
#include <string_view>

#include "platform/platform.hpp"
#include "util/url.hpp"

namespace qora::cloud_handoff {

// The microphone pane of the macOS privacy settings: always handed to the opener (a desktop
// without a handler for it refuses it quietly). The same pane of another system is never opened.
inline constexpr std::string_view kMacMicrophonePane =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";
inline constexpr std::string_view kWindowsMicrophonePane = "ms-settings:privacy-microphone";

// Gives the URL to the desktop's opener when its scheme is tel, http, https or mailto and its
// text holds no control character. Reports nothing: a refused URL or a failing opener leaves no
// trace, and the page that asked sees nothing happen.
void open_externally(platform::App& app, const url::Url& url);

}  // namespace qora::cloud_handoff
