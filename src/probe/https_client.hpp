#pragma once
// A one-use HTTPS/1.1 client over libcurl: one GET, no redirect followed, one total time-out,
// server certificates checked against the given authorities only. Every probe builds its own,
// so no connection, name-resolution answer or TLS session outlives it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <curl/curl.h>

#include "probe/send_failure.hpp"
#include "probe/trust_store.hpp"

namespace qora::probe {

struct ClientOptions {
  std::string user_agent;
  // Counted from the moment the request is issued, over connection, handshake, head and body.
  // Must be positive: libcurl reads 0 as "no time-out".
  std::chrono::milliseconds total_timeout{1};
  std::shared_ptr<const TrustStore> trust;  // the only authorities accepted
  std::vector<std::string> resolve;  // CURLOPT_RESOLVE entries, "host:port:address"
  std::size_t max_body_bytes = 0;
};

// The request got no response head.
struct NoResponse {
  SendFailure failure;
};

// The response head arrived; the body may still have failed.
struct Response {
  long status = 0;
  std::uint64_t latency_ms = 0;  // from issuing the request to the end of the response head
  std::optional<std::string> body;  // nothing: unreadable, cut short, or over max_body_bytes
};

using GetOutcome = std::variant<NoResponse, Response>;

class HttpsClient {
 public:
  // Nothing when libcurl cannot be set up or refuses one of the options.
  static std::optional<HttpsClient> create(const ClientOptions& options);

  // Sends GET with the given extra header lines ("Name: value") and waits for the whole answer.
  GetOutcome get(const std::string& url, const std::vector<std::string>& header_lines);

 private:
  struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  };
  struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  };
  using Easy = std::unique_ptr<CURL, EasyCleanup>;
  using List = std::unique_ptr<curl_slist, ListCleanup>;

  HttpsClient(Easy handle, List resolve, std::shared_ptr<const TrustStore> trust,
              std::size_t max_body_bytes)
      : trust_(std::move(trust)),
        resolve_(std::move(resolve)),
        handle_(std::move(handle)),
        max_body_bytes_(max_body_bytes) {}

  // Declared before the handle so that they outlive it: the handle refers to them.
  std::shared_ptr<const TrustStore> trust_;
  List resolve_;
  List headers_;
  Easy handle_;
  std::size_t max_body_bytes_;
};

}  // namespace qora::probe
