#pragma once
// Scripts that every web view runs at document start, before the page's own scripts.
#include <string>
#include <vector>

namespace qora::gtk {

// Name of the script-message handler the bridge posts to.
inline constexpr const char* kBridgeHandlerName = "qora";

// Defines window.__QORA__ = frozen {invoke(cmd, args)}: a promise resolved with the parsed
// answer, or rejected with the plain error text. Every message carries the window's bridge key,
// kept where no page script can read it, so that the native side can tell the top page's calls
// from those a frame posts to the same handler.
std::string command_bridge_script(const std::string& key);

// WebKitGTK crashes the whole application when a request to a custom scheme carries a body
// backed by a Blob or a file (fetch with a Blob, FormData with a file, XMLHttpRequest with such
// a FormData, a form posting files). This script turns fetch and XMLHttpRequest bodies into
// ArrayBuffers, for requests to the given schemes only, before they leave the page, and refuses
// form submissions that would post files to them.
std::string request_body_script(const std::vector<std::string>& schemes);

}  // namespace qora::gtk
