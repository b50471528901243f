#pragma once
// What every HTTPS transfer of the shell does the same way with libcurl: start it once, trust only
// the store it is given, and keep a bounded answer.
#include <cstddef>
#include <string>

#include <curl/curl.h>

namespace qora::probe {

// Starts libcurl once per process; false when it could not start.
bool curl_ready();

// CURLOPT_SSL_CTX_FUNCTION, with a `const TrustStore*` as its data: the certificate store of the
// connection is replaced whole.
CURLcode on_tls_context(CURL* handle, void* ssl_context, void* trust_store);

struct BoundedBody {
  std::string bytes;
  std::size_t max_bytes = 0;
  bool too_large = false;
};

// CURLOPT_WRITEFUNCTION, with a `BoundedBody*` as its data: an answer that would grow beyond
// `max_bytes` stops the transfer and is marked too large.
std::size_t on_bounded_body(char* data, std::size_t size, std::size_t count, void* body);

}  // namespace qora::probe
