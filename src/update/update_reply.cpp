/*
 * Turns the service's HTTP status and body into an optional PendingUpdate. A 204 means no update
 * and any status other than 200 is an error. A 200 body must be a JSON object with string version,
 * url and signature fields, where the versions parse, the URL is https and the signature is valid
 * base64. Only then is the offered version compared with the running one.
 */
#include "update/update_reply.hpp"

#include <vector>

#include <nlohmann/json.hpp>
#include <sodium.h>

#include "update/semantic_version.hpp"
#include "util/url.hpp"

namespace qora::update {
namespace {

constexpr std::string_view kUnexpectedStatus = "r\u00e9ponse inattendue du serveur (HTTP ";
constexpr std::string_view kMalformed = "r\u00e9ponse illisible du serveur des mises \u00e0 jour";

// For example, malformed("url") gives the unreadable-reply text followed by " (url)".
Error malformed(std::string_view what) {
  return error(std::string(kMalformed) + " (" + std::string(what) + ")");
}

// Returns the decoded bytes, or nothing when sodium cannot start or the text is not valid base64.
std::optional<std::string> base64_text(const std::string& text) {
  if (sodium_init() < 0) return std::nullopt;
  // Four base64 characters decode to at most three bytes, so 8 characters get a 9-byte buffer; the
  // extra 3 bytes cover input whose length is not a multiple of 4.
  std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // CR and LF are skipped, so line-wrapped base64 is accepted. Requiring the end to reach the
  // text's end refuses any trailing characters.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), "\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

}  // namespace

Result<std::optional<PendingUpdate>> read_update_reply(long status, std::string_view body,
                                                        std::string_view running_version) {
  if (status == 204) return std::optional<PendingUpdate>();
  if (status != 200) return error(std::string(kUnexpectedStatus) + std::to_string(status) + ")");

  // With exceptions off, bad JSON gives a value that is not an object, so it is refused at the
  // next line.
  const auto json = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return malformed("JSON");
  // Returns a pointer into the parsed JSON, or null when the key is missing or its value is not a
  // string.
  const auto text_field = [&](const char* key) -> const std::string* {
    const auto at = json.find(key);
    return at != json.end() && at->is_string() ? at->get_ptr<const std::string*>() : nullptr;
  };
  const std::string* version = text_field("version");
  const std::string* url = text_field("url");
  const std::string* signature = text_field("signature");
  if (!version || !url || !signature) return malformed("version, url, signature");
  // notes and pub_date may be missing, null or a string; any other type is refused. pub_date is
  // checked but never kept.
  if (json.contains("notes") && !json["notes"].is_null() && !json["notes"].is_string()) {
    return malformed("notes");
  }
  if (json.contains("pub_date") && !json["pub_date"].is_null() && !json["pub_date"].is_string()) {
    return malformed("pub_date");
  }

  const auto offered = parse_semantic_version(*version);
  const auto running = parse_semantic_version(running_version);
  // The running version must parse as well, or the reply is refused.
  if (!offered || !running) return malformed("version");
  const auto package_url = url::parse(*url);
  if (!package_url || package_url->scheme() != "https") return malformed("url");
  auto signature_file = base64_text(*signature);
  if (!signature_file) return malformed("signature");

  // An equal or older offer means no update: for example, 1.3.0-beta offered while 1.3.0 runs.
  if (compare_versions(*offered, *running) <= 0) return std::optional<PendingUpdate>();
  PendingUpdate update{.version = *version,
                       .current_version = std::string(running_version),
                       .url = package_url->href(),
                       .signature = std::move(*signature_file)};
  // Missing or null notes leave the field at its default.
  if (const std::string* notes = text_field("notes")) update.notes = *notes;
  return std::optional<PendingUpdate>(std::move(update));
}

}  // namespace qora::update
