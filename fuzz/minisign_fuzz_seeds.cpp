// Writes the seed corpus of the minisign fuzzer: contents with valid signature files of both
// algorithms, made with the target's own key, and their public key file.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "minisign_fuzz_key.hpp"

namespace {

// Builds a whole signature file: an untrusted comment, base64 of the algorithm tag, key id and
// signature, the trusted comment, then base64 of a global signature.
std::string signature_file(const qora::fuzz::FuzzKeys& keys, const std::string& content,
                           bool prehashed, const std::string& trusted_comment) {
  std::string message = content;
  // Prehashed mode signs the content's crypto_generichash digest of crypto_generichash_BYTES_MAX
  // bytes instead of the content itself, and is tagged "ED" rather than "Ed".
  if (prehashed) {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(content.data()),
                       content.size(), nullptr, 0);
    message.assign(reinterpret_cast<const char*>(hash), sizeof hash);
  }
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), keys.secret_key.data());
  std::string line = prehashed ? "ED" : "Ed";
  line.append(reinterpret_cast<const char*>(qora::fuzz::kKeyId.data()), qora::fuzz::kKeyId.size());
  line.append(reinterpret_cast<const char*>(signature), sizeof signature);

  // The global signature covers the raw signature followed by the trusted comment, so neither can
  // be changed without it failing.
  std::string signed_part(reinterpret_cast<const char*>(signature), sizeof signature);
  signed_part += trusted_comment;
  unsigned char global[crypto_sign_BYTES];
  crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(signed_part.data()),
                       signed_part.size(), keys.secret_key.data());
  return "untrusted comment: signature from minisign secret key\n" + qora::fuzz::base64(line) +
         "\ntrusted comment: " + trusted_comment + "\n" +
         qora::fuzz::base64(std::string(reinterpret_cast<const char*>(global), sizeof global)) +
         "\n";
}

}  // namespace

int main(int argc, char** argv) {
  // Exits with status 2 unless exactly one corpus directory is given.
  if (argc != 2) {
    std::cerr << "usage: minisign_fuzz_seeds <corpus directory>\n";
    return 2;
  }
  const std::filesystem::path out_dir = argv[1];
  std::filesystem::create_directories(out_dir);
  const qora::fuzz::FuzzKeys keys;
  // The file field names kSignedPackage, the same name the fuzz target hands to verify_minisign.
  const std::string comment =
      "timestamp:1700000000\tfile:" + std::string(qora::fuzz::kSignedPackage) + "\thashed";
  int written = 0;
  // Each call names its file from the counter before raising it: seed-0, seed-1, and so on.
  const auto write = [&](const std::string& text) {
    std::ofstream(out_dir / ("seed-" + std::to_string(written++)), std::ios::binary) << text;
  };
  // Two contents times two algorithms give seed-0 to seed-3. Each one is the content, one NUL,
  // then the signature file, matching the fuzzer's split at the first NUL. The empty content
  // yields an input that starts with the NUL.
  for (const std::string content : {"", "release bytes \x01\x02\x03 of 0.3.0"}) {
    for (const bool prehashed : {true, false}) {
      write(content + std::string(1, '\0') + signature_file(keys, content, prehashed, comment));
    }
  }
  // seed-4 holds only a public key file, so it feeds the key parser, which reads the whole input.
  write("untrusted comment: minisign public key\n" + qora::fuzz::public_key_line(keys) + "\n");
  return 0;
}
