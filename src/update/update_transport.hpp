#pragma once
// The two requests of an update, over libcurl: https only, server certificates checked against
// the given authorities only (the compiled-in ones in a real run). The check is small, follows
// no redirect and has a total time-out. The package may be large and slow: it has a connection
// time-out, a lowest speed, a size limit and a deadline that grows with its size; it follows a
// few redirects to https addresses (its signature, not its address, vouches for its bytes), and
// stops at once when the update is cancelled.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "probe/trust_store.hpp"
#include "update/cancel.hpp"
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
  // The whole transfer ends within `deadline_base` and the time the package takes at
  // `lowest_average_speed` bytes per second (the size limit's time while the size is unknown):
  // a server that trickles a few bytes a second keeps above the lowest speed for hours.
  std::chrono::milliseconds deadline_base{120000};
  long lowest_average_speed = 16 * 1024;
  long max_redirects = 5;
};

// Any answer with a head, whatever its status; an error text when there is none or the body
// could not be read whole.
Result<HttpAnswer> fetch_check(const std::string& url, const TransportOptions& options,
                               const CheckLimits& limits);
Result<HttpAnswer> fetch_package(const std::string& url, const TransportOptions& options,
                                 const PackageLimits& limits, const Cancelled& cancelled = {});

inline constexpr std::string_view kDownloadTooLong =
    "le t\u00e9l\u00e9chargement a d\u00e9pass\u00e9 le d\u00e9lai imparti";

}  // namespace qora::update
