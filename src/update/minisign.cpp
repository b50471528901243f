/*
 * Checks minisign signatures with libsodium. `from_base64` and `lines_of` turn key and signature
 * text into bytes and lines. `parse_minisign_public_key` takes the key id and the key from the key
 * line. `verify_minisign` checks the key id, then the content signature, then the global signature
 * that binds that signature to the trusted comment, and last the file token in that comment. Each
 * check has its own message, and the first one that fails is returned.
 */
#include "update/minisign.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include <sodium.h>

namespace qora::update {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// A decoded signature line is the two-byte algorithm, the eight-byte key id and the signature; a
// key line has the same first two fields, followed by the key.
constexpr std::size_t kSignatureLineBytes = 2 + 8 + crypto_sign_BYTES;
constexpr std::size_t kKeyLineBytes = 2 + 8 + crypto_sign_PUBLICKEYBYTES;

bool sodium_ready() {
  // Initialised once per process; sodium_init gives 1 when libsodium is already initialised, and
  // that is accepted like 0.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
  // Four base64 characters give at most three bytes, so this size, with its margin, holds the
  // decoded bytes of any input.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Whitespace among the characters is skipped, but decoding must reach the end of the text, so
  // any trailing non-base64 character refuses the whole value.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), " \t\r\n", &length,
                        &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  // A final newline adds no empty line ("a\nb\n" gives "a" and "b"), while empty lines in between
  // stay, so indexes match the file's lines.
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool has_token(std::string_view comment, std::string_view token) {
  while (!comment.empty()) {
    const auto end = comment.find_first_of(" \t");
    // Tokens are whole words split at spaces and tabs, so "file:p.tgz" does not match the token
    // "file:p.tgz.old".
    if (comment.substr(0, end) == token) return true;
    if (end == std::string_view::npos) break;
    comment.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  std::string decoded;
  // A key line decodes to 2 + 8 + 32 = 42 bytes, which is 56 base64 characters; any other single
  // line is taken as the encoded whole file.
  if (text.find('\n') == std::string_view::npos && text.size() != 56) {
    // The compiled configuration holds the whole key file in base64.
    auto file = from_base64(text);
    if (!file) return error(std::string(kKeyUnreadable));
    decoded.assign(file->begin(), file->end());
    text = decoded;
  }
  std::optional<std::string_view> key_line;
  for (auto line : lines_of(text)) {
    if (line.empty() || line.starts_with(kUntrustedPrefix)) continue;
    key_line = line;
    break;
  }
  if (!key_line) return error(std::string(kKeyUnreadable));
  auto bytes = from_base64(*key_line);
  // The line must be exactly 42 bytes and start with the key algorithm tag "Ed".
  if (!bytes || bytes->size() != kKeyLineBytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return error(std::string(kKeyUnreadable));
  }
  MinisignPublicKey key;
  std::copy_n(bytes->begin() + 2, key.key_id.size(), key.key_id.begin());
  std::copy_n(bytes->begin() + 10, key.key.size(), key.key.begin());
  return key;
}

Status verify_minisign(std::string_view content, std::string_view signature_file,
                       const MinisignPublicKey& key, std::string_view expected_file_name) {
  if (!sodium_ready()) return error(std::string(kSignatureUnreadable));
  const auto lines = lines_of(signature_file);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix)) {
    return error(std::string(kSignatureUnreadable));
  }
  const auto signature = from_base64(lines[1]);
  const auto global_signature = from_base64(lines[3]);
  if (!signature || signature->size() != kSignatureLineBytes || !global_signature ||
      global_signature->size() != crypto_sign_BYTES) {
    return error(std::string(kSignatureUnreadable));
  }
  // Compared before any signature check, so a package signed by another key gets its own message
  // rather than a bad signature.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), signature->begin() + 2)) {
    return error(std::string(kOtherKey));
  }
  const std::uint8_t* signed_bytes = signature->data() + 10;

  const std::string_view algorithm(reinterpret_cast<const char*>(signature->data()), 2);
  int verified = -1;
  if (algorithm == "ED") {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(),
                       reinterpret_cast<const unsigned char*>(content.data()), content.size(),
                       nullptr, 0);
    verified = crypto_sign_verify_detached(signed_bytes, digest.data(), digest.size(),
                                           key.key.data());
  } else if (algorithm == "Ed") {
    verified = crypto_sign_verify_detached(
        signed_bytes, reinterpret_cast<const unsigned char*>(content.data()), content.size(),
        key.key.data());
  } else {
    return error(std::string(kUnknownAlgorithm));
  }
  if (verified != 0) return error(std::string(kBadSignature));

  // The global signature covers the content signature followed by the trusted comment, so neither
  // the comment nor its pairing with this signature can change unnoticed.
  const std::string_view trusted_comment = lines[2].substr(kTrustedPrefix.size());
  std::vector<std::uint8_t> global_message(signed_bytes, signed_bytes + crypto_sign_BYTES);
  global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
  if (crypto_sign_verify_detached(global_signature->data(), global_message.data(),
                                  global_message.size(), key.key.data()) != 0) {
    return error(std::string(kBadTrustedComment));
  }
  // The token is read only after the global signature holds, so the file name is the signer's own.
  if (!has_token(trusted_comment, "file:" + std::string(expected_file_name))) {
    return error(std::string(kOtherPackage) + std::string(expected_file_name));
  }
  return success();
}

}  // namespace qora::update
