#include "update/install_journal.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <system_error>
#include <variant>

#include <nlohmann/json.hpp>

#include "util/durable_write.hpp"
#include "util/file_descriptor.hpp"
#include "util/folder_beneath.hpp"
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
constexpr std::string_view kJournalRefused =
    "journal d\u2019installation d\u2019un autre utilisateur, ou que d\u2019autres peuvent "
    "modifier : ";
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
                     {"inode", move.moved.inode},
                     {"droits", move.permissions ? json(*move.permissions) : json(nullptr)}});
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

std::optional<InstallPlan> read_journal(const std::string& text, const fs::path& staging,
                                        const fs::path& prefix) {
  const json journal = json::parse(text, nullptr, false);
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
    const json inode = record.value("inode", json());
    if (!folder.is_boolean() || !exchange.is_boolean() || !inode.is_number_unsigned()) {
      return std::nullopt;
    }
    move.folder = folder.get<bool>();
    move.exchange = exchange.get<bool>();
    move.moved.inode = inode.get<std::uint64_t>();
    const json permissions = record.value("droits", json());
    if (permissions.is_number_unsigned() && permissions.get<std::uint64_t>() <= 07777) {
      move.permissions = permissions.get<std::uint32_t>();
    } else if (!permissions.is_null()) {
      return std::nullopt;
    }
    plan.moves.push_back(std::move(move));
  }
  for (const json& record : journal["dossiers_crees"]) {
    auto folder = read_path(record, staging, prefix);
    if (!folder) return std::nullopt;
    plan.made_folders.push_back(*folder);
  }
  return plan;
}

