/*
 * Runs the commands that the launcher page sends. Each name maps to a prepare function that takes
 * the app state and the arguments from the call and returns a closure. Only then does
 * require_settings_window judge the caller, and only after that is the closure run. Its answer
 * resolves the page's promise with JSON text or rejects it with French text. Commands that wait on
 * the network run that same sequence inside a task spawned on the app and answer when it ends.
 */
#include "lib/commands.hpp"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "lib/config.hpp"
#include "lib/desktop_state.hpp"
#include "probe/diagnostic_json.hpp"
#include "shell/app_state.hpp"
#include "shell/windows.hpp"
#include "util/url.hpp"

namespace qora::lib {
namespace {

using platform::App;
using platform::CommandCall;

// The label the launcher window must carry; require_settings_window checks it together with the
// origin.
constexpr std::string_view kLauncherLabel = "settings";
// The module's name is appended after "outil=".
constexpr std::string_view kSignupPath = "/inscription/?outil=";

// A reply is JSON text, or the French text the page's promise is rejected with.
using Answer = Result<std::string>;
// A command whose context and arguments have been taken from the call, ready to run.
using PreparedCommand = std::function<Answer()>;
// Takes from the call what the command needs. It changes nothing: the guard runs after it.
using Prepare = Result<PreparedCommand> (*)(App&, const CommandCall&, const CommandContext&);

// A URL that does not parse, or whose host or port does not match, is never the launcher's.
bool is_launcher_origin(std::string_view text) {
  const auto url = url::parse(text);
  if (!url) return false;
  // The launcher's scheme is not one of the URL Standard's special schemes, so its origin is
  // opaque and would equal nothing; the (scheme, host, port) tuple is compared instead.
  return url->scheme() == kLauncherScheme && url->host().has_value() &&
         url->host_text() == kLauncherHost && !url->port().has_value();
}

// Argument extraction -------------------------------------------------------------------------

const nlohmann::json* find_argument(const nlohmann::json& args, std::string_view key) {
  // When args is not an object, every argument counts as missing.
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

// The key goes between the fixed prefix and a period, e.g. "address" gives the prefix followed by
// "address.".
Error missing(std::string_view key) {
  return error(std::string(kMissingArgument) + std::string(key) + ".");
}
Error wrong_type(std::string_view key) {
  return error(std::string(kWrongArgumentType) + std::string(key) + ".");
}

// A null value is present but not a string, so a required argument that is null is of the wrong
// type rather than missing.
Result<std::string> string_argument(const CommandCall& call, std::string_view key) {
  const nlohmann::json* value = find_argument(call.args, key);
  if (!value) return missing(key);
  if (!value->is_string()) return wrong_type(key);
  return value->get<std::string>();
}

// Absent and null both mean "not given".
Result<std::optional<std::string>> optional_string_argument(const CommandCall& call,
                                                            std::string_view key) {
  const nlohmann::json* value = find_argument(call.args, key);
  if (!value || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return wrong_type(key);
  return std::optional<std::string>(value->get<std::string>());
}

Result<bool> bool_argument(const CommandCall& call, std::string_view key) {
  const nlohmann::json* value = find_argument(call.args, key);
  if (!value) return missing(key);
  if (!value->is_boolean()) return wrong_type(key);
  return value->get<bool>();
}

// The state may be unavailable; each command that needs it fails with this text.
Result<std::shared_ptr<shell::AppState>> app_state(App& app) {
  auto state = app.state<shell::AppState>();
  if (!state) return error(std::string(kStateUnavailable));
  return state;
}

// Replies -------------------------------------------------------------------------------------

Answer state_reply(App& app, const Result<shell::Settings>& changed) {
  // A failed change passes its error on. Otherwise the reply is built from the settings the change
  // returned, not from a fresh snapshot.
  if (!changed) return changed.error();
  return desktop_state_json(build_desktop_state(app, *changed));
}

Answer null_reply(const Status& done) {
  if (!done) return done.error();
  return std::string("null");
}

// The commands that change one setting and answer with the state as it then is. A missing
// application state is reported before any fault of the argument, as in every other command.
template <typename Value, typename Change>
Result<PreparedCommand> prepare_settings_change(App& app, Result<Value> argument, Change change) {
  auto state = app_state(app);
  if (!state) return state.error();
  if (!argument) return argument.error();
  // The closure holds its own copy of the state pointer and the moved argument, and refers to app,
  // which must outlive it.
  return PreparedCommand(
      [&app, state = *state, value = std::move(*argument), change]() -> Answer {
        return state_reply(app, change(*state, value));
      });
}

// The eleven commands -------------------------------------------------------------------------

Result<PreparedCommand> prepare_desktop_state(App& app, const CommandCall&, const CommandContext&) {
  auto state = app_state(app);
  if (!state) return state.error();
  // The snapshot is taken when the command runs, after the guard, not when it is prepared.
  return PreparedCommand([&app, state = *state]() -> Answer {
    return desktop_state_json(build_desktop_state(app, shell::settings_snapshot(*state)));
  });
}

Result<PreparedCommand> prepare_check_active(App& app, const CommandCall&,
                                             const CommandContext& context) {
  auto state = app_state(app);
  if (!state) return state.error();
  // This closure runs in a task. It captures copies of the state pointer and the probe, so nothing
  // it uses belongs to the call.
  return PreparedCommand([&app, state = *state, probe = context.probe]() -> Answer {
    auto diagnostic = check_active_command(app, *state, probe);
    if (!diagnostic) return diagnostic.error();
    return probe::diagnostic_json(*diagnostic);
  });
}

Result<PreparedCommand> prepare_probe_server(App&, const CommandCall& call,
                                             const CommandContext& context) {
  // Needs no application state, so it is the only network command that a missing state does not
  // stop.
  auto address = string_argument(call, "address");
  if (!address) return address.error();
  return PreparedCommand([address = *address, probe = context.probe]() -> Answer {
    return probe::diagnostic_json(probe_server_command(probe, address));
  });
}

Result<PreparedCommand> prepare_save_server(App& app, const CommandCall& call,
                                            const CommandContext& context) {
  auto state = app_state(app);
  if (!state) return state.error();
  auto address = string_argument(call, "address");
  if (!address) return address.error();
  // The label may be absent or null; a value of any other type is refused.
  auto label = optional_string_argument(call, "label");
  if (!label) return label.error();
  return PreparedCommand([&app, state = *state, address = *address, label = *label,
                          probe = context.probe]() -> Answer {
    auto saved = save_server_command(app, *state, probe, address, label);
    if (!saved) return saved.error();
    return save_server_reply_json(*saved);
  });
}

Result<PreparedCommand> prepare_select_server(App& app, const CommandCall& call,
                                              const CommandContext&) {
  return prepare_settings_change(app, string_argument(call, "url"), select_server_command);
}

Result<PreparedCommand> prepare_remove_server(App& app, const CommandCall& call,
                                              const CommandContext&) {
  return prepare_settings_change(app, string_argument(call, "url"), remove_server_command);
}

Result<PreparedCommand> prepare_set_auto_open(App& app, const CommandCall& call,
                                              const CommandContext&) {
  return prepare_settings_change(app, bool_argument(call, "enabled"), set_auto_open_command);
}

Result<PreparedCommand> prepare_open_platform(App& app, const CommandCall& call,
                                              const CommandContext&) {
  auto target = optional_string_argument(call, "target");
  if (!target) return target.error();
  return PreparedCommand([&app, target = *target]() -> Answer {
    return null_reply(open_platform_command(app, target));
  });
}

Result<PreparedCommand> prepare_module_info(App&, const CommandCall&,
                                            const CommandContext& context) {
  // Needs neither app nor state: it answers from the context alone.
  return PreparedCommand([public_server = context.public_server]() -> Answer {
    return module_info_json(build_module_info(public_server));
  });
}

Result<PreparedCommand> prepare_open_signup(App& app, const CommandCall&,
                                            const CommandContext& context) {
  return PreparedCommand([&app, public_server = context.public_server]() -> Answer {
    // Checked only when the command runs, after the guard. A caller outside the launcher gets the
    // launcher-only error instead.
    if (!offered_public_server(public_server)) return error(std::string(kSignupNotOffered));
    // The page opens on the active server: the launcher makes the public server active first.
    std::string path = std::string(kSignupPath) + std::string(module::FLAVOUR.module);
    return null_reply(shell::open_platform_window(app, std::move(path)));
  });
}

Result<PreparedCommand> prepare_open_local(App& app, const CommandCall&, const CommandContext&) {
  return PreparedCommand(
      [&app]() -> Answer { return null_reply(shell::open_local_window(app, std::nullopt)); });
}

// One command: the name the page sends, whether it runs as a task, and how its call is prepared.
struct CommandEntry {
  std::string_view name;
  // Commands that wait on the network run as tasks and answer when they end.
  bool runs_as_task;
  Prepare prepare;
};

// The size must match the entries listed. A larger size would add entries with an empty name and
// no prepare function.
constexpr std::array<CommandEntry, 11> kCommands{{
    {"desktop_state", false, prepare_desktop_state},
    {"check_active", true, prepare_check_active},
    {"probe_server", true, prepare_probe_server},
    {"save_server", true, prepare_save_server},
    {"select_server", false, prepare_select_server},
    {"remove_server", false, prepare_remove_server},
    {"set_auto_open", false, prepare_set_auto_open},
    {"open_platform", false, prepare_open_platform},
    {"module_info", false, prepare_module_info},
    {"open_signup", false, prepare_open_signup},
    {"open_local", false, prepare_open_local},
}};

// Linear search; the first entry with the name wins.
const CommandEntry* find_command(std::string_view name) {
  for (const auto& entry : kCommands) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// Arguments first, then the guard, then the body: a refused call has changed nothing.
Answer run_command(const CommandEntry& entry, App& app, const CommandCall& call,
                   const CommandContext& context) {
  // A missing argument or state is reported before the guard, so even a caller outside the
  // launcher sees that error.
  auto prepared = entry.prepare(app, call, context);
  if (!prepared) return prepared.error();
  if (auto allowed = require_settings_window(call); !allowed) return allowed.error();
  return (*prepared)();
}

// The Answer's error text becomes the rejection; its value resolves the promise as JSON text.
void send(platform::CommandReply& reply, Answer answer) {
  if (answer) {
    reply.resolve(std::move(answer).value());
  } else {
    reply.reject(answer.error_text());
  }
}

}  // namespace

// Both the window label and the launcher origin are needed. A window labelled "settings" that
// shows another page is refused.
Status require_settings_window(const CommandCall& call) {
  // No committed page yet: there is no URL to judge the caller by.
  if (call.window_url.empty()) return error(std::string(kCallerUrlUnavailable));
  if (call.window_label == kLauncherLabel && is_launcher_origin(call.window_url)) return success();
  return error(std::string(kLauncherOnly));
}

bool dispatch_command(App& app, CommandCall call, platform::CommandReplyPtr reply,
                      const CommandContext& context) {
  // An unknown name returns false and is answered by the caller, which sees the reply it still
  // holds.
  const CommandEntry* entry = find_command(call.command);
  if (!entry) return false;
  // Commands that do not wait on the network answer on the calling thread before this returns.
  if (!entry->runs_as_task) {
    send(*reply, run_command(*entry, app, call, context));
    return true;
  }
  // The task owns the moved call and reply and a copy of the context. entry points into the static
  // table and stays valid.
  app.spawn([entry, &app, call = std::move(call), reply = std::move(reply), context]() {
    send(*reply, run_command(*entry, app, call, context));
  });
  return true;
}

platform::CommandHandler launcher_command_handler(CommandContext context) {
  return
      [context = std::move(context)](App& app, CommandCall call, platform::CommandReplyPtr reply) {
        // The reply is passed as a copy, not moved, so it is still held here for the reject when
        // the name is unknown.
        if (!dispatch_command(app, std::move(call), reply, context)) {
          reply->reject(std::string(kUnknownCommand));
        }
      };
}

}  // namespace qora::lib
