#pragma once
// IP address hosts. IPv4 accepts every number form browsers accept ("0x7f.1", "2130706433",
// octal "0177.0.0.1"), so that a policy comparing hosts sees the address the network will use.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qora::url::detail {

using Ipv6Address = std::array<std::uint16_t, 8>;

// Whether a domain's last label reads as a number, which makes the whole host an IPv4 address
// (or a failure when that address is invalid) rather than a name.
bool ends_in_a_number(std::string_view domain);

std::optional<std::uint32_t> parse_ipv4(std::string_view input);
std::string serialize_ipv4(std::uint32_t address);

// The text between the brackets.
std::optional<Ipv6Address> parse_ipv6(std::string_view input);
// Without brackets, with the first longest run of zero pieces compressed to "::".
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace qora::url::detail
