/*
 * Builds the update service's address from the configuration, asks it whether a newer release
 * exists, and installs an offered package. create fills the endpoint's placeholders and keeps the
 * address only if it parses as https. check fetches that address and hands the status and body to
 * read_update_reply. download_and_install works in a fixed order: prefix, key, download, status
 * 200, signature, cancellation, lock, staging folder, extraction, putting in place. Nothing in the
 * prefix is touched until the signature over the downloaded bytes has held.
 */
#include "update/updater.hpp"

#include <sys/utsname.h>

#include <system_error>

#include "update/install_prefix.hpp"
#include "update/package_archive.hpp"
#include "update/update_reply.hpp"
#include "util/url.hpp"

namespace qora::update {
namespace {

constexpr std::string_view kNoPrefix =
    "l\u2019application ne se trouve pas dans un dossier d\u2019installation qu\u2019elle peut "
    "mettre \u00e0 jour";
constexpr std::string_view kDownloadStatus = "t\u00e9l\u00e9chargement refus\u00e9 (HTTP ";

// Replaces every occurrence of `from` in `text` by `to`, in place.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The next search starts just after the inserted text, so a replacement that contains `from` is
  // not replaced again: "{{arch}}" found at 10 and replaced by "x86_64" resumes the search at 16.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

// Falls back to "unknown" when uname fails, so a package name can always be built.
std::string machine_architecture() {
  struct utsname names {};
  if (::uname(&names) != 0) return "unknown";
  return names.machine;
}

std::string package_file_name(std::string_view version, std::string_view target,
                              std::string_view arch) {
  // Version "0.2.4", target "linux" and arch "x86_64" give
  // "qora-vantrel-0.2.4-linux-x86_64.tar.gz".
  return "qora-vantrel-" + std::string(version) + "-" + std::string(target) + "-" +
         std::string(arch) + ".tar.gz";
}

Result<Updater> Updater::create(std::string_view endpoint, UpdaterConfig config) {
  // The key is parsed here only so that a bad key fails at creation; the config keeps the text,
  // and download_and_install parses it again.
  auto key = parse_minisign_public_key(config.public_key);
  if (!key) return key.error();
  std::string filled(endpoint);
  // Placeholders are filled before parsing, so the filled-in values are part of what must make a
  // valid https URL.
  replace_all(filled, "{{target}}", config.target);
  replace_all(filled, "{{arch}}", config.arch);
  replace_all(filled, "{{current_version}}", config.running_version);
  const auto url = url::parse(filled);
  // Only https is accepted; the failure text carries the filled endpoint.
  if (!url || url->scheme() != "https") return error(std::string(kEndpointRefused) + filled);
  return Updater(url->href(), std::move(config));
}

Result<std::optional<PendingUpdate>> Updater::check() const {
  // The configuration's timeout becomes the check's total timeout; the size limit keeps its
  // default of one mebibyte.
  auto answer = fetch_check(check_url_, config_.transport, CheckLimits{.total_timeout = config_.timeout});
  if (!answer) return answer.error();
  // Every answer with a head reaches read_update_reply whatever its status, together with the
  // running version it compares against.
  return read_update_reply(answer->status, answer->body, config_.running_version);
}

Status download_and_install(const PendingUpdate& update, const UpdaterConfig& config,
                            const Cancelled& cancelled) {
  if (!config.prefix) return error(std::string(kNoPrefix));
  // The prefix is checked before the download, so a prefix that cannot take the install costs no
  // download.
  if (auto installable = check_installable(*config.prefix); !installable) return installable;
  auto key = parse_minisign_public_key(config.public_key);
  if (!key) return key.error();

  auto package = fetch_package(update.url, config.transport, config.package_limits, cancelled);
  if (!package) return package.error();
  // Only 200 is accepted; any other status becomes an error that names it.
  if (package->status != 200) {
    return error(std::string(kDownloadStatus) + std::to_string(package->status) + ")");
  }
  // Nothing is written before the signature holds.
  const std::string file_name = package_file_name(update.version, config.target, config.arch);
  // The file name built from the offered version and the configured target and arch is checked
  // with the signature, beside the body and the key.
  if (auto verified = verify_minisign(package->body, update.signature, *key, file_name); !verified) {
    return verified;
  }
  // Cancellation is checked again after verification and before the lock; from here only
  // put_in_place still watches `cancelled`.
  if (is_cancelled(cancelled)) return error(std::string(kUpdateAbandoned));

  // The lock is held through extraction and putting in place, and released when the function
  // returns.
  const InstallLock lock(*config.prefix, true);
  if (!lock.held()) return error(std::string(kNotLocked) + config.prefix->string() + ")");
  auto staging = make_staging_folder(*config.prefix);
  if (!staging) return staging.error();
  // `installed` holds the first failure: put_in_place runs only when extraction succeeded.
  Status installed = extract_package(package->body, *staging);
  if (installed) {
    installed = put_in_place(*staging, *config.prefix, update.version, *config.renames, cancelled);
  }
  // A journal left means the replaced files it names are the only copy of the old release.
  if (!has_journal(*staging)) remove_staging_folder(*staging);
  return installed;
}

}  // namespace qora::update
