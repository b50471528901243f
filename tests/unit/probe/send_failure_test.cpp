/*
 * Checks that classify_send_failure turns a curl result code, the OS errno and the proxy's CONNECT
 * status into one of three SendFailure kinds, and that each kind has its own fixed message. The
 * classification test is parameterized: each FailureCase row becomes one test instance, named by
 * the lambda after the row's name.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "probe/send_failure.hpp"

namespace qora::probe {
namespace {

// One row of the table: the three inputs the classifier receives and the kind it must return. The
// name labels the generated test and is what PrintTo shows when a row fails.
struct FailureCase {
  const char* name;
  CURLcode code;
  long os_errno;
  long proxy_connect_code;
  SendFailure expected;
  friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

class SendFailureKind : public ::testing::TestWithParam<FailureCase> {};

// The rows fix precedence. ETIMEDOUT makes both COULDNT_CONNECT and RECV_ERROR a timeout, while
// COULDNT_CONNECT with ECONNREFUSED is a connection failure. RECV_ERROR is a connection failure
// when the proxy answered CONNECT with 403, but Other with status 200 or with ECONNRESET.
TEST_P(SendFailureKind, IsTestedInOrderTimeOutConnectionOther) {
  const FailureCase& c = GetParam();
  EXPECT_EQ(classify_send_failure(c.code, c.os_errno, c.proxy_connect_code), c.expected);
}

// Test names come from each row's name field, so every name must stay unique and contain only
// letters, digits or underscores for gtest to accept it.
INSTANTIATE_TEST_SUITE_P(
    CurlResults, SendFailureKind,
    ::testing::Values(
        FailureCase{"TotalTimeOut", CURLE_OPERATION_TIMEDOUT, 0, 0, SendFailure::TimedOut},
        FailureCase{"SystemTimeOutOnConnect", CURLE_COULDNT_CONNECT, ETIMEDOUT, 0,
                    SendFailure::TimedOut},
        FailureCase{"SystemTimeOutOnReceive", CURLE_RECV_ERROR, ETIMEDOUT, 0,
                    SendFailure::TimedOut},
        FailureCase{"NameNotResolved", CURLE_COULDNT_RESOLVE_HOST, 0, 0,
                    SendFailure::ConnectionFailed},
        FailureCase{"ProxyNameNotResolved", CURLE_COULDNT_RESOLVE_PROXY, 0, 0,
                    SendFailure::ConnectionFailed},
        FailureCase{"Refused", CURLE_COULDNT_CONNECT, ECONNREFUSED, 0,
                    SendFailure::ConnectionFailed},
        FailureCase{"ProxyHandshake", CURLE_PROXY, 0, 0, SendFailure::ConnectionFailed},
        FailureCase{"TunnelRefused", CURLE_RECV_ERROR, 0, 403, SendFailure::ConnectionFailed},
        FailureCase{"TlsHandshake", CURLE_SSL_CONNECT_ERROR, 0, 0, SendFailure::ConnectionFailed},
        FailureCase{"CertificateRejected", CURLE_PEER_FAILED_VERIFICATION, 0, 0,
                    SendFailure::ConnectionFailed},
        FailureCase{"AuthoritiesUnusable", CURLE_SSL_CACERT_BADFILE, 0, 0,
                    SendFailure::ConnectionFailed},
        FailureCase{"ReceiveErrorThroughOpenTunnel", CURLE_RECV_ERROR, 0, 200,
                    SendFailure::Other},
        FailureCase{"ClosedWithoutAnswer", CURLE_GOT_NOTHING, 0, 0, SendFailure::Other},
        FailureCase{"NotHttp", CURLE_UNSUPPORTED_PROTOCOL, 0, 0, SendFailure::Other},
        FailureCase{"MalformedHead", CURLE_WEIRD_SERVER_REPLY, 0, 0, SendFailure::Other},
        FailureCase{"ReceiveError", CURLE_RECV_ERROR, ECONNRESET, 0, SendFailure::Other},
        FailureCase{"NoCauseAtAll", CURLE_OK, 0, 0, SendFailure::Other}),
    [](const auto& info) { return std::string(info.param.name); });

// Compares the exact user-facing text of each kind, so any change in wording or punctuation must
// be repeated here.
TEST(SendFailureMessage, GivesOneSentencePerKind) {
  EXPECT_EQ(send_failure_message(SendFailure::TimedOut),
            "Le serveur n’a pas répondu à temps. Vérifiez votre connexion Internet.");
  EXPECT_EQ(send_failure_message(SendFailure::ConnectionFailed),
            "Serveur injoignable. Vérifiez l’adresse et votre connexion Internet.");
  EXPECT_EQ(send_failure_message(SendFailure::Other),
            "Échec de la connexion sécurisée au serveur.");
}

}  // namespace
}  // namespace qora::probe
