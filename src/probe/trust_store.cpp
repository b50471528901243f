#include "probe/trust_store.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "probe/trust_bundle.hpp"

namespace qora::probe {

std::shared_ptr<const TrustStore> TrustStore::from_pem(std::string_view pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
  if (!bio || !store) return nullptr;
  while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    // OpenSSL fills a certificate's decoded extensions lazily, on first use. Filling them now,
    // while one thread owns the store, leaves only reads to the probes that share it.
    X509_check_purpose(certificate, -1, 0);
    X509_STORE_add_cert(store.get(), certificate);
    X509_free(certificate);
  }
  // The loop ends on "no more PEM"; that is not an error worth keeping on this thread.
  ERR_clear_error();
  return std::shared_ptr<const TrustStore>(new TrustStore(store.release()));
}

std::shared_ptr<const TrustStore> TrustStore::compiled() {
  static const std::shared_ptr<const TrustStore> store = from_pem(compiled_trust_anchors());
  return store;
}

bool TrustStore::install_into(SSL_CTX* context) const {
  if (X509_STORE_up_ref(store_.get()) != 1) return false;
  SSL_CTX_set_cert_store(context, store_.get());  // takes the reference just made
  return true;
}

}  // namespace qora::probe
