#include "update/release_program.hpp"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "update/version_option.hpp"
#include "util/file_descriptor.hpp"

namespace qora::update {
namespace {

using Clock = std::chrono::steady_clock;

// The ELF header at the start of `path`, read as this program's own kind of header.
std::optional<ElfW(Ehdr)> elf_header(const char* path) {
  Descriptor fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  ElfW(Ehdr) header{};
  if (::pread(fd.get(), &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
    return std::nullopt;
  }
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return std::nullopt;
  return header;
}

Status check_file(const std::filesystem::path& program) {
  struct stat info {};
  if (::lstat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return error(std::string(kNoProgram));
  }
  if (info.st_size == 0) return error(std::string(kProgramEmpty));
  // Every user who could start the installed release must be able to start the new one.
  if ((info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != (S_IXUSR | S_IXGRP | S_IXOTH)) {
    return error(std::string(kProgramNotExecutable));
  }
  // The running program is of this machine's kind: the new one must be of the same. Its own
  // file may have been replaced by an earlier install; the kernel's link still opens it.
  const auto running = elf_header("/proc/self/exe");
  const auto candidate = elf_header(program.c_str());
  if (!running || !candidate ||
      candidate->e_ident[EI_CLASS] != running->e_ident[EI_CLASS] ||
      candidate->e_ident[EI_DATA] != running->e_ident[EI_DATA] ||
      candidate->e_machine != running->e_machine ||
      (candidate->e_type != ET_EXEC && candidate->e_type != ET_DYN)) {
    return error(std::string(kProgramForOtherMachine));
  }
  return success();
}

// A started program, its standard output read through a pipe; killed with its process group
// and reaped when it is given up.
class StartedProgram {
 public:
  StartedProgram(pid_t pid, Descriptor output) : pid_(pid), output_(std::move(output)) {}
  ~StartedProgram() {
    if (pid_ > 0) kill_and_reap();
  }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  // Its output up to the end, or nothing when it goes past `max` bytes or the deadline.
  std::optional<std::string> read_output(Clock::time_point deadline, std::size_t max) {
    std::string text;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd ready{output_.get(), POLLIN, 0};
      const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
      if (polled < 0 && errno == EINTR) continue;
      if (polled <= 0) return std::nullopt;
      char piece[1024];
      const ssize_t got = ::read(output_.get(), piece, sizeof piece);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return std::nullopt;
      if (got == 0) return text;
      text.append(piece, static_cast<std::size_t>(got));
      if (text.size() > max) return std::nullopt;
    }
  }

  // Whether it ended by itself with status 0 before the deadline; reaped either way.
  bool ended_well(Clock::time_point deadline) {
    for (;;) {
      int status = 0;
      const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
      if (ended == pid_) {
        pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
      if (ended < 0 && errno != EINTR) {
        pid_ = -1;
        return false;
      }
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
  void kill_and_reap() {
    // Its own process group: whatever it started goes too.
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

  pid_t pid_;
  Descriptor output_;
};

// Starts `program` with the version option, standard input and error on /dev/null, in an empty
// environment, a process group of its own and with every signal in its default state.
std::optional<StartedProgram> start_with_version_option(const std::filesystem::path& program) {
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return std::nullopt;
  Descriptor reading(pipe_ends[0]);
  Descriptor writing(pipe_ends[1]);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return std::nullopt;
  }
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  const bool prepared =
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
      posix_spawn_file_actions_adddup2(&actions, writing.get(), STDOUT_FILENO) == 0 &&
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                POSIX_SPAWN_SETSIGDEF) == 0 &&
      posix_spawnattr_setpgroup(&attributes, 0) == 0 &&
      posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
      posix_spawnattr_setsigdefault(&attributes, &all) == 0;
  std::string path = program.string();
  std::string option(kVersionOption);
  char* const argv[] = {path.data(), option.data(), nullptr};
  char* const environment[] = {nullptr};
  pid_t pid = -1;
  const int spawned =
      prepared ? ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environment) : -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  return std::optional<StartedProgram>(std::in_place, pid, std::move(reading));
}

}  // namespace

Status check_release_program(const std::filesystem::path& program, std::string_view version,
                             const ReleaseProgramLimits& limits) {
  if (auto file = check_file(program); !file) return file;
  const auto deadline = Clock::now() + limits.answer_within;
  auto started = start_with_version_option(program);
  if (!started) return error(std::string(kProgramDoesNotStart));
  const auto output = started->read_output(deadline, limits.max_output);
  if (!output || !started->ended_well(deadline)) return error(std::string(kProgramDoesNotStart));
  if (*output != version_line(version)) {
    return error(std::string(kProgramOfOtherVersion) + std::string(version));
  }
  return success();
}

}  // namespace qora::update
