/*
 * Performs the two HTTPS GETs of the updater with libcurl. Both share fetch, which uses only the
 * given trust store and resolve entries. fetch_check caps the whole request with one timeout and
 * follows no redirect. fetch_package follows https redirects, applies connect and low-speed
 * limits, and installs a progress callback that stops the transfer when the user quits or a
 * deadline scaled to the size passes. Failures are reported in this order: the progress callback's
 * reason, an oversized body, the curl error; otherwise the status and the body are returned,
 * whatever the status.
 */
#include "update/update_transport.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include <curl/curl.h>

#include "probe/curl_transfer.hpp"

namespace qora::update {
namespace {

constexpr std::string_view kNoNetwork = "la connexion s\u00e9curis\u00e9e n\u2019a pas pu \u00eatre \u00e9tablie";
constexpr std::string_view kTimedOut = "pas de r\u00e9ponse dans le d\u00e9lai imparti";
constexpr std::string_view kTooLarge = "r\u00e9ponse trop volumineuse";
constexpr std::string_view kRedirectRefused =
    "redirection refus\u00e9e : seule une adresse https est accept\u00e9e";
constexpr std::string_view kTooManyRedirects = "trop de redirections";

using Clock = std::chrono::steady_clock;

// Deleter that lets unique_ptr release the easy handle on every return path.
struct EasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
// Deleter for the resolve list, which must outlive curl_easy_perform.
struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Only https is allowed, so an unsupported-protocol failure is reported as a refused redirect.
std::string failure_text(CURLcode code) {
  if (code == CURLE_OPERATION_TIMEDOUT) return std::string(kTimedOut);
  if (code == CURLE_UNSUPPORTED_PROTOCOL) return std::string(kRedirectRefused);
  if (code == CURLE_TOO_MANY_REDIRECTS) return std::string(kTooManyRedirects);
  return std::string(kNoNetwork) + " (" + curl_easy_strerror(code) + ")";
}

// Where a package transfer stands against its deadline and the user's quitting; asked by curl
// at least once a second, also while no byte comes.
struct PackageProgress {
  // The limits and the cancel test are held by reference, so both must outlive the transfer;
  // fetch_package keeps them on its own frame.
  const PackageLimits& limits;
  const Cancelled& cancelled;
  Clock::time_point started = Clock::now();
  // Set by the callback before it aborts, so fetch reports this reason instead of curl's abort
  // code.
  std::optional<std::string_view> stopped;
};

// total is curl's expected download size, 0 while unknown, in which case max_bytes is assumed. The
// allowed time is deadline_base plus size divided by speed. For example, 50,000,000 bytes at
// 100,000 bytes per second gives deadline_base plus 500 s. A nonzero return aborts the transfer.
int on_package_progress(void* data, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
  auto& progress = *static_cast<PackageProgress*>(data);
  if (is_cancelled(progress.cancelled)) {
    progress.stopped = kUpdateAbandoned;
    return 1;
  }
  const PackageLimits& limits = progress.limits;
  const double size =
      total > 0 ? static_cast<double>(total) : static_cast<double>(limits.max_bytes);
  // A zero or negative speed is treated as 1 byte per second, which keeps the division defined.
  const double speed = static_cast<double>(std::max(1L, limits.lowest_average_speed));
  const auto allowed = limits.deadline_base +
                       std::chrono::milliseconds(static_cast<long long>(1000.0 * size / speed));
  if (Clock::now() - progress.started > allowed) {
    progress.stopped = kDownloadTooLong;
    return 1;
  }
  return 0;
}

// One GET with the options common to both requests; `limit` sets what differs. A transfer that
// `progress` stopped ends with its reason.
template <typename Limit>
Result<HttpAnswer> fetch(const std::string& url, const TransportOptions& options,
                         std::size_t max_bytes, Limit limit,
                         const PackageProgress* progress = nullptr) {
  // With no trust store, or curl not ready, nothing is sent.
  if (!options.trust || !probe::curl_ready()) return error(std::string(kNoNetwork));
  std::unique_ptr<CURL, EasyCleanup> handle(curl_easy_init());
  if (!handle) return error(std::string(kNoNetwork));
  // The list is built by hand so that a failed append frees the part already built; only then does
  // unique_ptr take ownership.
  curl_slist* resolve_list = nullptr;
  for (const auto& line : options.resolve) {
    curl_slist* grown = curl_slist_append(resolve_list, line.c_str());
    if (!grown) {
      curl_slist_free_all(resolve_list);
      return error(std::string(kNoNetwork));
    }
    resolve_list = grown;
  }
  std::unique_ptr<curl_slist, ListCleanup> resolve(resolve_list);

  // too_large on the body is checked after the transfer.
  probe::BoundedBody body{.max_bytes = max_bytes};
  CURL* h = handle.get();
  // The elements of a braced list are evaluated left to right, so limit(h) runs last and can
  // override a common option: the package request turns FOLLOWLOCATION back on. Each code is kept
  // so that the first failure can be reported.
  const CURLcode codes[] = {
      curl_easy_setopt(h, CURLOPT_URL, url.c_str()),
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L),
      curl_easy_setopt(h, CURLOPT_USERAGENT, options.user_agent.c_str()),
      curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L),
      curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https"),
      curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)),
      // Only the given authorities: no certificate file or folder of the machine is read.
      curl_easy_setopt(h, CURLOPT_CAINFO, static_cast<char*>(nullptr)),
      curl_easy_setopt(h, CURLOPT_CAPATH, static_cast<char*>(nullptr)),
      curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &probe::on_tls_context),
      curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, const_cast<probe::TrustStore*>(options.trust.get())),
      curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L),
      curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L),
      curl_easy_setopt(h, CURLOPT_RESOLVE, resolve.get()),
      curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L),
      curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L),
      curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &probe::on_bounded_body),
      curl_easy_setopt(h, CURLOPT_WRITEDATA, &body),
      limit(h),
  };
  for (CURLcode code : codes) {
    if (code != CURLE_OK) return error(failure_text(code));
  }
  const CURLcode result = curl_easy_perform(h);
  // The callback's reason is checked before the curl result, and the size before the curl result,
  // so a cancelled, late or oversized transfer reports its own cause rather than the code it ended
  // with.
  if (progress && progress->stopped) return error(std::string(*progress->stopped));
  if (body.too_large) return error(std::string(kTooLarge));
  if (result != CURLE_OK) return error(failure_text(result));
  // status stays 0 if no response code is known. Any status is returned, and read_update_reply
  // decides what it means.
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return HttpAnswer{status, std::move(body.bytes)};
}

}  // namespace

