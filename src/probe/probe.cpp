/*
 * Probes one server address. It builds a single-use HTTPS client, resolves the discovery path
 * against the server, sends one GET for JSON and maps each stage's failure or the parsed answer to
 * a Diagnostic. Failures before sending leave address_ok false, except an exhausted time-out.
 */
#include "probe/probe.hpp"

#include <limits>
#include <utility>

#include "probe/discovery_document.hpp"
#include "probe/https_client.hpp"

namespace qora::probe {
namespace {

// Values above most would overflow when scaled by 1000, so they saturate; otherwise, for example,
// 5 s becomes 5000 ms.
std::chrono::milliseconds saturating_milliseconds(std::chrono::seconds timeout) {
  using std::chrono::milliseconds;
  constexpr auto most = std::numeric_limits<milliseconds::rep>::max() / 1000;
  if (timeout.count() > most) return milliseconds::max();
  return timeout;
}

}  // namespace

Diagnostic probe_server_address(const url::Url& server, std::chrono::seconds timeout,
                                const ProbeOptions& options) {
  return probe_server_address(server, saturating_milliseconds(timeout), options);
}

Diagnostic probe_server_address(const url::Url& server, std::chrono::milliseconds timeout,
                                const ProbeOptions& options) {
  std::string server_text = server.href();
  // Anchors given in options take precedence over the compiled store.
  auto trust = options.trust_anchors ? options.trust_anchors : TrustStore::compiled();
  auto client = HttpsClient::create(ClientOptions{.user_agent = std::string(kProbeUserAgent),
                                                  .total_timeout = timeout,
                                                  .trust = std::move(trust),
                                                  .resolve = options.resolve,
                                                  .max_body_bytes = kMaxDiscoveryBytes});
  // The client cannot be set up, so address_ok stays false.
  if (!client) return failed_diagnostic(std::move(server_text), std::string(kProbeUnavailable));

  auto discovery = url::parse("mobile/setup/", &server);
  // A discovery URL that cannot be built marks the address unusable, with address_ok false.
  if (!discovery) return failed_diagnostic(std::move(server_text), std::string(kAddressUnusable));

  // libcurl would read a zero time-out as none at all; an exhausted budget is a time-out.
  if (timeout <= std::chrono::milliseconds::zero()) {
    // The client and URL were both built, so the address counts as usable even though nothing was
    // sent.
    Diagnostic timed_out = failed_diagnostic(std::move(server_text), std::string(kNoAnswerInTime));
    timed_out.address_ok = true;
    return timed_out;
  }

  GetOutcome outcome = client->get(discovery->href(), {"Accept: application/json"});
  if (auto* failed = std::get_if<NoResponse>(&outcome)) {
    // No response head arrived, so the message comes from the send failure and web_ok stays false.
    Diagnostic diagnostic = failed_diagnostic(std::move(server_text),
                                              std::string(send_failure_message(failed->failure)));
    diagnostic.address_ok = true;
    return diagnostic;
  }
  auto& response = std::get<Response>(outcome);
  std::optional<nlohmann::json> document;
  // A missing body, whether cut short, failed or over kMaxDiscoveryBytes, leaves the document
  // empty and gives kNoDiscovery.
  if (response.body) document = parse_discovery_body(*response.body);
  // Redirects are not followed, so a 3xx answer counts as unsuccessful here.
  const bool status_success = response.status >= 200 && response.status <= 299;
  return diagnostic_from_discovery(std::move(server_text), status_success, document,
                                   response.latency_ms);
}

}  // namespace qora::probe
