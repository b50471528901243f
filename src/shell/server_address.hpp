#pragma once
// Every server address that enters the shell is brought to one canonical form before it is
// compared, stored, probed or opened: an https origin with the path "/".
#include <string>
#include <string_view>

#include "util/result.hpp"
#include "util/url.hpp"

namespace qora::shell {

inline constexpr std::string_view kAddressEmpty = "Indiquez l\u2019adresse Web de votre institution.";
inline constexpr std::string_view kAddressInvalid = "Adresse de serveur invalide.";
inline constexpr std::string_view kAddressNotHttps =
    "Utilisez une adresse HTTPS sans identifiant, param\u00e8tre ni fragment.";
inline constexpr std::string_view kNoServerYet = "Aucun serveur n\u2019est encore configur\u00e9.";

Result<url::Url> normalize_server_address(std::string_view text);
Result<url::Url> active_server(std::string_view active);
bool url_is_normalized(std::string_view text);
std::string default_server_label(const url::Url& url);

}  // namespace qora::shell
