#pragma once
// Helpers of the updater's tests: a temporary folder, a minisign key pair made at test time with
// Debian's minisign, release packages built in memory with libarchive, and HTTP answers for the
// local HTTPS servers of the probe's tests.
#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"

namespace qora::update::testing {

using qora::testing::read_text;
using qora::testing::TempFolder;
using qora::testing::write_text;

// Every file, folder and link under `root`, with the bytes of the files and the targets of the
// links, so that two trees compare byte for byte.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = std::filesystem::relative(entry.path(), root).generic_string();
    if (entry.is_symlink()) {
      tree[name] = "link " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      tree[name] = "folder";
    } else {
      tree[name] = read_text(entry.path());
    }
  }
  return tree;
}

// A key pair of Debian's minisign, made in a folder of its own.
class MinisignKeys {
 public:
  MinisignKeys() {
    run("minisign -G -W -f -p '" + public_path().string() + "' -s '" + secret_path().string() +
        "' >/dev/null");
  }
  std::filesystem::path public_path() const { return folder_ / "key.pub"; }
  std::filesystem::path secret_path() const { return folder_ / "key.sec"; }
  std::string public_key_file() const { return read_text(public_path()); }

  // The signature file of `content` saved under `file_name`; minisign's own trusted comment
  // (which names the file) unless `trusted_comment` is given.
  std::string sign(const std::string& content, const std::string& file_name, bool legacy = false,
                   std::optional<std::string> trusted_comment = std::nullopt) const {
    const auto file = folder_ / file_name;
    write_text(file, content);
    const auto signature = folder_ / (file_name + ".minisig");
    std::string command = "minisign -S " + std::string(legacy ? "-l " : "") + "-s '" +
                          secret_path().string() + "' -m '" + file.string() + "' -x '" +
                          signature.string() + "'";
    if (trusted_comment) command += " -t '" + *trusted_comment + "'";
    run(command + " >/dev/null");
    return read_text(signature);
  }

 private:
  static void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  }
  TempFolder folder_;
};

struct Entry {
  std::string path;
  std::string content;  // file bytes, or the target of a link
  unsigned type = AE_IFREG;
  unsigned mode = 0644;
  std::string hardlink;
  // For a sparse file: its declared size, of which `content` is the last bytes and the rest a hole.
  std::int64_t sparse_size = 0;
};

// Packages are made as CPack makes them on a build machine, in a UTF-8 locale, whatever the
// locale of the test.
class Utf8Thread {
 public:
  Utf8Thread() : utf8_(::newlocale(LC_ALL_MASK, "C.UTF-8", locale_t{})), before_(::uselocale(utf8_)) {}
  ~Utf8Thread() {
    ::uselocale(before_);
    ::freelocale(utf8_);
  }

 private:
  locale_t utf8_;
  locale_t before_;
};

inline std::string make_tgz(const std::vector<Entry>& entries) {
  const Utf8Thread utf8;
  std::vector<char> buffer(64 * 1024 * 1024);
  size_t used = 0;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, e.mode);
    if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.content.c_str());
    if (!e.hardlink.empty()) archive_entry_set_hardlink(entry, e.hardlink.c_str());
    if (e.type == AE_IFCHR) archive_entry_set_rdev(entry, makedev(1, 3));
    const bool data = e.type == AE_IFREG && e.hardlink.empty();
    archive_entry_set_size(entry, data ? static_cast<la_int64_t>(e.content.size()) : 0);
    if (e.sparse_size > 0) {
      archive_entry_set_size(entry, e.sparse_size);
      const auto stored = static_cast<la_int64_t>(e.content.size());
      archive_entry_sparse_add_entry(entry, e.sparse_size - stored, stored);
    }
    archive_write_header(writer, entry);
    if (data) archive_write_data(writer, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return std::string(buffer.data(), used);
}

// A program for this machine: the ELF header of the running test program (its class, byte
// order and processor), followed by `marker`. Enough for the install's check; never run.
inline std::string program_bytes(const std::string& marker) {
  std::ifstream self("/proc/self/exe", std::ios::binary);
  std::string header(64, '\0');
  self.read(header.data(), static_cast<std::streamsize>(header.size()));
  return header + marker;
}

// A release as `cmake --install` lays it out; `marker` makes each release's files its own.
inline std::vector<Entry> release_entries(const std::string& marker) {
  return {
      {"bin/", "", AE_IFDIR, 0755},
      {"bin/qora-vantrel", program_bytes(marker), AE_IFREG, 0755},
      {"share/qora-vantrel/", "", AE_IFDIR, 0755},
      {"share/qora-vantrel/standalone/pages/home.html", "<p>" + marker + "</p>"},
      {"share/applications/org.qora.vantrel.desktop.desktop", "[Desktop Entry]\n#" + marker},
      {"share/icons/hicolor/32x32/apps/qora-vantrel.png", "png " + marker},
  };
}

inline std::string http_answer(int status, const std::string& body,
                               const std::string& type = "application/json") {
  const std::string reason = status == 200 ? "OK" : status == 204 ? "No Content" : "Status";
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
  if (status != 204) {
    head += "Content-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  }
  return head + "Connection: close\r\n\r\n" + (status == 204 ? "" : body);
}

}  // namespace qora::update::testing
