#pragma once
// What the start-up sequence hands to the application builder before it runs.
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.hpp"

namespace qora::gtk {

struct AppRegistrations {
  platform::SecondInstanceHandler second_instance;
  std::vector<std::pair<std::string, platform::SchemeHandler>> schemes;
  platform::MenuBuilder menu_builder;
  platform::MenuEventHandler menu_event;
  platform::CommandHandler commands;
  platform::SetupHook setup;
};

}  // namespace qora::gtk
