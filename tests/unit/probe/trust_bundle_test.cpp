/*
 * Checks that the compiled trust-anchor PEM matches the certificate files the build read. It
 * counts PEM begin markers in each file named in QORA_TRUST_INPUTS, and compares that count with
 * the certificates OpenSSL can parse from compiled_trust_anchors() and with
 * compiled_trust_anchor_count().
 */
#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fstream>
#include <sstream>
#include <string>

#include "probe/trust_bundle.hpp"

namespace qora::probe {
namespace {

std::size_t count_occurrences(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  // Each search restarts one character past the previous hit, so the loop ends at npos and never
  // counts the same position twice.
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

// Every certificate of the files the build read is compiled in, whole and readable.
TEST(TrustBundle, HoldsEveryCertificateOfItsSources) {
  std::size_t in_sources = 0;
  std::stringstream inputs(QORA_TRUST_INPUTS);
  for (std::string path; std::getline(inputs, path, '|');) {
    std::ifstream file(path);
    ASSERT_TRUE(file) << path;
    std::stringstream text;
    text << file.rdbuf();
    // The marker includes the newline, so a begin line that ends in "\r\n" is not counted.
    in_sources += count_occurrences(text.str(), "-----BEGIN CERTIFICATE-----\n");
  }

  std::string_view pem = compiled_trust_anchors();
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  std::size_t readable = 0;
  // PEM_read_bio_X509 returns null at the end of the buffer or at the first block it cannot parse.
  // The count stops there, so a damaged certificate leaves readable below in_sources.
  while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    ++readable;
    X509_free(certificate);
  }
  BIO_free(bio);

  // The lower bound catches empty or near-empty inputs, where the two equalities below would still
  // hold.
  EXPECT_GT(in_sources, 100u);
  EXPECT_EQ(readable, in_sources);
  EXPECT_EQ(compiled_trust_anchor_count(), in_sources);
}

}  // namespace
}  // namespace qora::probe
