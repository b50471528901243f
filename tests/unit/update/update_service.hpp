#pragma once
// A local update service for the tests: HTTPS servers on 127.0.0.1 with a certificate of an
// authority made at test time, a minisign key pair of the tests, and the updater settings that
// trust exactly those.
#include <sodium.h>

#include <memory>
#include <string>

#include "probe/trust_store.hpp"
#include "test_tls_server.hpp"
#include "update/updater.hpp"
#include "update_test_support.hpp"

namespace qora::update::testing {

using probe::testing::kTestHost;
using probe::testing::Script;
using probe::testing::TlsServer;

inline const probe::testing::TestAuthority& authority() {
  static const probe::testing::TestAuthority made("QORA Update Test Root");
  return made;
}

inline const probe::testing::Identity& host_identity() {
  static const auto identity = authority().issue(kTestHost);
  return identity;
}

inline const MinisignKeys& service_keys() {
  static const MinisignKeys keys;
  return keys;
}

inline std::string base64(const std::string& text) {
  if (sodium_init() < 0) return {};
  std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                    text.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

inline std::string origin(std::uint16_t port) {
  return "https://" + std::string(kTestHost) + ":" + std::to_string(port);
}

// Settings that trust the test authority, reach the test host on the loopback for every given
// port, and verify with the tests' key.
inline UpdaterConfig test_config(std::initializer_list<std::uint16_t> ports,
                                 std::optional<std::filesystem::path> prefix = std::nullopt) {
  UpdaterConfig config;
  config.public_key = service_keys().public_key_file();
  config.running_version = "0.2.4";
  config.arch = "x86_64";
  config.timeout = std::chrono::milliseconds(5000);
  config.transport.trust = probe::TrustStore::from_pem(authority().certificate_pem());
  for (auto port : ports) {
    config.transport.resolve.push_back(std::string(kTestHost) + ":" + std::to_string(port) +
                                       ":127.0.0.1");
  }
  config.package_limits.connect_timeout = std::chrono::milliseconds(5000);
  config.prefix = std::move(prefix);
  return config;
}

// The JSON a service gives for an offered release.
inline std::string offer_json(const std::string& version, const std::string& url,
                              const std::string& signature_file,
                              const std::string& notes_json = "null") {
  return R"({"version":")" + version + R"(","notes":)" + notes_json +
         R"(,"pub_date":"2026-12-01T10:00:00Z","url":")" + url + R"(","signature":")" +
         base64(signature_file) + R"("})";
}

inline std::unique_ptr<TlsServer> serve(const std::string& answer) {
  return std::make_unique<TlsServer>(host_identity(), Script{.reply = answer});
}

}  // namespace qora::update::testing
