// Reads arbitrary bytes as what decides a file-service request before any file is touched: the
// request's URI (its target and query), the "Origin" header and the page of the asking web view.
// Any page loaded in a web view can send such requests. Only the parsing and the caller decision
// are fuzzed here, not the reads and writes of documents.
#include <string>
#include <string_view>
#include <vector>

#include "files/file_service.hpp"
#include "files/request_target.hpp"
#include "fuzz_check.hpp"

using qora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Fields: URI, web view URL, then header names and values in turn.
  const std::vector<std::string_view> parts = qora::fuzz::fields(qora::fuzz::as_text(data, size));

  const qora::files::RequestTarget target = qora::files::split_request_uri(parts[0]);
  // WebKit hands over absolute URLs of the local scheme; other texts are read as a browser
  // reads them, and an opaque path ("mailto:x") answers no route.
  check(target.path.starts_with('/') || !parts[0].starts_with("qora-local://"),
        "a target path of the local scheme that lost its leading slash");
  check(!target.path.empty(), "an empty target path");
  check(target.path.find_first_of("?#") == std::string::npos, "a query or fragment in the path");
  check(!target.query || target.query->find('#') == std::string::npos, "a fragment in the query");
  for (const char* key : {"fichier", "nom", "modifie", ""}) {
    (void)qora::files::query_param(target.query, key);
  }

  qora::platform::SchemeRequest request;
  request.method = "POST";
  request.uri = std::string(parts[0]);
  if (parts.size() > 1) request.webview_url = std::string(parts[1]);
  for (std::size_t i = 2; i + 1 < parts.size(); i += 2) {
    request.headers.emplace_back(std::string(parts[i]), std::string(parts[i + 1]));
  }
  if (qora::files::caller_is_allowed(request)) {
    check(request.webview_url.starts_with("qora-local://localhost"),
          "a caller allowed from outside the local mode");
    if (const auto origin = request.header("Origin")) {
      for (const char c : *origin) {
        check(c == '\t' || (c >= 0x20 && c < 0x7F), "an allowed Origin with a control");
      }
    }
  }
  return 0;
}
