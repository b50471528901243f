#pragma once
// The two requests of an update, over libcurl: https only, no redirect followed, server
// certificates checked against the given authorities only (the compiled-in ones in a real run).
// The check is small and has a total time-out; the package may be large and slow, so it has a
// connection time-out and a lowest speed instead, and a size limit.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "probe/trust_store.hpp"
#include "util/result.hpp"

namespace qora::update {

struct TransportOptions {
  std::shared_ptr<const probe::TrustStore> trust;
  std::vector<std::string> resolve;  // CURLOPT_RESOLVE entries of a test
  std::string user_agent;
};

struct HttpAnswer {
  long status = 0;
  std::string body;
};

struct CheckLimits {
  std::chrono::milliseconds total_timeout{25000};
  std::size_t max_bytes = 1024 * 1024;
};

struct PackageLimits {
  std::chrono::milliseconds connect_timeout{30000};
  // Below this many bytes per second for `slow_period`, the download is given up.
  long lowest_speed = 1024;
  std::chrono::seconds slow_period{60};
  std::size_t max_bytes = 512u * 1024 * 1024;
};

// Any answer with a head, whatever its status; an error text when there is none or the body
// could not be read whole.
Result<HttpAnswer> fetch_check(const std::string& url, const TransportOptions& options,
                               const CheckLimits& limits);
Result<HttpAnswer> fetch_package(const std::string& url, const TransportOptions& options,
                                 const PackageLimits& limits);

}  // namespace qora::update
