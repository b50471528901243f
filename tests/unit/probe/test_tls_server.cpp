/*
 * Runs throwaway TLS endpoints on the loopback address for the probe's tests. TestAuthority makes
 * a P-256 root in memory and signs server Identities. TlsServer loads one into an SSL_CTX, listens
 * on a free port and serves connections one at a time on a background thread: handshake, read the
 * request head, record it, then send the scripted bytes and close or hold the connection open.
 * Recorded heads and ALPN offers sit behind a mutex, while counters are atomics. Destructors set
 * stopping_ and shut down the listener so the blocked accept4 returns before the join.
 */
#include "test_tls_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <stdexcept>

namespace qora::probe::testing {
namespace {

// Turns every failed setup step into an exception naming that step.
void require(bool condition, const char* what) {
  if (!condition) throw std::runtime_error(std::string("test server: ") + what);
}

// A socket bound to 127.0.0.1 on a free port; listening when `backlog` is positive.
int bound_socket(int backlog, std::uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  require(fd >= 0, "socket");
  // The zeroed port asks the kernel for any free port; getsockname then reads back which one it
  // gave.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  require(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
  // With backlog 0 the socket stays bound but never listens, so connection attempts to its port
  // are refused.
  if (backlog > 0) require(::listen(fd, backlog) == 0, "listen");
  socklen_t length = sizeof address;
  require(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0, "getsockname");
  port = ntohs(address.sin_port);
  return fd;
}

// A peer that leaves early must not end the test process with SIGPIPE. Blocked signals raised by
// a write stay pending on this thread only.
void block_sigpipe_on_this_thread() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  // pthread_sigmask affects only the calling thread, so each server thread calls this first.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

std::shared_ptr<EVP_PKEY> new_key() {
  std::shared_ptr<EVP_PKEY> key(EVP_EC_gen("P-256"), OpensslFree{});
  require(key != nullptr, "key generation");
  return key;
}

void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  require(extension != nullptr, "extension");
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

// A certificate for `common_name` with `key`, signed by `issuer` (itself when null).
std::shared_ptr<X509> new_certificate(const std::string& common_name, EVP_PKEY* key,
                                      const Identity* issuer) {
  std::shared_ptr<X509> certificate(X509_new(), OpensslFree{});
  X509* c = certificate.get();
  // Version value 2 means X.509 v3, which the extensions below require.
  X509_set_version(c, 2);
  // Random serial numbers keep two certificates of one authority apart.
  BIGNUM* serial = BN_new();
  // At most 63 random bits, so the serial fits in eight bytes and is never negative.
  require(serial != nullptr && BN_rand(serial, 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1, "serial");
  BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(c));
  BN_free(serial);
  // Valid from an hour before now until a day after, covering any test run started now.
  X509_gmtime_adj(X509_getm_notBefore(c), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600);
  X509_set_pubkey(c, key);
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
  // A root has no issuer and is signed as its own issuer.
  X509* issuer_certificate = issuer ? issuer->certificate.get() : c;
  X509_set_issuer_name(c, X509_get_subject_name(issuer_certificate));
  add_extension(c, issuer_certificate, NID_subject_key_identifier, "hash");
  // A leaf is not a CA, may only sign for server authentication, and carries its name as a DNS
  // subject alternative name. A root gets CA:TRUE with certificate signing.
  if (issuer) {
    add_extension(c, issuer_certificate, NID_authority_key_identifier, "keyid:always");
    add_extension(c, issuer_certificate, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(c, issuer_certificate, NID_key_usage, "critical,digitalSignature");
    add_extension(c, issuer_certificate, NID_ext_key_usage, "serverAuth");
    add_extension(c, issuer_certificate, NID_subject_alt_name, ("DNS:" + common_name).c_str());
  } else {
    add_extension(c, c, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(c, c, NID_key_usage, "critical,keyCertSign,cRLSign");
  }
  EVP_PKEY* signing_key = issuer ? issuer->key.get() : key;
  require(X509_sign(c, signing_key, EVP_sha256()) > 0, "signature");
  return certificate;
}

// Reads until the blank line that ends a request head; empty when the client left first.
std::string read_request_head(SSL* ssl) {
  std::string head;
  char buffer[4096];
  // Stops at the blank line, or once 64 KiB have been gathered without it. Bytes read past the
  // blank line stay in the head.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    int got = SSL_read(ssl, buffer, sizeof buffer);
    // A failed read or a close discards the partial head, so nothing gets recorded for this
    // connection.
    if (got <= 0) return {};
    head.append(buffer, static_cast<std::size_t>(got));
  }
  return head;
}

bool write_all(SSL* ssl, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    int wrote = SSL_write(ssl, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
    if (wrote <= 0) return false;
    sent += static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace

// The memory BIO owns the PEM bytes, so they are copied out before it is freed.
std::string Identity::certificate_pem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, certificate.get());
  char* data = nullptr;
  long length = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(length));
  BIO_free(bio);
  return pem;
}

TestAuthority::TestAuthority(const std::string& common_name) {
  root_.key = new_key();
  root_.certificate = new_certificate(common_name, root_.key.get(), nullptr);
}

Identity TestAuthority::issue(const std::string& host) const {
  Identity server;
  server.key = new_key();
  // The leaf is signed with root_'s key and names root_'s subject as its issuer, so clients
  // trusting the authority's PEM accept it.
  server.certificate = new_certificate(host, server.key.get(), &root_);
  return server;
}

TlsServer::TlsServer(const Identity& identity, Script script)
    : script_(std::move(script)), context_(SSL_CTX_new(TLS_server_method())) {
  require(context_ != nullptr, "context");
  require(SSL_CTX_use_certificate(context_.get(), identity.certificate.get()) == 1, "certificate");
  require(SSL_CTX_use_PrivateKey(context_.get(), identity.key.get()) == 1, "key");
  // The callback receives this as its argument; on_alpn casts it back to reach remember_protocols.
  SSL_CTX_set_alpn_select_cb(context_.get(), &TlsServer::on_alpn, this);
  listener_ = bound_socket(16, port_);
  // The thread starts last, once every member it reads is set.
  thread_ = std::thread([this] { serve(); });
}

TlsServer::~TlsServer() {
  // Shutting down the listener makes the blocked accept4 fail, so serve rechecks stopping_ and
  // exits. Shutting down the open connection ends any read in serve_connection, including a
  // hold_open drain.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  {
    // This uses the same mutex under which serve publishes and clears open_connection_, so the
    // destructor never shuts down a descriptor serve has already closed.
    std::lock_guard lock(mutex_);
    if (open_connection_ >= 0) ::shutdown(open_connection_, SHUT_RDWR);
  }
  thread_.join();
  ::close(listener_);
}

// The serve thread appends concurrently, so a copy is taken under the lock.
std::vector<std::string> TlsServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::vector<std::string>> TlsServer::offered_protocols() const {
  std::lock_guard lock(mutex_);
  return offered_;
}

void TlsServer::serve() {
  block_sigpipe_on_this_thread();
  while (!stopping_) {
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // Accept errors, including the one caused by the destructor, loop back to the stopping_ check.
    if (fd < 0) continue;
    {
      std::lock_guard lock(mutex_);
      // Checked again under the lock because the destructor may have run after accept4 returned,
      // without knowing this descriptor.
      if (stopping_) {
        ::close(fd);
        break;
      }
      open_connection_ = fd;
    }
    // Counts accepted connections before the handshake, so failed handshakes are counted too.
    ++connections_;
    serve_connection(fd);
    std::lock_guard lock(mutex_);
    open_connection_ = -1;
    ::close(fd);
  }
}

void TlsServer::serve_connection(int fd) {
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context_.get()), &SSL_free);
  SSL_set_fd(ssl.get(), fd);
  // A failed handshake, such as a client rejecting the certificate, ends the connection with no
  // request recorded.
  if (SSL_accept(ssl.get()) != 1) return;
  std::string head = read_request_head(ssl.get());
  if (head.empty()) return;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(head);
  }
  // before_reply makes the server slow to answer; rest, after its own delay, makes the reply
  // arrive in two parts.
  std::this_thread::sleep_for(script_.before_reply);
  if (!write_all(ssl.get(), script_.reply)) return;
  if (!script_.rest.empty()) {
    std::this_thread::sleep_for(script_.before_rest);
    if (!write_all(ssl.get(), script_.rest)) return;
  }
  // Counted only when every scripted byte was written.
  ++replies_sent_;
  // Drains until the client closes or the destructor shuts the socket down.
  if (script_.hold_open) {
    char buffer[256];
    while (SSL_read(ssl.get(), buffer, sizeof buffer) > 0) {
    }
    return;
  }
  SSL_shutdown(ssl.get());
}

