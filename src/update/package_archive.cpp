/*
 * Reads a gzip tar held in memory with libarchive, one header at a time. For each entry it cleans
 * the path, checks it against the application's paths, refuses links and special files, counts it
 * against the limits, and then creates its folder or writes its file under the destination. The
 * first refused entry ends the unpacking with its message, and whatever was written before it
 * stays for the caller to remove. `Utf8Names` keeps the thread in a UTF-8 locale for the whole
 * read, so the names checked are the ones stored in the package.
 */
#include "update/package_archive.hpp"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

#include "util/durable_write.hpp"
#include "util/file_descriptor.hpp"

namespace qora::update {
namespace {

constexpr std::string_view kUnreadable = "paquet illisible";
constexpr std::string_view kForbiddenPath = "le paquet contient un chemin interdit : ";
constexpr std::string_view kForbiddenType = "le paquet contient un fichier sp\u00e9cial : ";
constexpr std::string_view kLink = "le paquet contient un lien symbolique : ";
constexpr std::string_view kTooLarge = "le paquet d\u00e9compress\u00e9 est trop volumineux";
constexpr std::string_view kTooMany = "le paquet contient trop de fichiers";
constexpr std::string_view kWriteFailed = "\u00e9criture impossible : ";

// Splits at each "/", so "a//b" gives "a", "" and "b"; the empty component is then seen, and
// refused, by `clean_relative`.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const auto end = path.find('/');
    parts.push_back(path.substr(0, end));
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  return parts;
}

// The entry's path without a leading "./" and a trailing "/", or nothing when it is absolute,
// empty or holds an empty, "." or ".." component.
std::optional<std::string> clean_relative(std::string_view path) {
  while (path.starts_with("./")) path.remove_prefix(2);
  while (path.ends_with('/')) path.remove_suffix(1);
  // For example, "./share/x/" becomes "share/x", while "/etc/x", "a/../b" and "a//b" give nothing.
  if (path.empty() || path.front() == '/') return std::nullopt;
  for (auto part : components(path)) {
    if (part.empty() || part == "." || part == "..") return std::nullopt;
  }
  return std::string(path);
}

bool starts_with_name(std::string_view name) {
  // A prefix match: any file whose name starts with either name counts as the application's,
  // whatever follows.
  return name.starts_with("qora-vantrel") || name.starts_with("org.qora.vantrel");
}

// Folders that lead to the application's own paths.
bool is_leading_folder(std::string_view path) {
  const auto parts = components(path);
  // Only these exact folders pass, plus hicolor's size folders and their "apps" folder:
  // "share/icons/hicolor/48x48" has four components and "share/icons/hicolor/48x48/apps" has five.
  if (path == "bin" || path == "share" || path == "share/applications" ||
      path == "share/icons" || path == "share/icons/hicolor" || path == "share/metainfo") {
    return true;
  }
  // share/icons/hicolor/<size> and share/icons/hicolor/<size>/apps
  if (parts.size() == 4 && path.starts_with("share/icons/hicolor/")) return true;
  return parts.size() == 5 && path.starts_with("share/icons/hicolor/") && parts[4] == "apps";
}

bool inside_resources(std::string_view path) {
  // The slash keeps out a sibling whose name merely starts with the resource folder's name.
  return path == kResourcePath || path.starts_with(std::string(kResourcePath) + "/");
}

struct ReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};

// libarchive gives names in the thread's locale. Read under a UTF-8 locale for this thread
// only, the names come as the package stores them; under "C" (or a locale that is not
// installed) non-ASCII names would not convert at all.
class Utf8Names {
 public:
  // When the locale cannot be made, nothing is switched, and the destructor then restores nothing
  // either.
  Utf8Names() : utf8_(::newlocale(LC_ALL_MASK, "C.UTF-8", locale_t{})) {
    if (utf8_) before_ = ::uselocale(utf8_);
  }
  ~Utf8Names() {
    if (!utf8_) return;
    ::uselocale(before_);
    ::freelocale(utf8_);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t utf8_;
  locale_t before_{};
};

Status write_file(archive* reader, const std::filesystem::path& target, mode_t mode,
                  const std::string& name) {
  // O_EXCL and O_NOFOLLOW refuse a file or a link already at the target, so a repeated entry
  // cannot overwrite a file or write through a link.
  Descriptor fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.valid()) return error(std::string(kWriteFailed) + name);
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  for (;;) {
    const int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) return error(std::string(kUnreadable));
    // Each block is written at its own offset, so ranges skipped between blocks stay holes.
    if (::lseek(fd.get(), offset, SEEK_SET) < 0) return error(std::string(kWriteFailed) + name);
    if (write_all(fd.get(), std::string_view(static_cast<const char*>(block), size)) != 0) {
      return error(std::string(kWriteFailed) + name);
    }
  }
  // The creation mode went through the umask; the package's own mode is wanted.
  if (::fchmod(fd.get(), mode) != 0 || fd.close() != 0) {
    return error(std::string(kWriteFailed) + name);
  }
  return success();
}

}  // namespace

