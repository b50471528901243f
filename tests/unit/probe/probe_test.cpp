#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "probe/probe.hpp"
#include "probe_test_support.hpp"
#include "support/temp_folder.hpp"
#include "test_tls_server.hpp"
#include "util/url.hpp"

namespace qora::probe {
namespace {

using namespace std::chrono_literals;
using testing::Identity;
using testing::kTestHost;
using testing::Script;
using testing::TestAuthority;
using testing::TlsServer;

constexpr const char* kNoDiscoveryText =
    "Ce serveur répond mais ne fournit pas la découverte QORA. Vérifiez l’adresse.";
constexpr const char* kNotQoraText = "Ce serveur n’est pas un Web QORA.";
constexpr const char* kBackendDownText =
    "Le Web QORA répond, mais son service de données (Backend) est indisponible. Réessayez plus "
    "tard ou travaillez hors connexion.";
constexpr const char* kTimeOutText =
    "Le serveur n’a pas répondu à temps. Vérifiez votre connexion Internet.";
constexpr const char* kUnreachableText =
    "Serveur injoignable. Vérifiez l’adresse et votre connexion Internet.";
constexpr const char* kSecureFailureText = "Échec de la connexion sécurisée au serveur.";

// Built on first use and shared by every test, so all servers present certificates from the same
// root.
const TestAuthority& trusted_authority() {
  static const TestAuthority authority("QORA Test Root");
  return authority;
}

const std::string& trusted_pem() {
  static const std::string pem = trusted_authority().certificate_pem();
  return pem;
}

// One store parsed once; probes running at the same time share it.
std::shared_ptr<const TrustStore> trusted_store() {
  static const auto store = TrustStore::from_pem(trusted_pem());
  return store;
}

// A certificate for kTestHost signed by the trusted root, which the probe accepts under
// test_options.
const Identity& test_host_identity() {
  static const Identity identity = trusted_authority().issue(kTestHost);
  return identity;
}

std::string server_text(std::uint16_t port) {
  return "https://" + std::string(kTestHost) + ":" + std::to_string(port) + "/";
}

url::Url server_url(std::uint16_t port) { return *url::parse(server_text(port)); }

ProbeOptions test_options(std::uint16_t port) {
  // The other name would only be reached by a redirect that must not be followed; it is pinned
  // to the loopback so that even a faulty probe stays on this machine.
  return ProbeOptions{.trust_anchors = trusted_store(),
                      .resolve = {std::string(kTestHost) + ":" + std::to_string(port) + ":127.0.0.1",
                                  "other.qora.example:443:127.0.0.1"}};
}

// Five seconds is far above what a local reply needs, so only the tests that lower it reach a
// time-out.
Diagnostic probe(std::uint16_t port, std::chrono::milliseconds timeout = 5000ms) {
  return probe_server_address(server_url(port), timeout, test_options(port));
}

// What a probe gives when no response head arrived.
Diagnostic no_head(std::uint16_t port, const char* message) {
  return Diagnostic{.url = server_text(port), .address_ok = true, .message = message};
}

// Extra headers must each end in CRLF; the blank line and body follow them.
std::string http(int status, const std::string& body, const std::string& headers = "") {
  return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Type: application/json\r\n" +
         "Content-Length: " + std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body;
}

const std::string kDocument =
    R"({"service":"qora-web","reachable":true,"backend_reachable":true,"version":"4.2"})";

std::string document(const char* service, bool reachable, bool backend) {
  return std::string(R"({"service":")") + service + R"(","reachable":)" +
         (reachable ? "true" : "false") + R"(,"backend_reachable":)" + (backend ? "true" : "false") +
         "}";
}

std::string padded_to(std::string text, std::size_t size) {
  text.append(size - text.size(), ' ');
  return text;
}

// A single chunk whose size is written in hex (a 26-byte body gives "1a"), then the zero-length
// chunk that ends the body.
std::string chunked(const std::string& body) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx", body.size());
  return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(size) + "\r\n" +
         body + "\r\n0\r\n\r\n";
}

// Sets or removes an environment variable for one test and puts the old value back.
class ScopedEnvironment {
 public:
  // The old value is saved before the change so the destructor can put it back, or unset the
  // variable if there was none. name must outlive the object; only string literals are passed
  // here.
  ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // Copying is deleted so each saved value is restored exactly once.
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A proxy named in the environment of the machine running the tests must not take part.
class ProbeTest : public ::testing::Test {
 protected:
  ProbeTest() {
    // Both spellings of each variable are cleared, since either may be read.
    for (const char* name : {"ALL_PROXY", "all_proxy", "HTTP_PROXY", "http_proxy", "HTTPS_PROXY",
                             "https_proxy", "NO_PROXY", "no_proxy"}) {
      // Each guard restores its variable when the fixture is destroyed; unique_ptr is needed
      // because the guard cannot be copied.
      cleared_.push_back(std::make_unique<ScopedEnvironment>(name, std::nullopt));
    }
  }

