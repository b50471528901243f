#pragma once
// Which offered version counts as an update: one that is strictly newer than the running one in
// the order of semantic versioning, so that a service can never move a user back or reinstall
// the same release.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qora::update {

struct SemanticVersion {
  unsigned long major = 0, minor = 0, patch = 0;
  // Dot-separated identifiers after "-"; empty for a release.
  std::vector<std::string> prerelease;
};

// "MAJOR.MINOR.PATCH", optionally followed by "-pre.release" and "+build" (the build part takes
// no part in the order). Anything else, leading zeros included, is nothing.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// Negative, zero or positive as `a` is older than, as old as or newer than `b`.
int compare_versions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace qora::update
