#include "probe/https_client.hpp"

#include <limits>
#include <utility>

#include "probe/curl_transfer.hpp"

namespace qora::probe {
namespace {

using Clock = std::chrono::steady_clock;

// What the callbacks of one transfer see.
struct Transfer {
  CURL* handle = nullptr;
  Clock::time_point issued;
  std::optional<Response> head;
  BoundedBody body;
};

// libcurl hands over the head line by line; the blank line ends a block. A 1xx block is only an
// interim answer, the final head follows it.
std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  if (transfer.head || (line != "\r\n" && line != "\n")) return length;
  long status = 0;
  curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status <= 199) return length;
  const auto elapsed = Clock::now() - transfer.issued;
  transfer.head = Response{
      .status = status,
      .latency_ms = static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count())};
  return length;
}

// Appends each line; false when libcurl runs out of memory.
bool append_lines(curl_slist*& list, const std::vector<std::string>& lines) {
  for (const auto& line : lines) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown == nullptr) return false;
    list = grown;
  }
  return true;
}

long clamp_to_long(std::chrono::milliseconds duration) {
  const auto count = duration.count();
  if (count < 1) return 1;
  if (count > std::numeric_limits<long>::max()) return std::numeric_limits<long>::max();
  return static_cast<long>(count);
}

}  // namespace

std::optional<HttpsClient> HttpsClient::create(const ClientOptions& options) {
  if (!options.trust || !curl_ready()) return std::nullopt;
  Easy handle(curl_easy_init());
  if (!handle) return std::nullopt;

  curl_slist* resolve_lines = nullptr;
  const bool listed = append_lines(resolve_lines, options.resolve);
  List resolve(resolve_lines);
  if (!listed) return std::nullopt;

  CURL* h = handle.get();
  const CURLcode codes[] = {
      curl_easy_setopt(h, CURLOPT_USERAGENT, options.user_agent.c_str()),
      curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L),
      curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, clamp_to_long(options.total_timeout)),
      curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https"),
      // Offers "http/1.1" alone in the TLS application-protocol negotiation.
      curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)),
      // Only the given authorities: no certificate file or directory of the system is read,
      // and the TLS context gets the parsed authorities as its whole store.
      curl_easy_setopt(h, CURLOPT_CAINFO, static_cast<char*>(nullptr)),
      curl_easy_setopt(h, CURLOPT_CAPATH, static_cast<char*>(nullptr)),
      curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &on_tls_context),
      curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, const_cast<TrustStore*>(options.trust.get())),
      curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L),
      curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L),
      curl_easy_setopt(h, CURLOPT_RESOLVE, resolve.get()),
      // Probes run on worker threads: no signals for name-resolution time-outs.
      curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L),
      // A proxy's answer to CONNECT must not be taken for the server's response head.
      curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L),
  };
  for (CURLcode code : codes) {
    if (code != CURLE_OK) return std::nullopt;
  }
  return HttpsClient(std::move(handle), std::move(resolve), options.trust,
                     options.max_body_bytes);
}

GetOutcome HttpsClient::get(const std::string& url, const std::vector<std::string>& header_lines) {
  CURL* h = handle_.get();
  curl_slist* header_list = nullptr;
  const bool listed = append_lines(header_list, header_lines);
  headers_.reset(header_list);

  Transfer transfer{.handle = h, .body = {.max_bytes = max_body_bytes_}};
  const CURLcode codes[] = {
      listed ? CURLE_OK : CURLE_OUT_OF_MEMORY,
      curl_easy_setopt(h, CURLOPT_URL, url.c_str()),
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L),
      curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_.get()),
      curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header_line),
      curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer),
      curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_bounded_body),
      curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer.body),
  };
  for (CURLcode code : codes) {
    if (code != CURLE_OK) return NoResponse{classify_send_failure(code, 0, 0)};
  }

  transfer.issued = Clock::now();
  const CURLcode result = curl_easy_perform(h);

  if (transfer.head) {
    Response response = std::move(*transfer.head);
    if (result == CURLE_OK && !transfer.body.too_large) {
      response.body = std::move(transfer.body.bytes);
    }
    return response;
  }
  long os_errno = 0;
  long proxy_connect_code = 0;
  curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &os_errno);
  curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &proxy_connect_code);
  return NoResponse{classify_send_failure(result, os_errno, proxy_connect_code)};
}

}  // namespace qora::probe
