#pragma once
// Percent-encoding with the URL Standard's nested encode sets: each set adds characters to the
// one before it, so a component is escaped exactly as much as its position in the URL needs.
#include <string>
#include <string_view>

namespace qora::url::detail {

enum class EncodeSet {
  C0Control,     // opaque paths and opaque hosts
  Fragment,      // after "#"
  Query,         // the query of a non-special URL
  SpecialQuery,  // the query of a special URL: also "'"
  Path,          // path segments
  Userinfo,      // user name and password
  Component,     // what a single component value must escape
  FormUrlencoded,
};

bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `bytes` to `out`, each byte of the set written as "%XX" (upper-case hex). With
// `space_as_plus` a space becomes "+" (the form-urlencoded serializer).
void percent_encode_append(std::string& out, std::string_view bytes, EncodeSet set,
                           bool space_as_plus = false);

// Appends one byte, escaped when it belongs to the set.
void percent_encode_byte_append(std::string& out, unsigned char byte, EncodeSet set);

}  // namespace qora::url::detail
