#pragma once
// The answers of the file service: compact JSON with keys in ascending byte order, the bytes of a
// document with its name and token, or nothing at all for a cancelled dialog.
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/platform.hpp"

namespace qora::files {

platform::SchemeResponse json_reply(int status, const nlohmann::json& value);
platform::SchemeResponse json_error(int status, std::string_view message);
// {"ok":true}
platform::SchemeResponse acknowledgement();
// {"dossier": parent folder, "jeton": token, "nom": file name}
nlohmann::json file_info_json(const std::filesystem::path& path, std::string_view token);
platform::SchemeResponse file_bytes_reply(const std::filesystem::path& path,
                                          std::string_view token, std::string bytes);
// 204, no header, no body.
platform::SchemeResponse cancelled_dialog_reply();

}  // namespace qora::files
