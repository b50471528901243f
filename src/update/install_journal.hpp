#pragma once
// The moves that put a release in place, and their journal. Before the first move the whole
// plan is written into the unpacking folder, with the inode of every piece that moves; the files
// themselves then tell which moves were made, whatever moment a kill or a power cut chose, and
// whatever device number the disk has after a reboot. An install cut short is finished when its
// last move (the program) was made, and otherwise undone, so that the prefix holds one release
// whole: the new one or the old one.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/file_descriptor.hpp"
#include "util/result.hpp"

namespace qora::update {

// A place a plan names, reached from the prefix without following any link: the folder that
// holds it, open, and its name there. `path` names it for messages (and for tests).
struct Place {
  Descriptor folder{-1};
  std::string name;
  std::filesystem::path path;
};

// The renames that put a release in place. Tests make one of them fail, or end the process.
class Renames {
 public:
  virtual ~Renames() = default;
  // Both give false with errno set when they fail.
  virtual bool rename(const Place& from, const Place& to) const;
  // Swaps two folders in one step.
  virtual bool exchange(const Place& a, const Place& b) const;
};

// What the journal records of a piece that moves. A move is told made by the inode alone; the
// device number is recorded for the updaters that read it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// The identity of what `path` names itself (a link is not followed), or nothing.
std::optional<FileIdentity> identity_of(const std::filesystem::path& path);

// One rename of an install. `moved` is what goes from `from` to `to`. A folder that replaces one
// is exchanged with it in one step; a file that replaces one first gets a second name, `kept`,
// for the replaced file, which is put back from there when the move is undone.
struct Move {
  std::filesystem::path from;
  std::filesystem::path to;
  bool folder = false;
  bool exchange = false;
  std::filesystem::path kept;
  FileIdentity moved;
  // The permissions of a folder that goes over into another folder. Such a move rewrites the
  // folder's ".." entry, for which its owner needs writing on it: a folder without (offline pages
  // copied from a read-only medium) is given it for the move and gets these back afterwards,
  // at the next start when the install is cut short in between.
  std::optional<std::uint32_t> permissions;
};

struct InstallPlan {
  // In the order they are made; the program's move is the last.
  std::vector<Move> moves;
  // The folders the moves make because they do not exist yet, to remove again on an undo.
  std::vector<std::filesystem::path> made_folders;
};

// The prefix and the unpacking folder in it, open: every path of a plan lies in one of them and
// is reached from it one name at a time, never through a link, so that neither a link in the
// prefix nor one in the unpacking folder leads a move beyond them.
class InstallFolders {
 public:
  // Nothing, with errno set, unless `staging` is a folder right inside `prefix`, not a link.
  static std::optional<InstallFolders> open(const std::filesystem::path& staging,
                                            const std::filesystem::path& prefix);

  // The place `path` names, the folders on the way made when `make`; nothing, with errno set
  // (ELOOP for a link on the way), when it cannot be reached so.
  std::optional<Place> place(const std::filesystem::path& path, bool make = false) const;

  // Whether the folder `folder` is reached so; errno set when it is not.
  bool reaches(const std::filesystem::path& folder) const;

  int staging_folder() const { return staging_.get(); }

 private:
  InstallFolders(Descriptor prefix, Descriptor staging, std::filesystem::path prefix_path,
                 std::filesystem::path staging_path);
  // The open folder `path` lies in and `path` relative to it, or nothing.
  std::optional<std::pair<int, std::filesystem::path>> beneath(
      const std::filesystem::path& path) const;
  Descriptor prefix_;
  Descriptor staging_;
  std::filesystem::path prefix_path_;
  std::filesystem::path staging_path_;
};

// Writes the plan of an install from `staging` into `prefix` into the journal of `staging`, once
// everything unpacked there and the journal itself are on disk. Every path of the plan lies in
// `staging` or in `prefix`.
Status write_journal(const std::filesystem::path& staging, const std::filesystem::path& prefix,
                     const InstallPlan& plan);

// Whether `staging` holds the journal of an install that was neither completed nor undone.
bool has_journal(const std::filesystem::path& staging);

// The failure of a move, or of the check that comes before it: "remplacement impossible : " with
// the path and the reason.
Status move_failed(const std::filesystem::path& path, std::string_view reason);

// Makes one move of the plan: its folder, the second name of the file it replaces, the rename.
Status apply_move(const Move& move, const InstallFolders& folders, const Renames& renames);

// Undoes, last first, the moves of `plan` that the files show were made, then removes the
// folders they made, each only while it is an empty folder. Fails, with what stays undone, at the
// first move that cannot be undone.
Status undo_moves(const InstallPlan& plan, const InstallFolders& folders, const Renames& renames);

// Settles the install whose journal `staging`, a folder inside `prefix`, holds: finished when its
// program was moved, undone otherwise; then its journal goes. Without a journal there is nothing
// to settle. Only a journal this user can trust is settled: the folder and the journal are this
// user's, and no one else may write them. Fails when the journal is not trusted or cannot be
// read, or a move cannot be undone: the journal then stays for a later try, and with it the
// replaced files it names.
Status settle_interrupted_install(const std::filesystem::path& staging,
                                  const std::filesystem::path& prefix,
                                  const Renames& renames = Renames{});

// Removes the journal of `staging` once its install is completed or undone.
void remove_journal(const std::filesystem::path& staging);

inline constexpr std::string_view kJournalName = ".journal";

}  // namespace qora::update