// What stands at `place` itself (a link is not followed), or nothing.
std::optional<struct stat> standing_at(const Place& place) {
  struct stat standing {};
  if (::fstatat(place.folder.get(), place.name.c_str(), &standing, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  return standing;
}

// Whether what `move` moves stands at `path`: the same inode, a folder where a folder moved.
// Not the device number: a disk may come back under another one after a reboot (loop and
// device-mapper devices, USB disks, btrfs, network file systems), while a rename never leaves its
// file system, whose inodes stay.
bool moved_stands_at(const Move& move, const fs::path& path, const InstallFolders& folders) {
  const auto place = folders.place(path);
  const auto standing = place ? standing_at(*place) : std::nullopt;
  return standing && standing->st_ino == move.moved.inode &&
         S_ISDIR(standing->st_mode) == move.folder;
}

// A move was made when what it moves stands at its destination. Asked last move first, each
// while the moves after it are undone, the files are as that move left them, or as they were
// before it.
bool was_made(const Move& move, const InstallFolders& folders) {
  return moved_stands_at(move, move.to, folders);
}

// Renames the folder at `from`, which goes over into another folder, with its owner's writing on
// it for the move (see `Move::permissions`); it gets back the permissions it had.
bool rename_folder(const Place& from, const Place& to, const Renames& renames) {
  const auto folder = standing_at(from);
  if (!folder || !S_ISDIR(folder->st_mode) || (folder->st_mode & S_IWUSR) != 0) {
    return renames.rename(from, to);
  }
  const mode_t permissions = folder->st_mode & 07777;
  // Another user's folder keeps its mode, and the rename says why it cannot move.
  (void)::fchmodat(from.folder.get(), from.name.c_str(), permissions | S_IWUSR,
                   AT_SYMLINK_NOFOLLOW);
  const bool moved = renames.rename(from, to);
  const int failure = errno;
  const Place& now = moved ? to : from;
  (void)::fchmodat(now.folder.get(), now.name.c_str(), permissions, AT_SYMLINK_NOFOLLOW);
  errno = failure;
  return moved;
}

// The rename of `move` from `from` to `to`, or of its undoing from `to` to `from`.
bool rename_for(const Move& move, const Place& from, const Place& to, const Renames& renames) {
  if (move.exchange) return renames.exchange(from, to);
  if (move.folder) return rename_folder(from, to, renames);
  return renames.rename(from, to);
}

// Swapped folders are swapped back, a moved piece goes back, a replaced file comes back from
// its second name. False with errno set.
bool undo(const Move& move, const InstallFolders& folders, const Renames& renames) {
  const bool from_kept = !move.exchange && !move.kept.empty();
  const auto source = folders.place(move.exchange ? move.from : from_kept ? move.kept : move.to);
  if (!source) return false;
  const auto target = folders.place(move.exchange || from_kept ? move.to : move.from);
  if (!target) return false;
  return rename_for(move, *source, *target, renames);
}

// A folder that a kill left with the writing it was given for its move gets its own
// permissions back, wherever the settling left it.
void restore_permissions(const Move& move, const InstallFolders& folders) {
  if (!move.permissions) return;
  for (const fs::path& path : {move.from, move.to}) {
    if (!moved_stands_at(move, path, folders)) continue;
    if (const auto place = folders.place(path)) {
      (void)::fchmodat(place->folder.get(), place->name.c_str(), *move.permissions,
                       AT_SYMLINK_NOFOLLOW);
    }
    return;
  }
}

// A second name for the regular file at `file`, or a copy where the file system has no hard
// links; a link is never followed.
bool keep(const Place& file, const Place& copy) {
  if (::linkat(file.folder.get(), file.name.c_str(), copy.folder.get(), copy.name.c_str(), 0) ==
      0) {
    return true;
  }
  const Descriptor source(
      ::openat(file.folder.get(), file.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!source.valid() || ::fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  Descriptor target(::openat(copy.folder.get(), copy.name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             info.st_mode & 07777));
  if (!target.valid()) return false;
  if (const int failure = copy_from_start(source.get(), target.get())) {
    errno = failure;
    return false;
  }
  const int failure = target.close();
  errno = failure;
  return failure == 0;
}

// Everything unpacked must be on disk before a rename can make it the installed release: after
// a power cut the moves made would otherwise name files that hold nothing.
bool flush_file_system(const fs::path& folder) {
  Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.valid() && ::syncfs(fd.get()) == 0;
}

// The journal of the open unpacking folder `staging`, when this user can trust it: the folder
// is this user's and no one else may write it, and the journal is a regular file of this user's
// that no one else may write, or reach to write it.
std::optional<std::string> trusted_journal(int staging) {
  struct stat folder {};
  if (::fstat(staging, &folder) != 0 || folder.st_uid != ::geteuid() ||
      (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return std::nullopt;
  }
  const Descriptor file(::openat(staging, std::string(kJournalName).c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat journal {};
  if (!file.valid() || ::fstat(file.get(), &journal) != 0 || !S_ISREG(journal.st_mode) ||
      journal.st_uid != ::geteuid()) {
    return std::nullopt;
  }
  // The group and the others write a file only in a folder they may enter.
  const mode_t reachable = ((folder.st_mode & S_IXGRP) ? S_IWGRP : 0) |
                           ((folder.st_mode & S_IXOTH) ? S_IWOTH : 0);
  if ((journal.st_mode & reachable) != 0) return std::nullopt;
  auto text = read_open_file(file.get(), static_cast<std::uint64_t>(journal.st_size),
                             kMaxConfigurationFileBytes);
  if (auto* bytes = std::get_if<std::string>(&text)) return std::move(*bytes);
  return std::nullopt;
}

}  // namespace

Status move_failed(const fs::path& path, std::string_view reason) {
  return error(std::string(kMoveFailed) + path.string() + " (" + std::string(reason) + ")");
}

bool Renames::rename(const Place& from, const Place& to) const {
  return ::renameat(from.folder.get(), from.name.c_str(), to.folder.get(), to.name.c_str()) == 0;
}

bool Renames::exchange(const Place& a, const Place& b) const {
  return ::renameat2(a.folder.get(), a.name.c_str(), b.folder.get(), b.name.c_str(),
                     RENAME_EXCHANGE) == 0;
}

InstallFolders::InstallFolders(Descriptor prefix, Descriptor staging, fs::path prefix_path,
                               fs::path staging_path)
    : prefix_(std::move(prefix)),
      staging_(std::move(staging)),
      prefix_path_(std::move(prefix_path)),
      staging_path_(std::move(staging_path)) {}

std::optional<InstallFolders> InstallFolders::open(const fs::path& staging,
                                                   const fs::path& prefix) {
  const auto name = inside(staging, prefix);
  if (!name || std::distance(name->begin(), name->end()) != 1) {
    errno = EINVAL;
    return std::nullopt;
  }
  Descriptor opened_prefix(::open(prefix.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!opened_prefix.valid()) return std::nullopt;
  FolderBeneath opened_staging = open_folder_beneath(opened_prefix.get(), *name);
  if (!opened_staging.folder.valid()) {
    errno = opened_staging.error;
    return std::nullopt;
  }
  return InstallFolders(std::move(opened_prefix), std::move(opened_staging.folder), prefix,
                        staging);
}

std::optional<std::pair<int, fs::path>> InstallFolders::beneath(const fs::path& path) const {
  // The unpacking folder lies in the prefix: it is looked for first. Either folder itself is
  // reached by an empty path.
  for (const auto& [folder, base] : {std::pair(staging_.get(), &staging_path_),
                                     std::pair(prefix_.get(), &prefix_path_)}) {
    if (auto relative = inside(path, *base)) {
      return std::pair(folder, *relative == "." ? fs::path() : *relative);
    }
  }
  return std::nullopt;
}

std::optional<Place> InstallFolders::place(const fs::path& path, bool make) const {
  const auto found = beneath(path);
  const fs::path name = found ? found->second.filename() : fs::path();
  if (name.empty() || name == "." || name == "..") {
    errno = EINVAL;
    return std::nullopt;
  }
  FolderBeneath folder = open_folder_beneath(found->first, found->second.parent_path(), make);
  if (!folder.folder.valid()) {
    errno = folder.error;
    return std::nullopt;
  }
  return Place{std::move(folder.folder), name.string(), path};
}

bool InstallFolders::reaches(const fs::path& folder) const {
  const auto found = beneath(folder);
  if (!found) {
    errno = EINVAL;
    return false;
  }
  const FolderBeneath reached = open_folder_beneath(found->first, found->second);
  errno = reached.error;
  return reached.folder.valid();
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

Status apply_move(const Move& move, const InstallFolders& folders, const Renames& renames) {
  const auto target = folders.place(move.to, true);
  if (!target) return move_failed(move.to.parent_path(), std::strerror(errno));
  const auto source = folders.place(move.from);
  if (!source) return move_failed(move.from, std::strerror(errno));
  // The replaced file keeps a second name, byte for byte, until the install is over; the file
  // itself stays in place until the rename replaces it in one step.
  if (!move.exchange && !move.kept.empty()) {
    const auto kept = folders.place(move.kept, true);
    if (!kept || !keep(*target, *kept)) return move_failed(move.to, std::strerror(errno));
  }
  if (!rename_for(move, *source, *target, renames)) {
    return move_failed(move.to, std::strerror(errno));
  }
  return success();
}

Status undo_moves(const InstallPlan& plan, const InstallFolders& folders, const Renames& renames) {
  for (auto it = plan.moves.rbegin(); it != plan.moves.rend(); ++it) {
    if (was_made(*it, folders) && !undo(*it, folders, renames)) {
      return system_error_of(kUndoFailed, it->to);
    }
  }
  // Deepest first: a folder goes only once it is empty again, and only a folder goes.
  std::vector<fs::path> made = plan.made_folders;
  std::sort(made.begin(), made.end(), [](const fs::path& a, const fs::path& b) {
    return a.native().size() > b.native().size();
  });
  for (const fs::path& folder : made) {
    if (const auto place = folders.place(folder)) {
      (void)::unlinkat(place->folder.get(), place->name.c_str(), AT_REMOVEDIR);
    }
  }
  return success();
}

Status settle_interrupted_install(const fs::path& staging, const fs::path& prefix,
                                  const Renames& renames) {
  if (!has_journal(staging)) return success();
  const auto folders = InstallFolders::open(staging, prefix);
  const auto text = folders ? trusted_journal(folders->staging_folder()) : std::nullopt;
  if (!text) return error(std::string(kJournalRefused) + (staging / kJournalName).string());
  const auto plan = read_journal(*text, staging, prefix);
  if (!plan) return error(std::string(kJournalUnreadable) + (staging / kJournalName).string());
  // The program moves last: once it was moved, the new release is whole and started next time.
  if (!plan->moves.empty() && !was_made(plan->moves.back(), *folders)) {
    if (auto undone = undo_moves(*plan, *folders, renames); !undone) return undone;
  }
  for (const Move& move : plan->moves) restore_permissions(move, *folders);
  (void)::unlinkat(folders->staging_folder(), std::string(kJournalName).c_str(), 0);
  return success();
}

}  // namespace qora::update
