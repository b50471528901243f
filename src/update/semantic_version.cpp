/*
 * Parses version text into a SemanticVersion and orders two such versions. The parser removes the
 * build part after "+" first, then the pre-release part after the first "-", and then requires
 * exactly three numeric core fields. The comparison looks at the core fields in order, then at
 * whether either side is a pre-release, then at the pre-release identifiers one by one.
 */
#include "update/semantic_version.hpp"

#include <algorithm>
#include <charconv>

namespace qora::update {
namespace {

// Empty text is never all digits, so an empty identifier never counts as numeric.
bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Only ASCII letters, digits and "-" are allowed, and the text must not be empty, so "1.0.0-a..b"
// is refused through its empty middle part.
bool identifier_chars(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Always returns at least one part: "a..b" gives "a", "", "b", and "" gives one empty part, which
// the callers then refuse.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// "0" is allowed but "07" is not. from_chars fails on a value too large for unsigned long, so such
// a value is refused as well.
std::optional<unsigned long> numeric(std::string_view text) {
  if (!all_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  unsigned long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Numeric identifiers reaching here have no leading zeros, so the longer digit string is the
// larger number ("10" after "9"). Equal lengths compare correctly as text, with no conversion. The
// result of compare is any sign-carrying int, and compare_versions reduces it to -1 or 1.
int compare_identifiers(const std::string& a, const std::string& b) {
  const bool a_numeric = all_digits(a);
  const bool b_numeric = all_digits(b);
  if (a_numeric && b_numeric) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
  }
  // Numeric identifiers sort before alphanumeric ones.
  if (a_numeric != b_numeric) return a_numeric ? -1 : 1;
  return a.compare(b);
}

}  // namespace

// The "+" is cut off before the "-" is looked for, so a hyphen inside the build, as in
// "1.0.0+b-1", is not read as the start of a pre-release.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    for (auto part : split(text.substr(plus + 1), '.')) {
      if (!identifier_chars(part)) return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  SemanticVersion version;
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    for (auto part : split(text.substr(dash + 1), '.')) {
      // "01" is refused as a numeric identifier with a leading zero, while "0a" passes as an
      // alphanumeric one.
      if (!identifier_chars(part) || (all_digits(part) && !numeric(part))) return std::nullopt;
      version.prerelease.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  unsigned long* fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto value = numeric(core[i]);
    if (!value) return std::nullopt;
    *fields[i] = *value;
  }
  return version;
}

int compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // A pre-release comes before the release it leads to.
  if (a.prerelease.empty() != b.prerelease.empty()) return a.prerelease.empty() ? 1 : -1;
  const std::size_t common = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (int order = compare_identifiers(a.prerelease[i], b.prerelease[i]); order != 0) {
      return order < 0 ? -1 : 1;
    }
  }
  // When all shared identifiers are equal, the shorter list is older, so 1.0.0-alpha <
  // 1.0.0-alpha.1 < 1.0.0-beta < 1.0.0.
  if (a.prerelease.size() == b.prerelease.size()) return 0;
  return a.prerelease.size() < b.prerelease.size() ? -1 : 1;
}

}  // namespace qora::update
