#pragma once
// Scripts that every web view runs at document start, before the page's own scripts.
#include <string>
#include <vector>

namespace qora::gtk {

// Name of the script-message handler the bridge posts to.
inline constexpr const char* kBridgeHandlerName = "qora";

// Defines window.__QORA__ = frozen {invoke(cmd, args)}: a promise resolved with the parsed
// answer, or rejected with the plain error text.
std::string command_bridge_script();

// WebKitGTK crashes the whole application when a request to a custom scheme carries a body
// backed by a Blob or a file (fetch with a Blob, FormData with a file, XMLHttpRequest with such
// a FormData, a form posting files). This script turns fetch and XMLHttpRequest bodies into
// ArrayBuffers, for requests to the given schemes only, before they leave the page, and refuses
// form submissions that would post files to them.
std::string request_body_script(const std::vector<std::string>& schemes);

}  // namespace qora::gtk
