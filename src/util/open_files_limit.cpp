#include "util/open_files_limit.hpp"

#include <sys/resource.h>

namespace qora {

void raise_open_files_limit() {
  struct rlimit limit {};
  // Nothing changes when reading fails or the soft limit already equals the hard one.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace qora
