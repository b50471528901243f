// Reads arbitrary bytes as the update service's answer to a check (the body, and the running
// version in the first field). A hostile network or service may answer anything: an update is
// offered only when it is newer and comes from an https address.
#include <string>

#include "fuzz_check.hpp"
#include "update/semantic_version.hpp"
#include "update/update_reply.hpp"
#include "util/url.hpp"

using qora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = qora::fuzz::as_text(data, size);
  const std::size_t split = text.find('\0');
  const std::string_view running = split == std::string_view::npos ? "0.2.4" : text.substr(0, split);
  const std::string_view body = split == std::string_view::npos ? text : text.substr(split + 1);

  for (const long status : {200L, 204L, 500L}) {
    const auto reply = qora::update::read_update_reply(status, body, running);
    if (!reply || !reply.value()) continue;
    const qora::update::PendingUpdate& update = *reply.value();
    check(status == 200, "an update offered without a 200 answer");
    const auto offered = qora::update::parse_semantic_version(update.version);
    const auto current = qora::update::parse_semantic_version(running);
    check(offered && current && qora::update::compare_versions(*offered, *current) > 0,
          "an update that is not newer");
    const auto url = qora::url::parse(update.url);
    check(url && url->scheme() == "https", "a package that is not fetched over https");
  }
  return 0;
}
