// The states that read the scheme and decide how the rest relates to the base URL.
#include "util/url_parser.hpp"

namespace qora::url {

using namespace detail;

// scheme start state
bool Parser::scheme_start_state(int c) {
  // 1. If c is an ASCII alpha, append c, lower-cased, to buffer, and set state to scheme state.
  if (c != kEof && is_ascii_alpha(static_cast<char>(c))) {
    buffer_.push_back(ascii_lower(static_cast<char>(c)));
    state_ = State::Scheme;
    return true;
  }
  // 2. Otherwise, set state to no scheme state and decrease pointer by 1.
  state_ = State::NoScheme;
  --pointer_;
  return true;
}

// scheme state
bool Parser::scheme_state(int c) {
  // 1. If c is an ASCII alphanumeric, U+002B (+), U+002D (-), or U+002E (.), append c,
  //    lower-cased, to buffer.
  if (c != kEof &&
      (is_ascii_alphanumeric(static_cast<char>(c)) || c == '+' || c == '-' || c == '.')) {
    buffer_.push_back(ascii_lower(static_cast<char>(c)));
    return true;
  }
  // 2. Otherwise, if c is U+003A (:):
  if (c == ':') {
    set_scheme(std::move(buffer_));
    buffer_.clear();
    if (url_.scheme_ == "file") {
      state_ = State::File;
    } else if (is_special() && base_ != nullptr && base_->scheme_ == url_.scheme_) {
      state_ = State::SpecialRelativeOrAuthority;
    } else if (is_special()) {
      state_ = State::SpecialAuthoritySlashes;
    } else if (remaining().starts_with('/')) {
      state_ = State::PathOrAuthority;
      ++pointer_;
    } else {
      url_.opaque_path_ = std::string();
      state_ = State::OpaquePath;
    }
    return true;
  }
  // 3. Otherwise, set buffer to the empty string, state to no scheme state, and start over.
  buffer_.clear();
  state_ = State::NoScheme;
  pointer_ = -1;
  return true;
}

// no scheme state
bool Parser::no_scheme_state(int c) {
  // 1. If base is null, or base has an opaque path and c is not U+0023 (#), failure.
  if (base_ == nullptr || (base_->has_opaque_path() && c != '#')) return false;
  // 2. Otherwise, if base has an opaque path and c is U+0023 (#): keep base up to its fragment.
  if (base_->has_opaque_path() && c == '#') {
    set_scheme(base_->scheme_);
    url_.opaque_path_ = base_->opaque_path_;
    url_.query_ = base_->query_;
    url_.fragment_ = std::string();
    state_ = State::Fragment;
    return true;
  }
  // 3-4. Otherwise the relative state, or the file state for a file base.
  state_ = base_->scheme_ != "file" ? State::Relative : State::File;
  --pointer_;
  return true;
}

// special relative or authority state
bool Parser::special_relative_or_authority_state(int c) {
  if (c == '/' && remaining().starts_with('/')) {
    state_ = State::SpecialAuthorityIgnoreSlashes;
    ++pointer_;
  } else {
    state_ = State::Relative;
    --pointer_;
  }
  return true;
}

// path or authority state
bool Parser::path_or_authority_state(int c) {
  if (c == '/') {
    state_ = State::Authority;
  } else {
    state_ = State::Path;
    --pointer_;
  }
  return true;
}

// relative state
bool Parser::relative_state(int c) {
  // 2. Set url's scheme to base's scheme.
  set_scheme(base_->scheme_);
  // 3-4. A slash (or, for special URLs, a backslash) starts a new path or authority.
  if (is_path_separator(c)) {
    state_ = State::RelativeSlash;
    return true;
  }
  // 5. Otherwise take base's authority, path and query.
  copy_authority_from_base();
  url_.path_segments_ = base_->path_segments_;
  url_.query_ = base_->query_;
  if (!start_query_or_fragment(c) && c != kEof) {
    url_.query_.reset();
    shorten_path();
    state_ = State::Path;
    --pointer_;
  }
  return true;
}

// relative slash state
bool Parser::relative_slash_state(int c) {
  // 1. If url is special and c is U+002F (/) or U+005C (\).
  if (is_special() && (c == '/' || c == '\\')) {
    state_ = State::SpecialAuthorityIgnoreSlashes;
  } else if (c == '/') {
    // 2. Otherwise, if c is U+002F (/), set state to authority state.
    state_ = State::Authority;
  } else {
    // 3. Otherwise keep base's authority and go on with the path.
    copy_authority_from_base();
    state_ = State::Path;
    --pointer_;
  }
  return true;
}

}  // namespace qora::url
