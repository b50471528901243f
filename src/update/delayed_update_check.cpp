#include "update/delayed_update_check.hpp"

#include "update/update_check.hpp"

namespace qora::update {

void delayed_update_check(platform::App& app) { start_update_check(app, false); }

}  // namespace qora::update
