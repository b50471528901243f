// The states particular to file URLs: their hosts and Windows drive letters.
#include "util/url_host.hpp"
#include "util/url_parser.hpp"

namespace qora::url {

using namespace detail;

// file state
bool Parser::file_state(int c) {
  // 1-2. Set url's scheme to "file" and its host to the empty host.
  set_scheme("file");
  url_.host_ = Host{HostKind::Empty, ""};
  // 3. If c is U+002F (/) or U+005C (\), set state to file slash state.
  if (c == '/' || c == '\\') {
    state_ = State::FileSlash;
    return true;
  }
  // 4. Otherwise, if base is a file URL: resolve against it.
  if (base_ != nullptr && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    url_.path_segments_ = base_->path_segments_;
    url_.query_ = base_->query_;
    if (!start_query_or_fragment(c) && c != kEof) {
      url_.query_.reset();
      // A drive letter replaces the base's whole path, anything else is relative to it.
      if (!starts_with_windows_drive_letter(from_pointer()))
        shorten_path();
      else
        url_.path_segments_.clear();
      state_ = State::Path;
      --pointer_;
    }
    return true;
  }
  // 5. Otherwise, set state to path state, and decrease pointer by 1.
  state_ = State::Path;
  --pointer_;
  return true;
}

// file slash state
bool Parser::file_slash_state(int c) {
  // 1. If c is U+002F (/) or U+005C (\), set state to file host state.
  if (c == '/' || c == '\\') {
    state_ = State::FileHost;
    return true;
  }
  // 2. Otherwise, take the host (and drive letter) of a file base.
  if (base_ != nullptr && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path_segments_.empty() &&
        is_normalized_windows_drive_letter(base_->path_segments_[0]))
      url_.path_segments_.push_back(base_->path_segments_[0]);
  }
  state_ = State::Path;
  --pointer_;
  return true;
}

// file host state
bool Parser::file_host_state(int c) {
  // 1. If c is the EOF code point, U+002F (/), U+005C (\), U+003F (?), or U+0023 (#):
  if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
    --pointer_;
    // 1.2. "file://C:/": the drive letter is the start of the path, not a host.
    if (is_windows_drive_letter(buffer_)) {
      state_ = State::Path;
    } else if (buffer_.empty()) {
      // 1.3. "file:///x": the empty host.
      url_.host_ = Host{HostKind::Empty, ""};
      state_ = State::PathStart;
    } else {
      // 1.4. A host; "localhost" means this machine, written as the empty host.
      std::optional<Host> host = parse_host(buffer_, !is_special());
      if (!host) return false;
      if (host->text == "localhost") host = Host{HostKind::Empty, ""};
      url_.host_ = std::move(*host);
      buffer_.clear();
      state_ = State::PathStart;
    }
    return true;
  }
  // 2. Otherwise, append c to buffer.
  buffer_.push_back(static_cast<char>(c));
  return true;
}

}  // namespace qora::url
