// Domain to ASCII: UTS #46 processing as the URL Standard configures it (non-transitional,
// CheckBidi and CheckJoiners on, hyphens and DNS lengths unchecked unless strict), with libidn2
// doing the Unicode work on the labels that need it.
#include <idn2.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "util/url.hpp"
#include "util/url_code_points.hpp"
#include "util/utf8.hpp"

namespace qora::url {
namespace {

using detail::ascii_lower;

std::string ascii_lowercase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

// "." and the full stops UTS #46 maps to it (ideographic, fullwidth, halfwidth): labels are
// split on all four, as the mapping step would.
std::size_t separator_length_at(std::string_view s, std::size_t i) {
  if (s[i] == '.') return 1;
  std::string_view rest = s.substr(i);
  if (rest.starts_with("\xE3\x80\x82") || rest.starts_with("\xEF\xBC\x8E") ||
      rest.starts_with("\xEF\xBD\xA1"))
    return 3;
  return 0;
}

std::vector<std::string_view> split_labels(std::string_view domain) {
  std::vector<std::string_view> labels;
  std::size_t start = 0;
  for (std::size_t i = 0; i < domain.size();) {
    std::size_t separator = separator_length_at(domain, i);
    if (separator == 0) {
      ++i;
      continue;
    }
    labels.push_back(domain.substr(start, i - start));
    i += separator;
    start = i;
  }
  labels.push_back(domain.substr(start));
  return labels;
}

// The four deviation characters are the only ones transitional and non-transitional processing
// treat differently: ß, final sigma, ZERO WIDTH NON-JOINER and ZERO WIDTH JOINER.
bool has_deviation_character(std::string_view label) {
  bool found = false;
  for_each_code_point(label, [&](char32_t c) {
    found = found || c == 0xDF || c == 0x3C2 || c == 0x200C || c == 0x200D;
  });
  return found;
}

// Blocks of the right-to-left scripts (Hebrew to Arabic Extended, their presentation forms, and
// the supplementary right-to-left ranges). A domain with none of these is no "Bidi domain name",
// so the bidi rule has nothing to check in it.
bool may_hold_right_to_left(std::string_view domain) {
  bool found = false;
  for_each_code_point(domain, [&](char32_t c) {
    found = found || (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
            (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
            (c >= 0x1E800 && c <= 0x1EFFF) || c == 0x200F || c == 0x202B || c == 0x202E;
  });
  return found;
}

std::optional<std::string> run_idn2(const std::string& label, int flags) {
  char* output = nullptr;
  int rc = idn2_to_ascii_8z(label.c_str(), &output, flags);
  std::unique_ptr<char, decltype(&std::free)> owned(output, &std::free);
  if (rc != IDN2_OK || output == nullptr) return std::nullopt;
  return std::string(output);
}

// libidn2 always checks hyphens (none at either end of a label, none in third and fourth place),
// which the URL Standard leaves off. Punycode copies ASCII characters in order and encodes the
// others by position only, so each "-" can stand in as "+" (also valid and of the same bidi class)
// and be put back in the result. The swap is kept only when every "+" of the result is one of
// ours, and never when the label would read as an A-label ("xn--").
std::optional<std::string> without_hyphen_rules(std::string label) {
  std::size_t hyphens = 0;
  for (char& c : label) {
    if (c == '+') return std::nullopt;
    if (c == '-') {
      c = '+';
      ++hyphens;
    }
  }
  if (hyphens == 0) return std::nullopt;
  std::optional<std::string> ascii = run_idn2(label, IDN2_TRANSITIONAL | IDN2_NO_ALABEL_ROUNDTRIP);
  if (!ascii) return std::nullopt;
  std::size_t pluses = 0;
  for (char c : *ascii) pluses += c == '+' ? 1 : 0;
  std::string_view copied = *ascii;  // the ASCII characters punycode copied, in order
  if (copied.starts_with("xn--")) copied.remove_prefix(4);
  if (pluses != hyphens || copied.starts_with("xn++")) return std::nullopt;
  for (char& c : *ascii)
    if (c == '+') c = '-';
  return ascii;
}

// One label that is not plain ASCII (or is an A-label to check).
std::optional<std::string> label_to_ascii(std::string_view label, bool domain_is_left_to_right,
                                          bool be_strict) {
  const bool ace = is_ascii(label);
  std::string prepared = ace ? ascii_lowercase(label) : std::string(label);
  if (!ace) {
    // Since Unicode 15.1, UTS #46 maps CAPITAL SHARP S to ß; libidn2's older table still maps it
    // to "ss", which would lead to another host than the one a browser reaches.
    for (std::size_t at = prepared.find("\xE1\xBA\x9E"); at != std::string::npos;
         at = prepared.find("\xE1\xBA\x9E", at))
      prepared.replace(at, 3, "\xC3\x9F");
  }
  const int std3 = be_strict ? IDN2_USE_STD3_ASCII_RULES : 0;
  if (auto ascii = run_idn2(prepared, IDN2_NONTRANSITIONAL | std3)) return ascii;

  // libidn2's non-transitional mode also applies IDNA2008's own label rules (symbols such as
  // U+2665 are refused there), which UTS #46 does not. Its transitional mode applies UTS #46
  // mapping and validity alone. Without deviation characters both modes map alike, and without
  // right-to-left text the bidi rule has nothing to check, so there the transitional result is the
  // non-transitional one UTS #46 gives. A-labels keep libidn2's verdict: their content is unseen.
  if (ace || has_deviation_character(prepared) || !domain_is_left_to_right) return std::nullopt;
  if (auto ascii = run_idn2(prepared, IDN2_TRANSITIONAL | std3)) return ascii;
  // Strict processing checks hyphens as libidn2 does.
  if (be_strict) return std::nullopt;
  return without_hyphen_rules(prepared);
}

// Strict checks on an ASCII label: letters, digits and hyphens only, no hyphen at either end,
// no "--" in third and fourth position unless it is an A-label, at most 63 characters.
bool is_strictly_valid_label(std::string_view label) {
  if (label.empty() || label.size() > 63) return false;
  for (char c : label)
    if (!detail::is_ascii_alphanumeric(c) && c != '-') return false;
  if (label.front() == '-' || label.back() == '-') return false;
  if (label.size() >= 4 && label[2] == '-' && label[3] == '-' && !starts_with_ace_prefix(label))
    return false;
  return true;
}

bool is_strictly_valid_domain(std::string_view ascii) {
  if (ascii.ends_with('.')) ascii.remove_suffix(1);
  if (ascii.empty() || ascii.size() > 253) return false;
  for (std::string_view label : split_labels(ascii))
    if (!is_strictly_valid_label(label)) return false;
  return true;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  std::string result;
  if (!be_strict && is_ascii(domain)) {
    // An all-ASCII domain is only lower-cased: UTS #46 maps nothing else in ASCII, and A-labels
    // in it are taken as written.
    result = ascii_lowercase(domain);
  } else {
    const bool left_to_right = !may_hold_right_to_left(domain);
    bool first = true;
    for (std::string_view label : split_labels(domain)) {
      if (!first) result.push_back('.');
      first = false;
      if (is_ascii(label) && !starts_with_ace_prefix(label)) {
        result += ascii_lowercase(label);
        continue;
      }
      std::optional<std::string> ascii = label_to_ascii(label, left_to_right, be_strict);
      if (!ascii) return std::nullopt;
      result += *ascii;
    }
  }
  if (result.empty()) return std::nullopt;
  if (be_strict && !is_strictly_valid_domain(result)) return std::nullopt;
  return result;
}

}  // namespace qora::url