bool is_application_path(std::string_view path) {
  // The resource folder itself is not counted as a file path; only what lies below it is.
  if (path == kProgramPath || (inside_resources(path) && path != kResourcePath)) return true;
  const auto parts = components(path);
  const std::string_view name = parts.back();
  // Desktop and metadata files sit directly in their folder (three components); a deeper path
  // there fails.
  if (parts.size() == 3 && (path.starts_with("share/applications/") ||
                            path.starts_with("share/metainfo/"))) {
    return starts_with_name(name);
  }
  // Icons sit at share/icons/hicolor/<size>/apps/<name>, which is six components.
  return parts.size() == 6 && path.starts_with("share/icons/hicolor/") && parts[4] == "apps" &&
         starts_with_name(name);
}

Status extract_package(std::string_view package, const std::filesystem::path& destination,
                       const ExtractLimits& limits) {
  // Held until the function returns, so every header is read under it.
  const Utf8Names utf8;
  std::unique_ptr<archive, ReadFree> reader(archive_read_new());
  if (!reader) return error(std::string(kUnreadable));
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_memory(reader.get(), package.data(), package.size()) != ARCHIVE_OK) {
    return error(std::string(kUnreadable));
  }
  std::uint64_t total = 0;
  std::uint64_t entries = 0;
  archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) return error(std::string(kUnreadable));
    // Counted before any other check, the skipped root entry included: with the default 50000, the
    // 50001st entry fails.
    if (++entries > limits.max_entries) return error(std::string(kTooMany));
    const char* raw_name = archive_entry_pathname_utf8(entry);
    // A missing name becomes empty and is then refused as a forbidden path.
    const std::string shown = raw_name ? raw_name : "";
    const auto type = archive_entry_filetype(entry);
    // `tar -C prefix .` starts with the prefix itself.
    if (type == AE_IFDIR && (shown == "." || shown == "./")) continue;
    const auto relative = clean_relative(shown);
    if (!relative) return error(std::string(kForbiddenPath) + shown);
    const bool folder = type == AE_IFDIR;
    // A folder must lead to an application path or lie in the resource folder; a file must be an
    // application path. So "bin" passes as a folder but not as a file.
    if (folder ? !(is_leading_folder(*relative) || inside_resources(*relative))
               : !is_application_path(*relative)) {
      return error(std::string(kForbiddenPath) + shown);
    }
    // A hard-link entry is refused whatever type it declares.
    if (archive_entry_hardlink(entry) != nullptr) return error(std::string(kForbiddenType) + shown);
    // Our release packages hold none; a link would let later paths lead anywhere.
    if (type == AE_IFLNK) return error(std::string(kLink) + shown);
    const std::filesystem::path target = destination / *relative;
    std::error_code failed;
    // Parents are made even when the package does not list them as folder entries.
    std::filesystem::create_directories(target.parent_path(), failed);
    if (failed) return error(std::string(kWriteFailed) + shown);
    // Permissions for the owner and readers only: no set-user-id, set-group-id or sticky bit.
    const mode_t mode = archive_entry_perm(entry) & 0755;
    if (folder) {
      std::filesystem::create_directory(target, failed);
      // A folder that already exists passes; this check refuses a link found where a folder should
      // be.
      if (failed || std::filesystem::is_symlink(std::filesystem::symlink_status(target))) {
        return error(std::string(kWriteFailed) + shown);
      }
      continue;
    }
    if (type != AE_IFREG) return error(std::string(kForbiddenType) + shown);
    // Counted as declared, before a byte is written: a sparse file's holes fill a disk too.
    const la_int64_t size = archive_entry_size(entry);
    if (size < 0) return error(std::string(kUnreadable));
    // With the 2 GiB default, a second file that declares 1.5 GiB fails before any of its bytes is
    // written.
    total += static_cast<std::uint64_t>(size);
    if (total > limits.max_total_bytes) return error(std::string(kTooLarge));
    // The owner always gets reading and writing: 0555 in the package becomes 0755, while 0644
    // stays 0644.
    if (auto written = write_file(reader.get(), target, mode | 0600, shown); !written) {
      return written;
    }
  }
  return success();
}

}  // namespace qora::update
