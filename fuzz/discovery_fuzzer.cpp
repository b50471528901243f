// Reads arbitrary bytes as the body of a server's discovery answer and gives the probe's verdict
// on it, with and without a successful status. Any server the user names can send anything.
#include <string>

#include "fuzz_check.hpp"
#include "probe/diagnostic.hpp"
#include "probe/diagnostic_json.hpp"
#include "probe/discovery_document.hpp"

using qora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<nlohmann::json> document =
      qora::probe::parse_discovery_body(qora::fuzz::as_text(data, size));
  for (const bool status_success : {true, false}) {
    const qora::probe::Diagnostic verdict = qora::probe::diagnostic_from_discovery(
        "https://dalvor.example/", status_success, document, 42);
    check(!verdict.message.empty(), "a verdict without a message");
    check(!verdict.backend_ok || verdict.web_ok, "a working backend without a web server");
    check(!verdict.web_ok || verdict.address_ok, "a web server without an address");
    check(status_success || !verdict.backend_ok, "a working backend from a failed status");
    (void)qora::probe::diagnostic_json(verdict);
  }
  return 0;
}
