/*
 * Tests the minisign check used for update packages, against signatures made by MinisignKeys in
 * both the prehashed and the legacy algorithm. A shared fixture parses the public key of one key
 * set and verifies against the package name a release must carry. Helpers split a signature file
 * into lines, then decode, patch and re-encode its binary line. This lets tests forge key ids and
 * algorithms without a real signing key. Each test checks the exact error text, so the tests pin
 * down which check refuses which fault.
 */
#include "update/minisign.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>
#include <vector>

#include "lib/config.hpp"
#include "update_test_support.hpp"

namespace qora::update {
namespace {

using testing::MinisignKeys;

constexpr const char* kPackage = "qora-vantrel-0.3.0-linux-x86_64.tar.gz";
const std::string kContent = "release bytes \x01\x02\x03 of 0.3.0";

class Minisign : public ::testing::Test {
 protected:
  // Both key sets are made once per suite and shared by every test; other_keys gives a real second
  // signer, so foreign-key cases carry a well-formed signature.
  static void SetUpTestSuite() {
    keys = new MinisignKeys();
    other_keys = new MinisignKeys();
  }
  static void TearDownTestSuite() {
    delete keys;
    delete other_keys;
  }
  // The parse result is dereferenced directly, so these tests rely on the key file of keys always
  // parsing.
  static MinisignPublicKey key() { return *parse_minisign_public_key(keys->public_key_file()); }
  static Status verify(const std::string& content, const std::string& signature,
                       const std::string& expected = kPackage) {
    return verify_minisign(content, signature, key(), expected);
  }

