#pragma once
// Decoding the text of "desktop-settings.json" into the settings record, before any repair.
#include <optional>
#include <string_view>

#include "shell/settings.hpp"

namespace qora::shell {

// The record the text describes, or nullopt when the text is refused as a whole: not one JSON
// object followed by nothing but whitespace, a key twice in one object, a value of the wrong
// type (null included), a negative or fractional count, a version above 4294967295, a profile
// without "url", a window without "width" or "height". Unknown keys are skipped with their
// values. A missing "version" reads as 0. Nothing is repaired here.
std::optional<Settings> decode_settings(std::string_view text);

}  // namespace qora::shell
