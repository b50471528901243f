// The basic URL parser: runs the state machine over the cleaned input.
#include "util/url_parser.hpp"

#include "util/utf8.hpp"

namespace qora::url {

using namespace detail;

std::optional<Url> Parser::run() {
  // Keep running the state machine; after a run that leaves the pointer on the EOF code point,
  // the URL is complete.
  const auto size = static_cast<std::ptrdiff_t>(input_.size());
  while (true) {
    int c = pointer_ < size ? static_cast<unsigned char>(input_[pointer_]) : kEof;
    if (!step(c)) return std::nullopt;
    if (pointer_ >= size) break;
    ++pointer_;
  }
  return std::move(url_);
}

bool Parser::step(int c) {
  switch (state_) {
    case State::SchemeStart: return scheme_start_state(c);
    case State::Scheme: return scheme_state(c);
    case State::NoScheme: return no_scheme_state(c);
    case State::SpecialRelativeOrAuthority: return special_relative_or_authority_state(c);
    case State::PathOrAuthority: return path_or_authority_state(c);
    case State::Relative: return relative_state(c);
    case State::RelativeSlash: return relative_slash_state(c);
    case State::SpecialAuthoritySlashes: return special_authority_slashes_state(c);
    case State::SpecialAuthorityIgnoreSlashes: return special_authority_ignore_slashes_state(c);
    case State::Authority: return authority_state(c);
    case State::Host: return host_state(c);
    case State::Port: return port_state(c);
    case State::File: return file_state(c);
    case State::FileSlash: return file_slash_state(c);
    case State::FileHost: return file_host_state(c);
    case State::PathStart: return path_start_state(c);
    case State::Path: return path_state(c);
    case State::OpaquePath: return opaque_path_state(c);
    case State::Query: return query_state(c);
    case State::Fragment: return fragment_state(c);
  }
  return false;
}

// Shorten a URL's path: a file URL keeps its drive letter ("file:///C:/.." stays on C:).
void Parser::shorten_path() {
  auto& path = url_.path_segments_;
  if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0]))
    return;
  if (!path.empty()) path.pop_back();
}

void Parser::copy_authority_from_base() {
  url_.username_ = base_->username_;
  url_.password_ = base_->password_;
  url_.host_ = base_->host_;
  url_.port_ = base_->port_;
}

bool Parser::start_query_or_fragment(int c) {
  if (c == '?') {
    url_.query_ = std::string();
    state_ = State::Query;
    return true;
  }
  if (c == '#') {
    url_.fragment_ = std::string();
    state_ = State::Fragment;
    return true;
  }
  return false;
}

std::string_view Parser::take_run_until(const StopSet& stops) {
  const auto start = static_cast<std::size_t>(pointer_);
  std::size_t end = start + 1;
  while (end < input_.size() && !stops[static_cast<unsigned char>(input_[end])]) ++end;
  pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
  return input_.substr(start, end - start);
}

namespace {

// Leading and trailing C0 controls and spaces are dropped, and so are tabs and newlines anywhere;
// bytes that are not UTF-8 are read as U+FFFD. Returns the view to parse, backed by `storage`
// only when the input had to change.
std::string_view clean_input(std::string_view input, std::string& storage) {
  while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);

  bool has_tab_or_newline = false, has_non_ascii = false;
  for (char c : input) {
    has_tab_or_newline = has_tab_or_newline || is_ascii_tab_or_newline(c);
    has_non_ascii = has_non_ascii || static_cast<unsigned char>(c) >= 0x80;
  }
  if (has_tab_or_newline) {
    storage.reserve(input.size());
    for (char c : input)
      if (!is_ascii_tab_or_newline(c)) storage.push_back(c);
    input = storage;
  }
  if (has_non_ascii && !is_valid_utf8(input)) {
    storage = to_valid_utf8(input);
    input = storage;
  }
  return input;
}

}  // namespace

std::optional<Url> parse(std::string_view input, const Url* base) {
  std::string storage;
  return Parser(clean_input(input, storage), base).run();
}

std::optional<Url> parse(std::string_view input, std::string_view base) {
  std::optional<Url> parsed_base = parse(base);
  if (!parsed_base) return std::nullopt;
  return parse(input, &*parsed_base);
}

}  // namespace qora::url
