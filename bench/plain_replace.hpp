#pragma once
// The baseline the durable writers are measured against: a rename over the target with the
// fewest system calls, and the folder flushed only when asked.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace qora::bench {

inline void plain_replace(const std::filesystem::path& target, const std::filesystem::path& temp,
                          const std::string& bytes, bool flush_directory) {
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::fsync(fd) != 0 || ::close(fd) != 0 || std::rename(temp.c_str(), target.c_str()) != 0) {
    throw std::runtime_error("plain replace failed");
  }
  if (flush_directory) {
    const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0 || ::close(dir) != 0) {
      throw std::runtime_error("directory flush failed");
    }
  }
}

}  // namespace qora::bench
