#pragma once
// The application's own updater: asks the update service whether a newer release exists, then
// downloads the offered package, checks its signature against the configuration's public key
// before anything is written, and installs it into the program's prefix.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "update/cancel.hpp"
#include "update/install_journal.hpp"
#include "update/pending.hpp"
#include "update/update_transport.hpp"
#include "update/minisign.hpp"
#include "util/result.hpp"

namespace qora::update {

struct UpdaterConfig {
  // minisign public key, as the compiled configuration carries it.
  std::string public_key;
  std::string running_version;
  std::string target = "linux";
  std::string arch;  // "x86_64", "aarch64", …
  std::chrono::milliseconds timeout{25000};
  TransportOptions transport;
  PackageLimits package_limits;
  // Where the running program is installed; nothing when it is not in a prefix of its own.
  std::optional<std::filesystem::path> prefix;
  // The renames that put a release in place; tests make them fail.
  std::shared_ptr<const Renames> renames = std::make_shared<Renames>();
};

// The processor architecture of the running machine, as the kernel names it.
std::string machine_architecture();

// "qora-vantrel-{version}-linux-{arch}.tar.gz"
std::string package_file_name(std::string_view version, std::string_view target,
                              std::string_view arch);

class Updater {
 public:
  // `endpoint` holds the placeholders "{{target}}", "{{arch}}" and "{{current_version}}". Fails
  // when the key does not read or the endpoint is not an https URL.
  static Result<Updater> create(std::string_view endpoint, UpdaterConfig config);

  // The update offered, or nothing when the running release is the newest.
  Result<std::optional<PendingUpdate>> check() const;
  const std::string& check_url() const { return check_url_; }

 private:
  Updater(std::string check_url, UpdaterConfig config)
      : check_url_(std::move(check_url)), config_(std::move(config)) {}

  std::string check_url_;
  UpdaterConfig config_;
};

// Downloads the package of `update`, checks its signature, then installs it into the prefix of
// `config`, which it locks for the time of the install. On any failure the installed release
// stays whole, unless even the undoing of a move failed (`install_needs_repair`). Once
// `cancelled` answers true, the download ends at once and nothing more is installed.
Status download_and_install(const PendingUpdate& update, const UpdaterConfig& config,
                            const Cancelled& cancelled = {});

inline constexpr std::string_view kEndpointRefused = "adresse du service refus\u00e9e : ";

}  // namespace qora::update