 private:
  std::vector<std::unique_ptr<ScopedEnvironment>> cleared_;
};

struct AnswerCase {
  const char* name;
  std::string reply;
  bool web_ok;
  bool backend_ok;
  const char* message;  // nullptr: the success sentence for the measured latency
  friend void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }
};

class ServerAnswer : public ProbeTest, public ::testing::WithParamInterface<AnswerCase> {};

// The latency is taken from the result itself and only bounded, since it is measured.
TEST_P(ServerAnswer, GivesItsVerdictAfterOneRequest) {
  const AnswerCase& c = GetParam();
  TlsServer server(test_host_identity(), Script{.reply = c.reply});
  Diagnostic d = probe(server.port());
  const std::string success = "Connexion vérifiée en " + std::to_string(d.latency_ms) + " ms.";
  EXPECT_EQ(d, (Diagnostic{.url = server_text(server.port()),
                           .address_ok = true,
                           .web_ok = c.web_ok,
                           .backend_ok = c.backend_ok,
                           .latency_ms = d.latency_ms,
                           .message = c.message ? c.message : success}));
  EXPECT_LT(d.latency_ms, 5000u);
  EXPECT_EQ(server.requests().size(), 1u);
}

// Any 2xx status counts as success; 299 passes and 300 does not. Redirects are not followed: their
// body is judged as it is, so a redirect carrying a document gives the backend-down verdict. A
// body cut short by its length or over the 1 MiB limit gives no document, while exactly 1 MiB
// passes. A body read until close, a chunked body and an interim 100 answer before the real one
// all work.
INSTANTIATE_TEST_SUITE_P(
    Answers, ServerAnswer,
    ::testing::Values(
        AnswerCase{"ValidDiscovery", http(200, kDocument), true, true, nullptr},
        AnswerCase{"QiraWeb", http(200, document("qira-web", true, true)), true, true, nullptr},
        AnswerCase{"WebNotReachable", http(200, document("qora-web", false, true)), false, false,
                   kNotQoraText},
        AnswerCase{"OtherService", http(200, document("other-web", true, true)), false, false,
                   kNotQoraText},
        AnswerCase{"BackendDown", http(200, document("qora-web", true, false)), true, false,
                   kBackendDownText},
        AnswerCase{"Status299", http(299, kDocument), true, true, nullptr},
        AnswerCase{"Status300", http(300, kDocument), true, false, kBackendDownText},
        AnswerCase{"Status404", http(404, kDocument), true, false, kBackendDownText},
        AnswerCase{"Status503", http(503, kDocument), true, false, kBackendDownText},
        AnswerCase{"RedirectSameHost",
                   http(302, "<p>Moved</p>", "Location: /mobile/setup/?again=1\r\n"), false,
                   false, kNoDiscoveryText},
        AnswerCase{"RedirectOtherHost",
                   http(301, "<p>Moved</p>",
                        "Location: https://other.qora.example/mobile/setup/\r\n"),
                   false, false, kNoDiscoveryText},
        AnswerCase{"RedirectCarryingADocument",
                   http(302, kDocument, "Location: /mobile/setup/?again=1\r\n"), true, false,
                   kBackendDownText},
        AnswerCase{"NotJson", http(200, "<!doctype html><title>QORA</title>"), false, false,
                   kNoDiscoveryText},
        AnswerCase{"TwoJsonValues", http(200, kDocument + "\n{}"), false, false, kNoDiscoveryText},
        AnswerCase{"EmptyBody", http(200, ""), false, false, kNoDiscoveryText},
        AnswerCase{"JsonArray", http(200, "[" + kDocument + "]"), false, false, kNotQoraText},
        AnswerCase{"BodyCutShort", http(200, kDocument).substr(0, http(200, kDocument).size() - 5),
                   false, false, kNoDiscoveryText},
        AnswerCase{"BodyAtTheLimit", http(200, padded_to(kDocument, 1024 * 1024)), true, true,
                   nullptr},
        AnswerCase{"BodyOverTheLimit", http(200, padded_to(kDocument, 1024 * 1024 + 1)), false,
                   false, kNoDiscoveryText},
        AnswerCase{"BodyUntilClose",
                   "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + kDocument, true, true,
                   nullptr},
        AnswerCase{"ChunkedBody", chunked(kDocument), true, true, nullptr},
        AnswerCase{"InterimAnswerFirst", "HTTP/1.1 100 Continue\r\n\r\n" + http(200, kDocument),
                   true, true, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProbeTest, SendsOneHttp11GetForTheDiscoveryDocument) {
  TlsServer server(test_host_identity(), Script{.reply = http(200, kDocument)});
  Diagnostic d = probe_server_address(server_url(server.port()), std::chrono::seconds(10),
                                      test_options(server.port()));
  EXPECT_TRUE(d.fully_ok()) << d.message;
  // Exactly one request, for /mobile/setup/, with Host carrying the port, a User-Agent and an
  // Accept for JSON, and no other headers.
  EXPECT_EQ(server.requests(), std::vector<std::string>{
                                   "GET /mobile/setup/ HTTP/1.1\r\n"
                                   "Host: test.qora.example:" + std::to_string(server.port()) +
                                   "\r\n"
                                   "User-Agent: QORA-Dalvor-Desktop/0.1.0\r\n"
                                   "Accept: application/json\r\n"
                                   "\r\n"});
  // TLS ALPN offers http/1.1 alone.
  EXPECT_EQ(server.offered_protocols(), std::vector<std::vector<std::string>>{{"http/1.1"}});
}

// A server may send an endless body; the probe stops reading it at the limit instead of holding
// it all in memory until the time-out.
TEST_F(ProbeTest, BodyWithoutLengthIsNotReadPastTheLimit) {
  // A 32 MiB body without a length, ended only by closing. replies_sent of 0 shows the server
  // never finished writing it, because the probe stopped reading and closed.
  TlsServer server(test_host_identity(),
                   Script{.reply = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" +
                                   padded_to(kDocument, 32 * 1024 * 1024)});
  Diagnostic d = probe(server.port());
  EXPECT_EQ(d, (Diagnostic{.url = server_text(server.port()),
                           .address_ok = true,
                           .latency_ms = d.latency_ms,
                           .message = kNoDiscoveryText}));
  EXPECT_EQ(server.replies_sent(), 0);
}

// Probes from two launcher commands may run at once; they share only the parsed authorities.
TEST_F(ProbeTest, ProbesAtTheSameTimeEachGetTheirOwnAnswer) {
  // The 50 ms delay keeps both probes in flight at the same time.
  TlsServer working(test_host_identity(), Script{.before_reply = 50ms, .reply = http(200, kDocument)});
  TlsServer backend_down(test_host_identity(),
                         Script{.before_reply = 50ms,
                                .reply = http(200, document("qora-web", true, false))});
  auto first = std::async(std::launch::async, [&] { return probe(working.port()); });
  auto second = std::async(std::launch::async, [&] { return probe(backend_down.port()); });
  EXPECT_TRUE(first.get().fully_ok());
  Diagnostic other = second.get();
  EXPECT_TRUE(other.web_ok);
  EXPECT_FALSE(other.backend_ok);
}

TEST_F(ProbeTest, ServerThatNeverAnswersTimesOut) {
  testing::SilentPort silent;
  const auto started = std::chrono::steady_clock::now();
  // The 3-second bound shows the 300 ms time-out was kept and not replaced by a longer one.
  EXPECT_EQ(probe(silent.port(), 300ms), no_head(silent.port(), kTimeOutText));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

TEST_F(ProbeTest, BodyStalledAfterTheHeadIsNoDocumentWithTheHeadLatency) {
  // The head promises 500 bytes, sends 10, and the connection is held open. The 600 ms time-out
  // ends the body read. The latency still stops at the head, so it lies between 100 and 600 ms.
  TlsServer server(test_host_identity(),
                   Script{.before_reply = 100ms,
                          .reply = "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n{\"service\"",
                          .hold_open = true});
  Diagnostic d = probe(server.port(), 600ms);
  EXPECT_EQ(d, (Diagnostic{.url = server_text(server.port()),
                           .address_ok = true,
                           .latency_ms = d.latency_ms,
                           .message = kNoDiscoveryText}));
  EXPECT_GE(d.latency_ms, 100u);
  EXPECT_LT(d.latency_ms, 600u);
}

TEST_F(ProbeTest, LatencyRunsFromTheRequestToTheEndOfTheHead) {
  const std::string reply = http(200, kDocument);
  const std::size_t head_end = reply.find("\r\n\r\n") + 4;
  // The head plus 3 body bytes arrive after 150 ms and the rest 300 ms later. A latency under 450
  // ms shows it is measured to the end of the head, not the end of the body.
  TlsServer server(test_host_identity(), Script{.before_reply = 150ms,
                                                .reply = reply.substr(0, head_end + 3),
                                                .before_rest = 300ms,
                                                .rest = reply.substr(head_end + 3)});
  Diagnostic d = probe(server.port());
  EXPECT_TRUE(d.fully_ok()) << d.message;
  EXPECT_GE(d.latency_ms, 150u);
  EXPECT_LT(d.latency_ms, 450u);
  EXPECT_EQ(d.message, "Connexion vérifiée en " + std::to_string(d.latency_ms) + " ms.");
}

TEST_F(ProbeTest, ServerClosingAfterTheRequestIsASecureConnectionFailure) {
  // An empty script reads the request and closes without a reply. One recorded request shows the
  // request was sent, so this is a secure-connection failure, not an unreachable server.
  TlsServer server(test_host_identity(), Script{});
  EXPECT_EQ(probe(server.port()), no_head(server.port(), kSecureFailureText));
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(ProbeTest, GarbageInsteadOfAHeadIsASecureConnectionFailure) {
  TlsServer server(test_host_identity(), Script{.reply = "garbage\r\n\r\n"});
  EXPECT_EQ(probe(server.port()), no_head(server.port(), kSecureFailureText));
}

TEST_F(ProbeTest, RefusedPortIsUnreachable) {
  testing::RefusingPort refusing;
  EXPECT_EQ(probe(refusing.port()), no_head(refusing.port(), kUnreachableText));
}

struct CertificateCase {
  const char* name;
  const TestAuthority& authority;
  const char* host;
  friend void PrintTo(const CertificateCase& c, std::ostream* out) { *out << c.name; }
};

class RejectedCertificate : public ProbeTest,
                            public ::testing::WithParamInterface<CertificateCase> {};

// The certificate is refused during the handshake, before any request is written.
TEST_P(RejectedCertificate, IsUnreachableAndNoRequestIsSent) {
  TlsServer server(GetParam().authority.issue(GetParam().host),
                   Script{.reply = http(200, kDocument)});
  EXPECT_EQ(probe(server.port()), no_head(server.port(), kUnreachableText));
  EXPECT_TRUE(server.requests().empty());
}

const TestAuthority& untrusted_authority() {
  static const TestAuthority authority("Unknown Root");
  return authority;
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, RejectedCertificate,
    ::testing::Values(CertificateCase{"UntrustedAuthority", untrusted_authority(), kTestHost},
                      CertificateCase{"WrongHostName", trusted_authority(), "other.qora.example"}),
    [](const auto& info) { return std::string(info.param.name); });

// Neither the machine's certificate store nor OpenSSL's variables add to the compiled-in set.
TEST_F(ProbeTest, TrustsOnlyTheCompiledInAuthoritiesByDefault) {
  // A folder of this run's own: runs at the same time never share the file.
  const qora::testing::TempFolder folder;
  // The trusted root is offered through the three variables OpenSSL and libcurl look at. Without
  // trust_anchors in the options the probe must still refuse it.
  const std::string anchors = (folder / "authority.pem").string();
  std::ofstream(anchors) << trusted_pem();
  ScopedEnvironment file("SSL_CERT_FILE", anchors);
  ScopedEnvironment directory("SSL_CERT_DIR", folder.path().string());
  ScopedEnvironment curl_bundle("CURL_CA_BUNDLE", anchors);

  TlsServer server(test_host_identity(), Script{.reply = http(200, kDocument)});
  // Only the resolve entries are kept, so the trust anchors are the defaults.
  ProbeOptions defaults{.resolve = test_options(server.port()).resolve};
  EXPECT_EQ(probe_server_address(server_url(server.port()), 5000ms, defaults),
            no_head(server.port(), kUnreachableText));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ProbeTest, OnlyHttpsIsSpoken) {
  TlsServer server(test_host_identity(), Script{.reply = http(200, kDocument)});
  auto plain = *url::parse("http://test.qora.example:" + std::to_string(server.port()) + "/");
  Diagnostic d = probe_server_address(plain, 5000ms, test_options(server.port()));
  // A plain http address gives the secure-connection failure without any connection being opened.
  EXPECT_EQ(d, (Diagnostic{.url = plain.href(), .address_ok = true, .message = kSecureFailureText}));
  EXPECT_EQ(server.connections(), 0);
}

TEST_F(ProbeTest, AddressWithoutAPlaceForTheDiscoveryPathIsInvalid) {
  auto opaque = *url::parse("mailto:admin@qora.example");
  // An opaque address has no path to put the discovery path in: address_ok stays false and no
  // request is made.
  EXPECT_EQ(probe_server_address(opaque, 5000ms),
            (Diagnostic{.url = "mailto:admin@qora.example", .message = "Adresse invalide."}));
}

// libcurl reads a zero time-out as none at all; a probe given no time must not wait forever.
TEST_F(ProbeTest, ZeroTimeOutTimesOutWithoutConnecting) {
  TlsServer server(test_host_identity(), Script{.reply = http(200, kDocument)});
  // Both a 0 ms and a 0 s time-out time out at once, and no connection is made.
  EXPECT_EQ(probe(server.port(), 0ms), no_head(server.port(), kTimeOutText));
  EXPECT_EQ(probe_server_address(server_url(server.port()), std::chrono::seconds(0),
                                 test_options(server.port())),
            no_head(server.port(), kTimeOutText));
  EXPECT_EQ(server.connections(), 0);
}

// The probe goes through the proxy that the environment names, like any other client of the
// machine, and still checks the server's certificate end to end.
TEST_F(ProbeTest, ProxyRefusingTheTunnelMakesTheServerUnreachable) {
  testing::RefusingProxy proxy;
  ScopedEnvironment https_proxy("HTTPS_PROXY", "http://127.0.0.1:" + std::to_string(proxy.port()));
  TlsServer server(test_host_identity(), Script{.reply = http(200, kDocument)});
  EXPECT_EQ(probe(server.port()), no_head(server.port(), kUnreachableText));
  // The proxy saw one tunnel request and refused it, and the server never got a connection.
  EXPECT_EQ(proxy.requests(), 1);
  EXPECT_EQ(server.connections(), 0);
}

TEST_F(ProbeTest, ProxyThatCannotBeReachedMakesTheServerUnreachable) {
  testing::RefusingPort refusing;
  // The lowercase spelling is honoured as well.
  ScopedEnvironment https_proxy("https_proxy",
                                "http://127.0.0.1:" + std::to_string(refusing.port()));
  TlsServer server(test_host_identity(), Script{.reply = http(200, kDocument)});
  EXPECT_EQ(probe(server.port()), no_head(server.port(), kUnreachableText));
}

TEST_F(ProbeTest, HostsExemptedFromTheProxyAreReachedDirectly) {
  testing::RefusingProxy proxy;
  ScopedEnvironment all_proxy("ALL_PROXY", "http://127.0.0.1:" + std::to_string(proxy.port()));
  // NO_PROXY names the test host, so ALL_PROXY is not used for it and the proxy sees no request.
  ScopedEnvironment no_proxy("NO_PROXY", kTestHost);
  TlsServer server(test_host_identity(), Script{.reply = http(200, kDocument)});
  EXPECT_TRUE(probe(server.port()).fully_ok());
  EXPECT_EQ(proxy.requests(), 0);
}

}  // namespace
}  // namespace qora::probe
