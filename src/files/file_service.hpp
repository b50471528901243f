#pragma once
// The file service of the local pages: every request under "/__fichier__/" reads, writes, opens
// or saves a document named by its registry token, reports unsaved changes, or answers a close
// request. A page never names a path: it reaches only the files the user opened from the desktop
// or chose in a dialog.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace qora::files {

// The largest request body accepted and the largest document read (300 MiB), inclusive.
inline constexpr std::uint64_t kMaxDocumentBytes = 314572800;

inline constexpr std::string_view kFileServicePrefix = "/__fichier__/";

// Whether a request may use the service: its web view shows a page of the local origin, and an
// "Origin" header, when present, names the local mode. Remote pages reach our scheme too (a
// same-origin fetch or a no-cors POST carries no Origin at all), so the header alone decides
// nothing.
bool caller_is_allowed(const platform::SchemeRequest& request);

// Serves one request on the calling thread (dialogs included) and gives its answer. The caller,
// the action and, for "ecrire", the token are settled before the body is read: a refused request
// leaves its body unread. The writes stream their body into the document's temporary file and
// stop reading at the limit. A read answers from the document opened once, streamed. At most one
// chooser is up at a time: a request for one while another waits for the user is answered as a
// cancelled dialog.
platform::SchemeResponse serve_file_request(platform::App& app,
                                            const platform::SchemeRequest& request);

// Serves one request and answers it exactly once through `responder`. It blocks on dialogs:
// run it on a worker thread, never on the main thread.
void handle_file_request(platform::App& app, platform::SchemeRequest request,
                         platform::SchemeResponderPtr responder);

// Hands the request to the application's request threads, which serve and answer it. Called
// where requests arrive, in their order: a save of a registered document is queued behind the
// saves of the same document that arrived before it, and gets a thread only once they are done
// (files/document_saves.hpp).
void start_file_request(platform::App& app, platform::SchemeRequest request,
                        platform::SchemeResponderPtr responder);

}  // namespace qora::files
