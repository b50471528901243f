#pragma once
// The connection probe: one discovery request to a server, turned into a Diagnostic. The probe
// never fails; every failure is a Diagnostic with a French sentence for the user. It blocks the
// calling thread for at most the time-out after the request is issued, so callers run it in a
// task of their own.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "probe/diagnostic.hpp"
#include "probe/trust_store.hpp"
#include "util/url.hpp"

namespace qora::probe {

inline constexpr std::string_view kProbeUserAgent = "QORA-Dalvor-Desktop/0.1.0";

// The program itself always probes with the defaults. Tests give their own authority and send a
// test host name to a local server; nothing read at run time can change these.
struct ProbeOptions {
  // The accepted root authorities (TrustStore::from_pem); nothing: the compiled-in ones.
  std::shared_ptr<const TrustStore> trust_anchors;
  // Fixed name resolutions, "host:port:address".
  std::vector<std::string> resolve;
};

// Sends `GET {server}mobile/setup/` and judges the answer. `server` is a normalised server
// address (https, host, optional port, path "/"). A time-out of zero gives the time-out
// Diagnostic without sending anything.
Diagnostic probe_server_address(const url::Url& server, std::chrono::seconds timeout,
                                const ProbeOptions& options = {});
Diagnostic probe_server_address(const url::Url& server, std::chrono::milliseconds timeout,
                                const ProbeOptions& options = {});

}  // namespace qora::probe
