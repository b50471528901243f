#pragma once
// Helpers of the updater's tests: a temporary folder, a minisign key pair made at test time with
// Debian's minisign, release packages built in memory with libarchive, and HTTP answers for the
// local HTTPS servers of the probe's tests.
#include <archive.h>
#include <archive_entry.h>
#include <elf.h>
#include <link.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"
#include "update/install_journal.hpp"

namespace qora::update::testing {

using qora::testing::read_text;
using qora::testing::TempFolder;
using qora::testing::write_text;

// A file's bytes as a snapshot shows them: a program's are many and not text, so that a file of
// more than a line is shown by its size and a hash of its bytes.
inline std::string file_view(const std::string& bytes) {
  if (bytes.size() <= 80) return bytes;
  return std::to_string(bytes.size()) + " bytes, hash " +
         std::to_string(std::hash<std::string>{}(bytes));
}

// Every file, folder and link under `root`, with the bytes of the files (`file_view`) and the
// targets of the links, so that two trees compare byte for byte.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = std::filesystem::relative(entry.path(), root).generic_string();
    if (entry.is_symlink()) {
      tree[name] = "link " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      tree[name] = "folder";
    } else {
      tree[name] = file_view(read_text(entry.path()));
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

// The program of the test releases: a program for this machine that answers the version option
// for the version the tests offer (QORA_STUB_VERSION), followed by `marker`, which makes each
// release's program its own without changing what it does.
inline std::string program_bytes(const std::string& marker) {
  return read_text(QORA_RELEASE_PROGRAM_STUB) + marker;
}

// The mark at the end of a stand-in program that never answers.
inline constexpr const char* kNeverAnswers = QORA_STUB_NEVER_ANSWERS;

// The stand-in program, its interpreter (the dynamic loader named in PT_INTERP) replaced by a
// path that does not exist, as on a computer without that loader.
inline std::string program_without_interpreter() {
  std::string bytes = read_text(QORA_RELEASE_PROGRAM_STUB);
  ElfW(Ehdr) header{};
  std::memcpy(&header, bytes.data(), sizeof header);
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment{};
    std::memcpy(&segment, bytes.data() + header.e_phoff + i * header.e_phentsize, sizeof segment);
    if (segment.p_type != PT_INTERP) continue;
    const std::string absent = "/qora-absent/ld.so";
    if (absent.size() >= segment.p_filesz) throw std::runtime_error("interpreter path too short");
    std::memset(bytes.data() + segment.p_offset, 0, segment.p_filesz);
    std::memcpy(bytes.data() + segment.p_offset, absent.data(), absent.size());
    return bytes;
  }
  throw std::runtime_error("the stand-in program names no interpreter");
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

// Renames of an install that goes wrong twice: the program cannot be renamed (the disk failed),
// and putting the old resource folder back fails too.
class FailingTwice : public Renames {
 public:
  bool rename(const Place& from, const Place& to) const override {
    if (to.path.filename() == "qora-vantrel" && to.path.parent_path().filename() == "bin") {
      return failed();
    }
    return Renames::rename(from, to);
  }
  bool exchange(const Place& a, const Place& b) const override {
    if (exchanges_++ > 0) return failed();
    return Renames::exchange(a, b);
  }

 private:
  static bool failed() {
    errno = EIO;
    return false;
  }
  mutable int exchanges_ = 0;
};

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
