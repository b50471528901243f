/*
 * Checks that the embedded launcher assets match the files under ui byte for byte, in a fixed
 * order and with fixed content types. It also checks that asset lookup is exact, that HTML
 * responses carry a content security policy built from the two script hashes, that the compiled
 * identity values and the updater key layout are as expected, and that semantic version parsing is
 * strict. The two helpers read a source file and compute the CSP hash of its bytes.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <sstream>

#include "lib/config.hpp"
#include "assets/launcher_assets.hpp"

using namespace qora::lib;
using namespace qora::assets;

namespace {

std::string read_source(const std::string& relative) {
  // Opened in binary mode so the bytes compare exactly with the decompressed assets, images
  // included.
  std::ifstream in(std::string(QORA_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string hash_source(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  // SHA-256 through libsodium gives 32 bytes, which become 44 padded base64 characters; these fit
  // the 64-byte buffer with its terminator and are wrapped as a CSP 'sha256-…' source.
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char b64[64];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + b64 + "'";
}

}  // namespace

TEST(LauncherAssets, EveryAssetDecompressesToItsSourceInTheStoredOrder) {
  // The table's order is part of what is tested, not just its contents.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"/assets/kelvarin.png", "image/png"},  {"/assets/qora-mark.png", "image/png"},
      {"/styles.css", "text/css"},            {"/assets/app-icon.png", "image/png"},
      {"/platform-toolbar.js", "text/javascript"}, {"/main.js", "text/javascript"},
      {"/index.html", "text/html"}};
  ASSERT_EQ(LAUNCHER_ASSETS.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& asset = LAUNCHER_ASSETS[i];
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(asset.key, expected[i].first);
    EXPECT_EQ(asset.content_type, expected[i].second);
    auto bytes = decompress_asset(asset);
    ASSERT_TRUE(bytes.has_value());
    // Compared whole but reported by size: these are binary files.
    std::string source = read_source("ui" + expected[i].first);
    // EXPECT_TRUE is used on the comparison so a mismatch prints the two sizes instead of dumping
    // binary data.
    EXPECT_TRUE(*bytes == source) << bytes->size() << " bytes embedded, " << source.size()
                                  << " in the source folder";
    // Lookup returns a pointer to the table entry itself, not to a copy.
    EXPECT_EQ(find_launcher_asset(asset.key), &asset);
  }
}

TEST(LauncherAssets, LookupIsExactAndCaseSensitive) {
  // Each near miss returns nullptr: an empty key, the root alone, a missing leading slash,
  // different case, a trailing slash and an extra suffix.
  for (const char* key : {"", "/", "index.html", "/Index.html", "/index.html/", "/main.js.map"}) {
    EXPECT_EQ(find_launcher_asset(key), nullptr) << key;
  }
  EXPECT_FALSE(launcher_asset_response("/nope.js").has_value());
}

TEST(LauncherAssets, ScriptHashesAreThoseOfTheFilesToolbarFirst) {
  // Index 0 is the toolbar script and index 1 is main.js; the policy lists them in this order.
  EXPECT_EQ(LAUNCHER_SCRIPT_HASHES[0], hash_source(read_source("ui/platform-toolbar.js")));
  EXPECT_EQ(LAUNCHER_SCRIPT_HASHES[1], hash_source(read_source("ui/main.js")));
}

TEST(LauncherAssets, HtmlAnswersCarryThePolicyWithBothHashesAndNoFrames) {
  auto response = launcher_asset_response("/index.html");
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->content_type, "text/html");
  // The policy allows scripts from self plus both hashes and forbids frames; it must be the only
  // header on the HTML response.
  const std::string expected_policy =
      "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
      "script-src 'self' 'unsafe-inline' " +
      std::string(LAUNCHER_SCRIPT_HASHES[0]) + " " + std::string(LAUNCHER_SCRIPT_HASHES[1]) +
      "; frame-src 'none'";
  ASSERT_EQ(response->headers.size(), 1u);
  EXPECT_EQ(response->headers[0].first, "Content-Security-Policy");
  EXPECT_EQ(response->headers[0].second, expected_policy);

  auto script = launcher_asset_response("/main.js");
  ASSERT_TRUE(script.has_value());
  // Non-HTML responses carry no headers at all.
  EXPECT_TRUE(script->headers.empty());
}

TEST(CompiledConfiguration, IdentityVersionsAndKey) {
  auto context = generated_context();
  EXPECT_EQ(context.product_name, "QORA Vantrel");
  EXPECT_EQ(context.identifier, "org.qora.vantrel.desktop");
  EXPECT_EQ(context.version, "0.2.4");
  EXPECT_EQ(kShellVersion, "0.1.0");
  EXPECT_EQ(context.deep_link_schemes, std::vector<std::string>{"qora-vantrel"});
  // 4096 bytes at four bytes per pixel is 1024 pixels of RGBA.
  EXPECT_EQ(context.window_icon_rgba.size(), 4096u);
  EXPECT_EQ(kPackageInfo.description, "QORA Dalvor \u2014 application desktop d\u00e9di\u00e9e");

  // The updater key: base64 of a 114-byte minisign key file, two lines of 56 characters.
  ASSERT_EQ(context.updater_public_key.size(), 152u);
  // 152 base64 characters decode to 152 / 4 × 3 = 114 bytes, which fits this 200-byte buffer.
  std::vector<unsigned char> file(200);
  size_t length = 0;
  ASSERT_EQ(sodium_base642bin(file.data(), file.size(), context.updater_public_key.data(),
                              context.updater_public_key.size(), nullptr, &length, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  ASSERT_EQ(length, 114u);
  std::string text(file.begin(), file.begin() + length);
  // The layout is a 40-character prefix, a 16-character key id and a newline at 56, then 56 base64
  // characters at 57 to 112 and a newline at 113.
  EXPECT_EQ(text[56], '\n');
  EXPECT_EQ(text[113], '\n');
  std::string key_id = text.substr(40, 16);
  EXPECT_EQ(text.substr(0, 40), "untrusted comment: minisign public key: ");
  std::vector<unsigned char> key(64);
  size_t key_length = 0;
  ASSERT_EQ(sodium_base642bin(key.data(), key.size(), text.data() + 57, 56, nullptr, &key_length,
                              nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  // 56 base64 characters decode to 42 bytes. The test expects the first two to be 'E' and 'd' and
  // reads the next eight as the key id.
  ASSERT_EQ(key_length, 42u);
  EXPECT_EQ(key[0], 'E');
  EXPECT_EQ(key[1], 'd');
  // The comment names the key id (stored little-endian) in upper-case hexadecimal.
  char hex[17];
  // Bytes 9 down to 2 are printed in reverse order, so key[9] becomes hex[0..1]. Each snprintf
  // writes two digits plus a terminator, which is why the size is 3, and the last call puts the
  // terminator at hex[16].
  for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02X", key[2 + 7 - i]);
  EXPECT_EQ(key_id, std::string(hex));
}

TEST(CompiledConfiguration, SemanticVersionParsing) {
  auto v = parse_semantic_version("0.2.4");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->major, 0u);
  EXPECT_EQ(v->minor, 2u);
  EXPECT_EQ(v->patch, 4u);
  // Exactly three dot-separated numbers are accepted: two or four parts, a prefix, a leading zero,
  // a sign or a trailing space all give no value.
  for (const char* bad : {"", "0.2", "0.2.4.1", "v0.2.4", "0.02.4", "-1.2.3", "0.2.4 "}) {
    EXPECT_FALSE(parse_semantic_version(bad).has_value()) << bad;
  }
}
