#include "util/url_percent_encoding.hpp"

#include <array>

#include "util/url.hpp"
#include "util/url_code_points.hpp"

namespace qora::url::detail {
namespace {

constexpr int kSetCount = static_cast<int>(EncodeSet::FormUrlencoded) + 1;

constexpr bool compute_membership(unsigned char b, EncodeSet set) {
  // C0 control percent-encode set: C0 controls and everything above "~".
  if (b <= 0x1F || b > 0x7E) return true;
  if (set == EncodeSet::C0Control) return false;

  // Fragment: C0 control set plus space, ", <, >, `.
  if (set == EncodeSet::Fragment) return b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';

  // Query: C0 control set plus space, ", #, <, >.
  const bool query = b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
  if (set == EncodeSet::Query) return query;
  if (set == EncodeSet::SpecialQuery) return query || b == '\'';

  // Path: query set plus ?, ^, `, {, }.
  const bool path = query || b == '?' || b == '^' || b == '`' || b == '{' || b == '}';
  if (set == EncodeSet::Path) return path;

  // Userinfo: path set plus /, :, ;, =, @, [ to ^, |.
  const bool userinfo = path || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' ||
                        (b >= '[' && b <= '^') || b == '|';
  if (set == EncodeSet::Userinfo) return userinfo;

  // Component: userinfo set plus $ to &, +, ",".
  const bool component = userinfo || (b >= '$' && b <= '&') || b == '+' || b == ',';
  if (set == EncodeSet::Component) return component;

  // application/x-www-form-urlencoded: component set plus !, ' to ), ~.
  return component || b == '!' || (b >= '\'' && b <= ')') || b == '~';
}

using Table = std::array<std::array<bool, 256>, kSetCount>;

constexpr Table build_table() {
  Table table{};
  for (int s = 0; s < kSetCount; ++s)
    for (int b = 0; b < 256; ++b)
      table[s][b] = compute_membership(static_cast<unsigned char>(b), static_cast<EncodeSet>(s));
  return table;
}

constexpr Table kMembership = build_table();
constexpr char kHexUpper[] = "0123456789ABCDEF";

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
  return kMembership[static_cast<int>(set)][byte];
}

void percent_encode_byte_append(std::string& out, unsigned char byte, EncodeSet set) {
  if (!in_encode_set(byte, set)) {
    out.push_back(static_cast<char>(byte));
    return;
  }
  out.push_back('%');
  out.push_back(kHexUpper[byte >> 4]);
  out.push_back(kHexUpper[byte & 0xF]);
}

void percent_encode_append(std::string& out, std::string_view bytes, EncodeSet set,
                           bool space_as_plus) {
  const auto& members = kMembership[static_cast<int>(set)];
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Copy the run of bytes that stay as they are in one go.
    std::size_t run_end = i;
    while (run_end < bytes.size() && !members[static_cast<unsigned char>(bytes[run_end])])
      ++run_end;
    out.append(bytes.data() + i, run_end - i);
    if (run_end == bytes.size()) break;
    const auto byte = static_cast<unsigned char>(bytes[run_end]);
    if (space_as_plus && byte == ' ') {
      out.push_back('+');
    } else {
      const char escaped[3] = {'%', kHexUpper[byte >> 4], kHexUpper[byte & 0xF]};
      out.append(escaped, 3);
    }
    i = run_end + 1;
  }
}

}  // namespace qora::url::detail

namespace qora::url {

// Percent-decoding works on bytes: "%" followed by two hex digits becomes that byte, and any other
// "%" stays as it is, so a stray "%" never makes the text unreadable.
std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    char c = input[i];
    if (c == '%' && i + 2 < input.size()) {
      int high = detail::hex_value(input[i + 1]);
      int low = detail::hex_value(input[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace qora::url
