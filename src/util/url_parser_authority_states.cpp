// The states of the authority: user info, host and port.
#include "util/url_host.hpp"
#include "util/url_parser.hpp"
#include "util/url_percent_encoding.hpp"

namespace qora::url {

using namespace detail;

// special authority slashes state
bool Parser::special_authority_slashes_state(int c) {
  if (c == '/' && remaining().starts_with('/')) {
    state_ = State::SpecialAuthorityIgnoreSlashes;
    ++pointer_;
  } else {
    state_ = State::SpecialAuthorityIgnoreSlashes;
    --pointer_;
  }
  return true;
}

// special authority ignore slashes state
bool Parser::special_authority_ignore_slashes_state(int c) {
  // 1. If c is neither U+002F (/) nor U+005C (\), set state to authority state and decrease
  //    pointer by 1. 2. Otherwise the slash is ignored.
  if (c != '/' && c != '\\') {
    state_ = State::Authority;
    --pointer_;
  }
  return true;
}

// authority state
bool Parser::authority_state(int c) {
  // 1. If c is U+0040 (@): what came before is user info (a later "@" belongs to it too).
  if (c == '@') {
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    for (char code_point : buffer_) {
      if (code_point == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      std::string& target = password_token_seen_ ? url_.password_ : url_.username_;
      percent_encode_byte_append(target, static_cast<unsigned char>(code_point),
                                 EncodeSet::Userinfo);
    }
    buffer_.clear();
    return true;
  }
  // 2. Otherwise, at the end of the authority: go back and parse the host.
  if (c == kEof || c == '/' || c == '?' || c == '#' || (is_special() && c == '\\')) {
    // 2.1. A "@" with nothing after it means the host is missing.
    if (at_sign_seen_ && buffer_.empty()) return false;
    // 2.2. Decrease pointer by buffer's length + 1, set buffer to the empty string.
    pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
    buffer_.clear();
    state_ = State::Host;
    return true;
  }
  // 3. Otherwise, append c (and the code points up to the next delimiter) to buffer.
  buffer_ += take_run_until(is_special() ? kSpecialAuthorityStops : kAuthorityStops);
  return true;
}

// host state and hostname state
bool Parser::host_state(int c) {
  // 2. If c is U+003A (:) and insideBrackets is false: the host ends, a port follows.
  if (c == ':' && !inside_brackets_) {
    if (buffer_.empty()) return false;
    std::optional<Host> host = parse_host(buffer_, !is_special());
    if (!host) return false;
    url_.host_ = std::move(*host);
    buffer_.clear();
    state_ = State::Port;
    return true;
  }
  // 3. Otherwise, at the end of the host.
  if (c == kEof || c == '/' || c == '?' || c == '#' || (is_special() && c == '\\')) {
    --pointer_;
    // 3.1. A special URL must have a host.
    if (is_special() && buffer_.empty()) return false;
    std::optional<Host> host = parse_host(buffer_, !is_special());
    if (!host) return false;
    url_.host_ = std::move(*host);
    buffer_.clear();
    state_ = State::PathStart;
    return true;
  }
  // 4. Otherwise: brackets protect the colons of an IPv6 address.
  if (c == '[' || c == ']') {
    inside_brackets_ = c == '[';
    buffer_.push_back(static_cast<char>(c));
    return true;
  }
  buffer_ += take_run_until(is_special() ? kSpecialHostStops : kHostStops);
  return true;
}

// port state
bool Parser::port_state(int c) {
  // 1. If c is an ASCII digit, append c to buffer.
  if (c != kEof && is_ascii_digit(static_cast<char>(c))) {
    buffer_.push_back(static_cast<char>(c));
    return true;
  }
  // 2. Otherwise, at the end of the port.
  if (c == kEof || c == '/' || c == '?' || c == '#' || (is_special() && c == '\\')) {
    if (!buffer_.empty()) {
      // 2.1.1-2.1.2. Leading zeros are fine; a value above 65535 is a failure.
      unsigned long port = 0;
      for (char digit : buffer_) {
        port = port * 10 + static_cast<unsigned long>(digit - '0');
        if (port > 65535) return false;
      }
      // 2.1.3. The scheme's default port is not kept.
      if (default_port(url_.scheme_) == static_cast<std::uint16_t>(port))
        url_.port_.reset();
      else
        url_.port_ = static_cast<std::uint16_t>(port);
      buffer_.clear();
    }
    state_ = State::PathStart;
    --pointer_;
    return true;
  }
  // 3. Otherwise, failure.
  return false;
}

}  // namespace qora::url
