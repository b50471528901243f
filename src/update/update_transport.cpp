#include "update/update_transport.hpp"

#include <algorithm>
#include <memory>
#include <string_view>

#include <curl/curl.h>

#include "probe/curl_transfer.hpp"

namespace qora::update {
namespace {

constexpr std::string_view kNoNetwork = "la connexion s\u00e9curis\u00e9e n\u2019a pas pu \u00eatre \u00e9tablie";
constexpr std::string_view kTimedOut = "pas de r\u00e9ponse dans le d\u00e9lai imparti";
constexpr std::string_view kTooLarge = "r\u00e9ponse trop volumineuse";

struct EasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::string failure_text(CURLcode code) {
  if (code == CURLE_OPERATION_TIMEDOUT) return std::string(kTimedOut);
  return std::string(kNoNetwork) + " (" + curl_easy_strerror(code) + ")";
}

// One GET with the options common to both requests; `limit` sets what differs.
template <typename Limit>
Result<HttpAnswer> fetch(const std::string& url, const TransportOptions& options,
                         std::size_t max_bytes, Limit limit) {
  if (!options.trust || !probe::curl_ready()) return error(std::string(kNoNetwork));
  std::unique_ptr<CURL, EasyCleanup> handle(curl_easy_init());
  if (!handle) return error(std::string(kNoNetwork));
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

  probe::BoundedBody body{.max_bytes = max_bytes};
  CURL* h = handle.get();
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
  if (body.too_large) return error(std::string(kTooLarge));
  if (result != CURLE_OK) return error(failure_text(result));
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return HttpAnswer{status, std::move(body.bytes)};
}

}  // namespace

Result<HttpAnswer> fetch_check(const std::string& url, const TransportOptions& options,
                               const CheckLimits& limits) {
  return fetch(url, options, limits.max_bytes, [&](CURL* h) {
    return curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                            static_cast<long>(std::max<long long>(1, limits.total_timeout.count())));
  });
}

Result<HttpAnswer> fetch_package(const std::string& url, const TransportOptions& options,
                                 const PackageLimits& limits) {
  return fetch(url, options, limits.max_bytes, [&](CURL* h) {
    const CURLcode codes[] = {
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(std::max<long long>(1, limits.connect_timeout.count()))),
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, limits.lowest_speed),
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.slow_period.count())),
    };
    for (CURLcode code : codes) {
      if (code != CURLE_OK) return code;
    }
    return CURLE_OK;
  });
}

}  // namespace qora::update
