#pragma once
// Why a request got no response head, in the three kinds the user is told apart.
#include <string_view>

#include <curl/curl.h>

namespace qora::probe {

enum class SendFailure {
  TimedOut,          // the total time-out expired, or the system reported a time-out
  ConnectionFailed,  // name resolution, TCP connection, proxy tunnel or TLS handshake
  Other,             // e.g. the server closed the connection or answered something not HTTP
};

// What libcurl reports about a transfer that ended without a response head. `os_errno` is
// CURLINFO_OS_ERRNO and `proxy_connect_code` CURLINFO_HTTP_CONNECTCODE (0 when no proxy answered).
// The kinds are tested in the order of the enumeration.
SendFailure classify_send_failure(CURLcode code, long os_errno, long proxy_connect_code);

std::string_view send_failure_message(SendFailure failure);

}  // namespace qora::probe
