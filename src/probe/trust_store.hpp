#pragma once
// Root authorities parsed once into the form the TLS layer verifies with. Parsing the ~150
// compiled-in certificates costs tens of milliseconds; doing it inside every probe would add
// that to the latency shown to the user and to every test of a server.
#include <memory>
#include <string_view>

#include <openssl/x509.h>

namespace qora::probe {

class TrustStore {
 public:
  // The certificates of `pem`; a text without any gives a store that trusts nothing. Nothing
  // only when the TLS layer cannot allocate a store.
  static std::shared_ptr<const TrustStore> from_pem(std::string_view pem);
  // The compiled-in authorities, parsed on first use and shared, read only, from then on.
  static std::shared_ptr<const TrustStore> compiled();

  // Makes `context` verify with these authorities and nothing else.
  bool install_into(SSL_CTX* context) const;

 private:
  struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
  };
  explicit TrustStore(X509_STORE* store) : store_(store) {}
  std::unique_ptr<X509_STORE, StoreFree> store_;
};

}  // namespace qora::probe