void TlsServer::remember_protocols(std::vector<std::string> offered) {
  std::lock_guard lock(mutex_);
  offered_.push_back(std::move(offered));
}

int TlsServer::on_alpn(SSL*, const unsigned char** out, unsigned char* out_length,
                       const unsigned char* in, unsigned int in_length, void* self) {
  std::vector<std::string> offered;
  // The offer is in wire format: a length byte, then that many bytes. For example, a two-byte name
  // followed by an eight-byte one yields two entries.
  for (unsigned int at = 0; at < in_length;) {
    unsigned int length = in[at];
    offered.emplace_back(reinterpret_cast<const char*>(in + at + 1), length);
    at += 1 + length;
  }
  static_cast<TlsServer*>(self)->remember_protocols(offered);
  static const unsigned char http11[] = "\x08http/1.1";
  unsigned char* chosen = nullptr;
  // Only http/1.1 is acceptable. NOACK lets the handshake continue without ALPN when the client
  // did not offer it.
  if (SSL_select_next_proto(&chosen, out_length, http11, sizeof http11 - 1, in, in_length) !=
      OPENSSL_NPN_NEGOTIATED) {
    return SSL_TLSEXT_ERR_NOACK;
  }
  *out = chosen;
  return SSL_TLSEXT_ERR_OK;
}

// It listens but never accepts, so the kernel completes TCP handshakes up to the backlog and
// clients then wait for an answer that never comes.
SilentPort::SilentPort() { fd_ = bound_socket(16, port_); }
SilentPort::~SilentPort() { ::close(fd_); }

RefusingPort::RefusingPort() { fd_ = bound_socket(0, port_); }
RefusingPort::~RefusingPort() { ::close(fd_); }

RefusingProxy::RefusingProxy() {
  listener_ = bound_socket(16, port_);
  thread_ = std::thread([this] {
    block_sigpipe_on_this_thread();
    while (!stopping_) {
      // Reads until the blank line or until the client stops. Every accepted connection counts as
      // a request, even an empty one.
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string head;
      char buffer[1024];
      while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        head.append(buffer, static_cast<std::size_t>(got));
      }
      ++requests_;
      static const char refusal[] = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
      (void)!::write(fd, refusal, sizeof refusal - 1);
      ::close(fd);
    }
  });
}

RefusingProxy::~RefusingProxy() {
  // It stops the same way as TlsServer: shutting down the listener wakes accept4 so the thread
  // sees stopping_.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  thread_.join();
  ::close(listener_);
}

}  // namespace qora::probe::testing
