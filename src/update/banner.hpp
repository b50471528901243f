#pragma once
// What an update check or install tells the user: a banner injected into the page of the window
// the user is looking at, with a title, a text and, when there is something to accept, a button
// that sends the page to the reserved install route.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/platform.hpp"

namespace qora::update {

inline constexpr std::string_view kInstallRoute = "/__qora_update__/install";

struct BannerMessage {
  std::string title;
  std::string text;
  std::optional<std::string> accept;
};

BannerMessage no_origin_banner();
BannerMessage no_updater_banner(std::string_view reason);
BannerMessage check_error_banner(std::string_view reason);
BannerMessage up_to_date_banner();
BannerMessage update_found_banner(std::string_view offered, std::string_view running,
                                  const std::optional<std::string>& notes);
BannerMessage install_started_banner();
// `needs_repair`: the install stopped halfway and could not be undone either.
BannerMessage install_failed_banner(std::string_view reason, bool needs_repair = false);
// The user kept a document open instead of letting the application restart: the installed
// release starts next time.
BannerMessage installed_for_next_start_banner(std::string_view version);

// {"title", "text", "accept" (null without a button), "route"}
nlohmann::json banner_payload(const BannerMessage& message);

// The body of the page function that shows the banner; its one parameter is `payload`.
extern const std::string_view kBannerScript;

// Shows the banner in the first focused window, else the first visible one; without either the
// banner is lost. A page that cannot run it is ignored.
void show_update_banner(platform::App& app, const std::string& title, const std::string& text,
                        const std::optional<std::string>& accept);
inline void show_update_banner(platform::App& app, const BannerMessage& message) {
  show_update_banner(app, message.title, message.text, message.accept);
}

}  // namespace qora::update
