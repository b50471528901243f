#include "update/install_journal.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "util/durable_write.hpp"
#include "util/file_descriptor.hpp"
#include "util/read_file.hpp"

namespace qora::update {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view kMoveFailed = "remplacement impossible : ";
constexpr std::string_view kUndoFailed = "remise en place impossible : ";
constexpr std::string_view kJournalNotWritten =
    "journal d\u2019installation impossible \u00e0 \u00e9crire";
constexpr std::string_view kJournalUnreadable = "journal d\u2019installation illisible : ";
// Where each path of the plan lies: the unpacking folder, or the prefix it sits in.
constexpr std::string_view kInStaging = "decompression";
constexpr std::string_view kInPrefix = "prefixe";

Status system_error_of(std::string_view what, const fs::path& path) {
  return error(std::string(what) + path.string() + " (" + std::strerror(errno) + ")");
}

// `path` relative to `base`, when it lies inside it.
std::optional<fs::path> inside(const fs::path& path, const fs::path& base) {
  const fs::path relative = path.lexically_relative(base);
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  return relative;
}

std::optional<json> path_record(const fs::path& path, const fs::path& staging,
                                const fs::path& prefix) {
  // The unpacking folder lies in the prefix: it is looked for first.
  if (auto relative = inside(path, staging)) return json::array({kInStaging, relative->string()});
  if (auto relative = inside(path, prefix)) return json::array({kInPrefix, relative->string()});
  return std::nullopt;
}

// A path of the journal, only inside the unpacking folder or the prefix.
std::optional<fs::path> read_path(const json& record, const fs::path& staging,
                                  const fs::path& prefix) {
  if (!record.is_array() || record.size() != 2 || !record[0].is_string() ||
      !record[1].is_string()) {
    return std::nullopt;
  }
  const fs::path relative = record[1].get<std::string>();
  if (relative.empty() || relative.is_absolute()) return std::nullopt;
  for (const auto& part : relative) {
    if (part == ".." || part == ".") return std::nullopt;
  }
  const std::string base = record[0].get<std::string>();
  if (base == kInStaging) return staging / relative;
  if (base == kInPrefix) return prefix / relative;
  return std::nullopt;
}

std::optional<std::string> journal_text(const InstallPlan& plan, const fs::path& staging,
                                        const fs::path& prefix) {
  json moves = json::array();
  for (const Move& move : plan.moves) {
    auto from = path_record(move.from, staging, prefix);
    auto to = path_record(move.to, staging, prefix);
    std::optional<json> kept = json(nullptr);
    if (!move.kept.empty()) kept = path_record(move.kept, staging, prefix);
    if (!from || !to || !kept) return std::nullopt;
    moves.push_back({{"de", *from},
                     {"vers", *to},
                     {"dossier", move.folder},
                     {"echange", move.exchange},
                     {"garde", *kept},
                     {"appareil", move.moved.device},
                     {"inode", move.moved.inode}});
  }
  json made = json::array();
  for (const fs::path& folder : plan.made_folders) {
    auto record = path_record(folder, staging, prefix);
    if (!record) return std::nullopt;
    made.push_back(*record);
  }
  try {
    return json{{"deplacements", moves}, {"dossiers_crees", made}}.dump();
  } catch (const json::exception&) {
    return std::nullopt;  // a name that is not UTF-8
  }
}

std::optional<InstallPlan> read_journal(const fs::path& staging, const fs::path& prefix) {
  auto text = read_configuration_file(staging / kJournalName);
  if (!text) return std::nullopt;
  const json journal = json::parse(*text, nullptr, false);
  if (!journal.is_object() || !journal.contains("deplacements") ||
      !journal["deplacements"].is_array() || !journal.contains("dossiers_crees") ||
      !journal["dossiers_crees"].is_array()) {
    return std::nullopt;
  }
  InstallPlan plan;
  for (const json& record : journal["deplacements"]) {
    if (!record.is_object()) return std::nullopt;
    Move move;
    auto from = read_path(record.value("de", json()), staging, prefix);
    auto to = read_path(record.value("vers", json()), staging, prefix);
    if (!from || !to) return std::nullopt;
    move.from = *from;
    move.to = *to;
    const json kept = record.value("garde", json());
    if (!kept.is_null()) {
      auto path = read_path(kept, staging, prefix);
      if (!path) return std::nullopt;
      move.kept = *path;
    }
    const json folder = record.value("dossier", json());
    const json exchange = record.value("echange", json());
    const json device = record.value("appareil", json());
    const json inode = record.value("inode", json());
    if (!folder.is_boolean() || !exchange.is_boolean() || !device.is_number_unsigned() ||
        !inode.is_number_unsigned()) {
      return std::nullopt;
    }
    move.folder = folder.get<bool>();
    move.exchange = exchange.get<bool>();
    move.moved = {device.get<std::uint64_t>(), inode.get<std::uint64_t>()};
    plan.moves.push_back(std::move(move));
  }
  for (const json& record : journal["dossiers_crees"]) {
    auto folder = read_path(record, staging, prefix);
    if (!folder) return std::nullopt;
    plan.made_folders.push_back(*folder);
  }
  return plan;
}

// A move was made when what it moves stands at its destination. Asked last move first, each
// while the moves after it are undone, the files are as that move left them, or as they were
// before it.
bool was_made(const Move& move) { return identity_of(move.to) == move.moved; }

bool undo(const Move& move, const Renames& renames) {
  if (move.exchange) return renames.exchange(move.from, move.to);
  if (!move.kept.empty()) return renames.rename(move.kept, move.to);
  return renames.rename(move.to, move.from);
}

bool keep(const fs::path& file, const fs::path& copy) {
  if (::link(file.c_str(), copy.c_str()) == 0) return true;
  std::error_code failed;
  fs::copy(file, copy, fs::copy_options::copy_symlinks, failed);
  return !failed;
}

// Everything unpacked must be on disk before a rename can make it the installed release: after
// a power cut the moves made would otherwise name files that hold nothing.
bool flush_file_system(const fs::path& folder) {
  Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.valid() && ::syncfs(fd.get()) == 0;
}

}  // namespace

