#pragma once
// Local servers for the probe's tests, all on 127.0.0.1: an HTTPS server that plays a scripted
// answer, a port that accepts connections but never answers, a port that refuses them, and a
// proxy that refuses every tunnel. Certificates come from an authority made in memory at test
// time; no key ever touches the disk.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace qora::probe::testing {

inline constexpr const char* kTestHost = "test.qora.example";

struct OpensslFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  void operator()(X509* certificate) const { X509_free(certificate); }
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

// A certificate with its private key.
struct Identity {
  std::shared_ptr<X509> certificate;
  std::shared_ptr<EVP_PKEY> key;
  std::string certificate_pem() const;
};

// A root authority that signs server certificates for the tests.
class TestAuthority {
 public:
  explicit TestAuthority(const std::string& common_name);
  std::string certificate_pem() const { return root_.certificate_pem(); }
  // A server certificate whose only name is `host`.
  Identity issue(const std::string& host) const;

 private:
  Identity root_;
};

// What the server does with each connection once it has read the request head.
struct Script {
  std::chrono::milliseconds before_reply{0};
  std::string reply;  // raw bytes: head and body, or anything else
  std::chrono::milliseconds before_rest{0};
  std::string rest;  // sent after `before_rest`
  // Keep the connection open without sending more, until the client leaves.
  bool hold_open = false;
};

class TlsServer {
 public:
  TlsServer(const Identity& identity, Script script);
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  std::uint16_t port() const { return port_; }
  int connections() const { return connections_; }
  // How many connections received the whole scripted reply.
  int replies_sent() const { return replies_sent_; }
  // The request heads read, in order, each up to and including the blank line.
  std::vector<std::string> requests() const;
  // The protocol names each client offered in the TLS application-protocol negotiation.
  std::vector<std::vector<std::string>> offered_protocols() const;

 private:
  void serve();
  void serve_connection(int fd);
  void remember_protocols(std::vector<std::string> offered);
  static int on_alpn(SSL* ssl, const unsigned char** out, unsigned char* out_length,
                     const unsigned char* in, unsigned int in_length, void* self);

  Script script_;
  std::unique_ptr<SSL_CTX, OpensslFree> context_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> replies_sent_{0};
  mutable std::mutex mutex_;
  int open_connection_ = -1;
  std::vector<std::string> requests_;
  std::vector<std::vector<std::string>> offered_;
  std::thread thread_;
};

// Accepts TCP connections in the kernel's queue and never answers on them.
class SilentPort {
 public:
  SilentPort();
  ~SilentPort();
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A port that is taken but not listening: every connection attempt is refused.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// An HTTP proxy that answers every CONNECT request with 403.
class RefusingProxy {
 public:
  RefusingProxy();
  ~RefusingProxy();
  std::uint16_t port() const { return port_; }
  int requests() const { return requests_; }

 private:
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace qora::probe::testing
