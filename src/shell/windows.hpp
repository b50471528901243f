#pragma once
// The four kinds of window and their life cycle: the launcher ("settings"), the platform window
// ("main"), the account-less local window ("local") and pop-ups ("popup-N").
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "util/url.hpp"

namespace qora::shell {

inline constexpr std::string_view kPageInvalid = "Page invalide.";
inline constexpr std::string_view kOtherServerOpen =
    "La plateforme d\u2019un autre serveur est ouverte. Fermez-la apr\u00e8s avoir enregistr\u00e9 "
    "votre travail, puis r\u00e9essayez.";
inline constexpr std::string_view kNoLocalMode =
    "Cette application n\u2019embarque pas le mode sans compte.";

Status open_platform_window(platform::App& app, std::optional<std::string> path);
Status open_local_window(platform::App& app, std::optional<std::string> path);
Status open_popup_window(platform::App& app, const url::Url& url, const url::Origin& window_origin);
void show_settings_window(platform::App& app, bool server_settings);
bool is_local_page(std::string_view path);

}  // namespace qora::shell
