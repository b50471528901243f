#include "probe/send_failure.hpp"

#include <cerrno>

#include "probe/diagnostic.hpp"

namespace qora::probe {
namespace {

bool is_connection_attempt_failure(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PROXY:
    // The TLS handshake, a refused or unverifiable server certificate included.
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return true;
    default:
      return false;
  }
}

// A proxy that refuses the CONNECT request ends the transfer with a receive error; only the
// proxy's own status tells that the tunnel, not the server, failed.
bool proxy_refused_tunnel(long proxy_connect_code) {
  return proxy_connect_code != 0 && (proxy_connect_code < 200 || proxy_connect_code > 299);
}

}  // namespace

SendFailure classify_send_failure(CURLcode code, long os_errno, long proxy_connect_code) {
  if (code == CURLE_OPERATION_TIMEDOUT || os_errno == ETIMEDOUT) return SendFailure::TimedOut;
  if (is_connection_attempt_failure(code) || proxy_refused_tunnel(proxy_connect_code)) {
    return SendFailure::ConnectionFailed;
  }
  return SendFailure::Other;
}

std::string_view send_failure_message(SendFailure failure) {
  switch (failure) {
    case SendFailure::TimedOut:
      return kNoAnswerInTime;
    case SendFailure::ConnectionFailed:
      return kUnreachable;
    case SendFailure::Other:
      break;
  }
  return kSecureConnectionFailed;
}

}  // namespace qora::probe