Status move_failed(const fs::path& path, std::string_view reason) {
  return error(std::string(kMoveFailed) + path.string() + " (" + std::string(reason) + ")");
}

bool Renames::rename(const fs::path& from, const fs::path& to) const {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool Renames::exchange(const fs::path& a, const fs::path& b) const {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

std::optional<FileIdentity> identity_of(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

Status write_journal(const fs::path& staging, const fs::path& prefix, const InstallPlan& plan) {
  const auto text = journal_text(plan, staging, prefix);
  if (!text || !flush_file_system(staging)) return error(std::string(kJournalNotWritten));
  return replace_file_durably(staging / kJournalName, *text, kJournalNotWritten);
}

bool has_journal(const fs::path& staging) {
  std::error_code failed;
  return fs::exists(fs::symlink_status(staging / kJournalName, failed));
}

void remove_journal(const fs::path& staging) {
  std::error_code ignored;
  fs::remove(staging / kJournalName, ignored);
}

Status apply_move(const Move& move, const Renames& renames) {
  std::error_code failed;
  const fs::path folder = move.to.parent_path();
  fs::create_directories(folder, failed);
  if (failed) return move_failed(folder, failed.message());
  if (move.exchange) {
    if (renames.exchange(move.from, move.to)) return success();
    return move_failed(move.to, std::strerror(errno));
  }
  // The replaced file keeps a second name, byte for byte, until the install is over; the file
  // itself stays in place until the rename replaces it in one step.
  if (!move.kept.empty()) {
    fs::create_directories(move.kept.parent_path(), failed);
    if (failed || !keep(move.to, move.kept)) return move_failed(move.to, std::strerror(errno));
  }
  if (renames.rename(move.from, move.to)) return success();
  return move_failed(move.to, std::strerror(errno));
}

Status undo_moves(const InstallPlan& plan, const Renames& renames) {
  for (auto it = plan.moves.rbegin(); it != plan.moves.rend(); ++it) {
    if (was_made(*it) && !undo(*it, renames)) return system_error_of(kUndoFailed, it->to);
  }
  // Deepest first: a folder goes only once it is empty again.
  std::vector<fs::path> made = plan.made_folders;
  std::sort(made.begin(), made.end(), [](const fs::path& a, const fs::path& b) {
    return a.native().size() > b.native().size();
  });
  std::error_code ignored;
  for (const fs::path& folder : made) fs::remove(folder, ignored);
  return success();
}

Status settle_interrupted_install(const fs::path& staging, const fs::path& prefix,
                                  const Renames& renames) {
  if (!has_journal(staging)) return success();
  const auto plan = read_journal(staging, prefix);
  if (!plan) return error(std::string(kJournalUnreadable) + (staging / kJournalName).string());
  // The program moves last: once it was moved, the new release is whole and started next time.
  if (!plan->moves.empty() && !was_made(plan->moves.back())) {
    if (auto undone = undo_moves(*plan, renames); !undone) return undone;
  }
  remove_journal(staging);
  return success();
}

}  // namespace qora::update
