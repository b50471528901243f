#pragma once
// Secrets and identifiers drawn from the system's cryptographic random source.
#include <cstddef>
#include <string>

namespace qora {

// `bytes` random bytes as lowercase hexadecimal (twice as many characters).
std::string random_hex(std::size_t bytes);

}  // namespace qora
