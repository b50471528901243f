/*
 * Builds the service's answers: JSON replies that are never cached, document bytes with name and
 * token headers, and an empty 204 for a cancelled dialog.
 */
#include "files/file_replies.hpp"

#include "files/file_names.hpp"
#include "files/path_text.hpp"
#include "util/utf8.hpp"

namespace qora::files {

platform::SchemeResponse json_reply(int status, const nlohmann::json& value) {
  // nlohmann::json keeps object keys sorted, which is the order the pages expect.
  return {status,
          "application/json; charset=utf-8",
          {{"Cache-Control", "no-store"}},
          value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

platform::SchemeResponse json_error(int status, std::string_view message) {
  return json_reply(status, nlohmann::json{{"detail", to_valid_utf8(message)}});
}

platform::SchemeResponse acknowledgement() { return json_reply(200, nlohmann::json{{"ok", true}}); }

nlohmann::json file_info_json(const std::filesystem::path& path, std::string_view token) {
  // The keys are listed here in the same sorted order that dump emits.
  return nlohmann::json{{"dossier", parent_text(path)},
                        {"jeton", to_valid_utf8(token)},
                        {"nom", file_name_text(path)}};
}

platform::SchemeResponse file_bytes_reply(const std::filesystem::path& path,
                                          std::string_view token, std::string bytes) {
  return {200,
          "application/octet-stream",
          {{"Cache-Control", "no-store"},
           {"X-QORA-Nom", form_urlencode_name(file_name_text(path))},
           {"X-QORA-Jeton", std::string(token)}},
          std::move(bytes)};
}

platform::SchemeResponse cancelled_dialog_reply() { return {204, "", {}, ""}; }

}  // namespace qora::files