  static MinisignKeys* keys;
  static MinisignKeys* other_keys;
};
MinisignKeys* Minisign::keys = nullptr;
MinisignKeys* Minisign::other_keys = nullptr;

// Keeps only newline-terminated lines: "a\nb" gives {"a"}. Because joined puts a newline after
// each part, joined(lines(t)) equals t when t ends in a newline.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) text += part + "\n";
  return text;
}

// Rewrites the bytes of the signature line (algorithm, key id, signature).
std::string patch_signature_line(const std::string& signature,
                                 const std::function<void(std::vector<unsigned char>&)>& patch) {
  // parts[1] is the base64 signature line; its decoded bytes hold the two algorithm bytes first,
  // then the key id from offset 2.
  auto parts = lines(signature);
  // Decoded base64 is never longer than its text, so the text's length is enough room; length then
  // trims the vector to the real byte count.
  std::vector<unsigned char> bytes(parts[1].size());
  std::size_t length = 0;
  sodium_base642bin(bytes.data(), bytes.size(), parts[1].data(), parts[1].size(), nullptr, &length,
                    nullptr, sodium_base64_VARIANT_ORIGINAL);
  bytes.resize(length);
  patch(bytes);
  // ENCODED_LEN counts the terminating NUL; assigning through c_str() drops it, so no NUL byte
  // ends up inside the line.
  std::string encoded(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  parts[1] = encoded.c_str();
  return joined(parts);
}

TEST_F(Minisign, AcceptsBothAlgorithmsWithMinisignsOwnTrustedComment) {
  EXPECT_TRUE(verify(kContent, keys->sign(kContent, kPackage)).ok());
  EXPECT_TRUE(verify(kContent, keys->sign(kContent, kPackage, /*legacy=*/true)).ok());
}

TEST_F(Minisign, RefusesPackagesThatAreNotTheSignedOnes) {
  const std::string signature = keys->sign(kContent, kPackage);
  const std::string legacy = keys->sign(kContent, kPackage, true);
  // An appended byte, a 10-byte prefix in either algorithm and empty content all reach the
  // signature check itself rather than failing to parse.
  EXPECT_EQ(verify(kContent + "x", signature).error_text(), kBadSignature);
  EXPECT_EQ(verify(kContent.substr(0, 10), signature).error_text(), kBadSignature);
  EXPECT_EQ(verify(kContent.substr(0, 10), legacy).error_text(), kBadSignature);
  EXPECT_EQ(verify("", signature).error_text(), kBadSignature);
}

TEST_F(Minisign, RefusesAnotherKeyEvenUnderOurKeyId) {
  const std::string foreign = other_keys->sign(kContent, kPackage);
  EXPECT_EQ(verify(kContent, foreign).error_text(), kOtherKey);
  // Copying our key id over the foreign one at offset 2 passes the key-id check, so the refusal
  // has to come from the signature.
  const auto our_id = key().key_id;
  const std::string forged = patch_signature_line(foreign, [&](std::vector<unsigned char>& bytes) {
    std::copy(our_id.begin(), our_id.end(), bytes.begin() + 2);
  });
  EXPECT_EQ(verify(kContent, forged).error_text(), kBadSignature);
}

TEST_F(Minisign, RefusesAWrongKeyIdAndAnUnknownAlgorithm) {
  const std::string signature = keys->sign(kContent, kPackage);
  // Offset 5 lies inside the key id, so one flipped bit reads as another key; offset 1 is the
  // second algorithm byte.
  EXPECT_EQ(verify(kContent, patch_signature_line(signature, [](auto& bytes) { bytes[5] ^= 1; }))
                .error_text(),
            kOtherKey);
  EXPECT_EQ(verify(kContent, patch_signature_line(signature, [](auto& bytes) { bytes[1] = 'X'; }))
                .error_text(),
            kUnknownAlgorithm);
}

TEST_F(Minisign, TheTrustedCommentMustBeSignedAndNameThisVersionsPackage) {
  // A validly signed older package offered under a higher version.
  const std::string older = "qora-vantrel-0.2.9-linux-x86_64.tar.gz";
  // The error appends the package name this version expects to kOtherPackage.
  EXPECT_EQ(verify(kContent, keys->sign(kContent, older)).error_text(),
            std::string(kOtherPackage) + kPackage);
  // The fourth argument sets the trusted comment itself. The name with ".old" added is refused, so
  // it must match whole and not as a prefix. A comment with no "file:" token is refused too, while
  // "release file:<name>" passes, so the token need not open the comment.
  EXPECT_EQ(verify(kContent, keys->sign(kContent, "x", false,
                                        "file:" + std::string(kPackage) + ".old"))
                .error_text(),
            std::string(kOtherPackage) + kPackage);
  EXPECT_EQ(verify(kContent, keys->sign(kContent, "x", false, "version 0.3.0")).error_text(),
            std::string(kOtherPackage) + kPackage);
  EXPECT_TRUE(
      verify(kContent, keys->sign(kContent, "x", false, "release file:" + std::string(kPackage)))
          .ok());

  // Editing the trusted comment after signing breaks the global signature.
  auto parts = lines(keys->sign(kContent, older));
  // parts[2] is the trusted comment line; putting the right name there passes the name check but
  // breaks the global signature over the comment.
  const auto at = parts[2].find(older);
  parts[2].replace(at, older.size(), kPackage);
  EXPECT_EQ(verify(kContent, joined(parts)).error_text(), kBadTrustedComment);
}

TEST_F(Minisign, UnreadableSignaturesAreRefused) {
  const auto parts = lines(keys->sign(kContent, kPackage));
  // Cases are empty text, a single word, the global-signature line missing, a non-base64 signature
  // line, a trusted comment without its prefix and a signature line cut to 40 characters.
  for (const std::string& broken :
       {std::string(), std::string("garbage"), joined({parts[0], parts[1], parts[2]}),
        joined({parts[0], "not base64!", parts[2], parts[3]}),
        joined({parts[0], parts[1], "comment without prefix", parts[3]}),
        joined({parts[0], parts[1].substr(0, 40), parts[2], parts[3]})}) {
    EXPECT_EQ(verify(kContent, broken).error_text(), kSignatureUnreadable) << broken;
  }
}

TEST_F(Minisign, ReadsTheKeyFileItsBase64FormAndTheProjectKey) {
  const std::string file = keys->public_key_file();
  std::string encoded(sodium_base64_ENCODED_LEN(file.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<const unsigned char*>(file.data()),
                    file.size(), sodium_base64_VARIANT_ORIGINAL);
  const auto from_file = parse_minisign_public_key(file);
  // c_str() drops the NUL reserved by ENCODED_LEN; the key text and its base64 form must give the
  // same key and key id.
  const auto from_base64 = parse_minisign_public_key(encoded.c_str());
  ASSERT_TRUE(from_file.ok());
  ASSERT_TRUE(from_base64.ok());
  EXPECT_EQ(from_file->key, from_base64->key);
  EXPECT_EQ(from_file->key_id, from_base64->key_id);

  // The key the project ships with has to parse too.
  const auto project = parse_minisign_public_key(lib::kUpdaterPublicKey);
  ASSERT_TRUE(project.ok());
  // Empty text, a bare base64 string and a key file with a far too short key line must all give
  // kKeyUnreadable.
  for (const char* bad : {"", "bm90IGEga2V5", "untrusted comment: x\nRWQ=\n"}) {
    EXPECT_EQ(parse_minisign_public_key(bad).error_text(), kKeyUnreadable) << bad;
  }
}

}  // namespace
}  // namespace qora::update