// The timeout is at least 1 ms, since curl treats 0 as no timeout.
Result<HttpAnswer> fetch_check(const std::string& url, const TransportOptions& options,
                               const CheckLimits& limits) {
  return fetch(url, options, limits.max_bytes, [&](CURL* h) {
    return curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                            static_cast<long>(std::max<long long>(1, limits.total_timeout.count())));
  });
}

// progress lives on this frame for the whole of fetch, which the callback's pointer needs.
Result<HttpAnswer> fetch_package(const std::string& url, const TransportOptions& options,
                                 const PackageLimits& limits, const Cancelled& cancelled) {
  PackageProgress progress{limits, cancelled};
  // NOPROGRESS must be 0, or curl never calls the progress callback. The connect timeout is raised
  // to at least 1 ms for the same reason as in fetch_check. The low-speed pair aborts a transfer
  // that stays under lowest_speed bytes per second for slow_period.
  const auto limit = [&](CURL* h) {
    const CURLcode codes[] = {
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L),
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, limits.max_redirects),
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https"),
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L),
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_package_progress),
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &progress),
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(std::max<long long>(1, limits.connect_timeout.count()))),
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, limits.lowest_speed),
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.slow_period.count())),
    };
    // The first failing option's code is returned to fetch, which reports it through failure_text.
    for (CURLcode code : codes) {
      if (code != CURLE_OK) return code;
    }
    return CURLE_OK;
  };
  return fetch(url, options, limits.max_bytes, limit, &progress);
}

}  // namespace qora::update
