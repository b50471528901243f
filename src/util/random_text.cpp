#include "util/random_text.hpp"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qora {

std::string random_hex(std::size_t bytes) {
  // libsodium picks the system's source once; after that a draw is a plain read of it.
  static const bool ready = sodium_init() >= 0;
  if (!ready) {
    std::fputs("libsodium: initialisation impossible\n", stderr);
    std::abort();
  }
  std::vector<unsigned char> drawn(bytes);
  randombytes_buf(drawn.data(), drawn.size());
  std::string hex(2 * bytes + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), drawn.data(), drawn.size());
  sodium_memzero(drawn.data(), drawn.size());
  hex.pop_back();
  return hex;
}

}  // namespace qora
