#pragma once
// Signatures in the minisign format, checked with libsodium before a downloaded package is
// written anywhere. A package is accepted only when the maker's key signed exactly these bytes
// and named exactly this package file in the signed (trusted) comment, so that a validly signed
// older package cannot be replayed under a higher version number.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace qora::update {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// `text` is the key file ("untrusted comment: …" then the base64 key line), its base64 form as
// the compiled configuration carries it, or the key line alone.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// Checks `signature_file` (the text of a ".minisig" file) over `content`: same key id, algorithm
// "ED" (BLAKE2b-512 of the content) or the legacy "Ed" (the content itself), the global signature
// over signature and trusted comment, and a trusted comment that carries the token
// "file:{expected_file_name}".
Status verify_minisign(std::string_view content, std::string_view signature_file,
                       const MinisignPublicKey& key, std::string_view expected_file_name);

inline constexpr std::string_view kKeyUnreadable = "cl\u00e9 publique des mises \u00e0 jour illisible";
inline constexpr std::string_view kSignatureUnreadable = "signature du paquet illisible";
inline constexpr std::string_view kOtherKey = "le paquet est sign\u00e9 par une autre cl\u00e9";
inline constexpr std::string_view kUnknownAlgorithm = "algorithme de signature inconnu";
inline constexpr std::string_view kBadSignature =
    "la signature ne correspond pas au paquet t\u00e9l\u00e9charg\u00e9";
inline constexpr std::string_view kBadTrustedComment =
    "le commentaire sign\u00e9 du paquet a \u00e9t\u00e9 modifi\u00e9";
inline constexpr std::string_view kOtherPackage =
    "la signature est celle d\u2019un autre paquet que ";

}  // namespace qora::update
