#pragma once
// The fixed key pair of the minisign fuzz target and its seed writer: signatures in the seeds are
// valid for the target, so the fuzzing starts from accepted signature files.
#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qora::fuzz {

inline constexpr std::string_view kSignedPackage = "qora-vantrel-0.3.0-linux-x86_64.tar.gz";
inline constexpr std::array<std::uint8_t, 8> kKeyId = {1, 2, 3, 4, 5, 6, 7, 8};

struct FuzzKeys {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
  FuzzKeys() {
    if (sodium_init() < 0) std::abort();
    const std::array<unsigned char, crypto_sign_SEEDBYTES> seed{42};
    crypto_sign_seed_keypair(public_key.data(), secret_key.data(), seed.data());
  }
};

inline std::string base64(std::string_view bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the closing NUL
  return text;
}

// The key line of the public key file: "Ed", the key id, the key.
inline std::string public_key_line(const FuzzKeys& keys) {
  std::string raw = "Ed";
  raw.append(reinterpret_cast<const char*>(kKeyId.data()), kKeyId.size());
  raw.append(reinterpret_cast<const char*>(keys.public_key.data()), keys.public_key.size());
  return base64(raw);
}

}  // namespace qora::fuzz
