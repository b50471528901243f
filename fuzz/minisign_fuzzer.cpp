// Reads arbitrary bytes as a minisign public key text and as a signature file over some content
// (the content is the first field, the signature file the rest). The signature file comes with a
// downloaded package from the network; only a signature made by the key may pass.
#include <string>

#include "fuzz_check.hpp"
#include "minisign_fuzz_key.hpp"
#include "update/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const qora::fuzz::FuzzKeys keys;
  static const qora::update::MinisignPublicKey key =
      qora::update::parse_minisign_public_key(qora::fuzz::public_key_line(keys)).value();

  const std::string_view text = qora::fuzz::as_text(data, size);
  (void)qora::update::parse_minisign_public_key(text);

  const std::size_t split = text.find('\0');
  const std::string_view content = split == std::string_view::npos ? "" : text.substr(0, split);
  const std::string_view signature = split == std::string_view::npos ? text : text.substr(split + 1);
  (void)qora::update::verify_minisign(content, signature, key, qora::fuzz::kSignedPackage);
  return 0;
}
