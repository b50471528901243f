#include "update/delayed_update_check.hpp"

namespace qora::update {

void delayed_update_check(platform::App&) {}

}  // namespace qora::update
