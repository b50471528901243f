/*
 * Cleans text from pages into file names and extensions. Invalid characters are dropped, lengths
 * are capped on UTF-8 boundaries, and names are encoded for a header.
 */
#include "files/file_names.hpp"

#include "util/text.hpp"
#include "util/utf8.hpp"

namespace qora::files {
namespace {

// C0 controls, DEL and the C1 range 0x80 to 0x9F, compared as code points.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_forbidden_in_name(char32_t c) {
  switch (c) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
      return true;
    default:
      return is_control(c);
  }
}

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string sanitize_file_name(std::string_view text, std::size_t max_bytes) {
  std::string out;
  for (char32_t c : decode_utf8(text)) {
    if (is_forbidden_in_name(c)) continue;
    const std::size_t had = out.size();
    append_utf8(out, c);
    // The character that overflows is removed whole and the loop stops, so no later, smaller
    // character is squeezed in. With max_bytes 3, "abé" keeps "ab", since é takes two bytes.
    if (out.size() > max_bytes) {
      out.resize(had);
      break;
    }
  }
  return out;
}

std::string trim_dots(std::string_view text) {
  const std::size_t first = text.find_first_not_of('.');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of('.');
  // For "..a.b..", first is 2 and last is 4, giving "a.b".
  return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> parse_extensions(std::string_view text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t comma = text.find(',', pos);
    // The last item runs to the end of the text. An empty text yields one empty item, which is not
    // kept, so the result is empty.
    std::string_view item = text.substr(pos, comma == std::string_view::npos ? text.npos : comma - pos);
    item = trim_white_space(item);
    while (!item.empty() && item.front() == '.') item.remove_prefix(1);
    std::string extension;
    bool plain = item.size() >= 1 && item.size() <= 10;
    for (char c : item) {
      if (!is_ascii_alnum(c)) plain = false;
      // Letters are lowered while the item is checked; an item with any other character is still
      // built but then dropped.
      extension += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (plain) out.push_back(std::move(extension));
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return out;
}

std::string proposed_save_name(std::string_view proposal) {
  std::string name = sanitize_file_name(proposal, kMaxNameBytes);
  // White space, then dots, until neither is left at the ends: a proposal made only of dots and
  // spaces in any mix (". .") must not leave a blank name behind.
  for (;;) {
    std::string trimmed = trim_dots(trim_white_space(name));
    if (trimmed == name) break;
    name = std::move(trimmed);
  }
  if (name.empty()) return "document";
  return name;
}

std::optional<std::string> name_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A dot at position 0 gives nothing, so ".bashrc" has no extension, while "a." gives an empty
  // one.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string(name.substr(dot + 1));
}

std::string form_urlencode_name(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : name) {
    if (is_ascii_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      // High nibble first, then low: the byte 0xC3 becomes "%C3".
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

}  // namespace qora::files
