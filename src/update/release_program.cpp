#include "update/release_program.hpp"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>

#include <cstring>
#include <optional>

#include "util/file_descriptor.hpp"

namespace qora::update {
namespace {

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

}  // namespace

Status check_release_program(const std::filesystem::path& program) {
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

}  // namespace qora::update
