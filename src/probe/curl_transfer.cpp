#include "probe/curl_transfer.hpp"

#include <openssl/ssl.h>

#include "probe/trust_store.hpp"

namespace qora::probe {

bool curl_ready() {
  // Once per process; libcurl keeps this for the whole run.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

CURLcode on_tls_context(CURL*, void* ssl_context, void* trust_store) {
  const bool installed = static_cast<const TrustStore*>(trust_store)
                             ->install_into(static_cast<SSL_CTX*>(ssl_context));
  return installed ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

std::size_t on_bounded_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& body = *static_cast<BoundedBody*>(user);
  const std::size_t length = size * count;
  if (length > body.max_bytes - body.bytes.size()) {
    body.too_large = true;
    return 0;  // any other count than `length` stops the transfer
  }
  body.bytes.append(data, length);
  return length;
}

}  // namespace qora::probe
