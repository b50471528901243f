/*
 * Builds the proposed download path from the engine's suggestion, falling back to the URL's last
 * path segment, and turns file names into valid UTF-8 text.
 */
#include "downloads/proposed_destination.hpp"

#include <limits>

#include "util/text.hpp"
#include "util/url.hpp"

namespace qora::downloads {
namespace {

std::string url_file_name(std::string_view url_text) {
  const std::optional<url::Url> url = url::parse(url_text);
  if (!url || url->has_opaque_path()) return std::string(kDefaultFileName);
  const std::string path = url->path();
  // rfind gives npos when there is no slash, and npos + 1 wraps to 0, so the whole path is taken.
  // "/a/b.pdf" gives "b.pdf", and "/dir/" gives an empty string.
  const std::string last = path.substr(path.rfind('/') + 1);
  return last.empty() ? std::string(kDefaultFileName) : last;
}

bool names_a_file(const std::filesystem::path& name) {
  return !name.empty() && name != "." && name != "..";
}

}  // namespace

std::filesystem::path proposed_destination(std::string_view engine_destination,
                                           std::string_view url,
                                           const std::filesystem::path& downloads_folder) {
  if (engine_destination.starts_with('/')) return std::filesystem::path(engine_destination);
  const std::filesystem::path engine_name = std::filesystem::path(engine_destination).filename();
  // Only the last component is kept, so a relative engine name such as "../x" becomes "x".
  if (names_a_file(engine_name)) return downloads_folder / engine_name;
  return downloads_folder / url_file_name(url);
}

std::string file_name_text(const std::filesystem::path& path) {
  // Cutting at the largest length there is keeps every character and repairs the bytes.
  return truncate_chars(path.filename().native(), std::numeric_limits<std::size_t>::max());
}

}  // namespace qora::downloads
