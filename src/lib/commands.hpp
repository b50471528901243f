#pragma once
// The launcher page's eleven commands: which names exist, what arguments each takes, who may
// call them, and the one answer each call gets. Only the launcher page itself may call them: the
// web view labelled "settings" while it shows a page of the launcher's own origin.
#include <string_view>

#include "lib/server_commands.hpp"
#include "module/flavour.hpp"
#include "platform/platform.hpp"
#include "util/result.hpp"

namespace qora::lib {

inline constexpr std::string_view kLauncherOnly =
    "Commande r\u00e9serv\u00e9e aux r\u00e9glages locaux.";
inline constexpr std::string_view kCallerUrlUnavailable = "Fen\u00eatre locale indisponible.";
inline constexpr std::string_view kSignupNotOffered =
    "Inscription non propos\u00e9e par cette application.";
// Texts for calls that never reach a command: an unknown name, arguments that do not fit, or
// a call made before the application's state exists.
inline constexpr std::string_view kUnknownCommand = "Commande inconnue.";
inline constexpr std::string_view kMissingArgument = "Argument manquant : ";
inline constexpr std::string_view kWrongArgumentType = "Argument de type incorrect : ";
inline constexpr std::string_view kStateUnavailable =
    "\u00c9tat de l\u2019application indisponible.";

// What the commands reach beyond the application: the probe and the compiled public server.
// The program always runs with the defaults; tests give their own.
struct CommandContext {
  ServerProbe probe = real_server_probe();
  std::string_view public_server = module::PUBLIC_SERVER;
};

// Allowed only for the web view labelled "settings" whose committed page is on the launcher's
// own origin; every other window of the application, and the launcher window once navigated
// elsewhere, is refused.
Status require_settings_window(const platform::CommandCall& call);

// Handles the call when its name is one of the launcher's commands and returns true; the call is
// then answered exactly once, at once or from a task. Returns false, leaving the call
// unanswered, for any other name.
bool dispatch_command(platform::App& app, platform::CommandCall call,
                      platform::CommandReplyPtr reply, const CommandContext& context = {});

// The application's command handler: `dispatch_command`, and the unknown-command answer for
// names it does not claim.
platform::CommandHandler launcher_command_handler(CommandContext context = {});

}  // namespace qora::lib
