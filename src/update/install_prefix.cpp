#include "update/install_prefix.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "update/package_archive.hpp"

namespace qora::update {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStagingPrefix = ".qora-vantrel-update-";
constexpr std::string_view kMoveFailed = "remplacement impossible : ";
constexpr std::string_view kNoStaging = "dossier de d\u00e9compression impossible \u00e0 cr\u00e9er";

bool writable(const fs::path& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

Status move_failed(const fs::path& path) {
  return error(std::string(kMoveFailed) + path.string() + " (" + std::strerror(errno) + ")");
}

// Swaps two folders in one step, so that the resource folder is never missing nor half new.
bool exchange(const fs::path& a, const fs::path& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

}  // namespace

std::optional<fs::path> prefix_of_program(const fs::path& program) {
  const fs::path bin = program.parent_path();
  if (program.filename() != fs::path(kProgramPath).filename() || bin.filename() != "bin") {
    return std::nullopt;
  }
  return bin.parent_path();
}

std::optional<fs::path> running_prefix() {
  std::error_code failed;
  const fs::path program = fs::read_symlink("/proc/self/exe", failed);
  if (failed) return std::nullopt;
  return prefix_of_program(program);
}

Status check_installable(const fs::path& prefix) {
  std::error_code failed;
  const fs::path canonical = fs::weakly_canonical(prefix, failed);
  // Files under /usr belong to the distribution's packages, whoever may write them.
  if (!failed && (canonical == "/usr" || canonical == "/")) return error(std::string(kSystemPackage));
  if (!fs::is_regular_file(prefix / kProgramPath, failed)) {
    return error(std::string(kNotInstallable) + prefix.string() + ")");
  }
  for (const fs::path& folder : {prefix, prefix / "bin", prefix / "share"}) {
    if (fs::exists(folder, failed) && !writable(folder)) {
      return error(std::string(kNotInstallable) + folder.string() + ")");
    }
  }
  if (fs::exists(prefix / kResourcePath, failed) && !writable(prefix / kResourcePath)) {
    return error(std::string(kNotInstallable) + (prefix / kResourcePath).string() + ")");
  }
  return success();
}

Result<fs::path> make_staging_folder(const fs::path& prefix) {
  std::error_code failed;
  for (const auto& entry : fs::directory_iterator(prefix, failed)) {
    if (entry.path().filename().string().starts_with(kStagingPrefix)) {
      fs::remove_all(entry.path(), failed);
    }
  }
  std::string pattern = (prefix / (std::string(kStagingPrefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return error(std::string(kNoStaging));
  return fs::path(pattern);
}

Status put_in_place(const fs::path& staging, const fs::path& prefix) {
  std::error_code failed;
  if (!fs::is_regular_file(fs::symlink_status(staging / kProgramPath, failed))) {
    return error(std::string(kNoProgram));
  }
  // The resource folder first: the old program runs with either resource folder.
  const fs::path new_resources = staging / kResourcePath;
  const fs::path resources = prefix / kResourcePath;
  if (fs::is_directory(fs::symlink_status(new_resources, failed))) {
    fs::create_directories(resources.parent_path(), failed);
    if (fs::exists(fs::symlink_status(resources, failed))) {
      if (!exchange(new_resources, resources)) return move_failed(resources);
    } else if (::rename(new_resources.c_str(), resources.c_str()) != 0) {
      return move_failed(resources);
    }
  }
  // Then the desktop files, each replaced in one step.
  for (auto it = fs::recursive_directory_iterator(staging / "share", failed);
       !failed && it != fs::recursive_directory_iterator(); it.increment(failed)) {
    const fs::path relative = fs::relative(it->path(), staging);
    if (relative == fs::path(kResourcePath)) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || it->is_symlink()) continue;
    if (!is_application_path(relative.generic_string())) continue;
    const fs::path target = prefix / relative;
    fs::create_directories(target.parent_path(), failed);
    if (failed || ::rename(it->path().c_str(), target.c_str()) != 0) return move_failed(target);
  }
  // The program last: from this rename on, the new release is the one that starts.
  const fs::path program = prefix / kProgramPath;
  if (::rename((staging / kProgramPath).c_str(), program.c_str()) != 0) return move_failed(program);
  fs::remove_all(staging, failed);
  return success();
}

}  // namespace qora::update
