// The states of the path, the query and the fragment.
#include "util/url_parser.hpp"
#include "util/url_percent_encoding.hpp"

namespace qora::url {

using namespace detail;

// path start state
bool Parser::path_start_state(int c) {
  // 1. If url is special: the path state, reading c again unless it is a slash.
  if (is_special()) {
    state_ = State::Path;
    if (c != '/' && c != '\\') --pointer_;
    return true;
  }
  // 2-3. Otherwise, "?" starts the query and "#" the fragment.
  if (start_query_or_fragment(c)) return true;
  // 4. Otherwise, if c is not the EOF code point, the path state.
  if (c != kEof) {
    state_ = State::Path;
    if (c != '/') --pointer_;
  }
  return true;
}

namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// "." or "%2e", ignoring case.
bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

// "..", ".%2e", "%2e." or "%2e%2e", ignoring case.
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") ||
         equals_ignoring_ascii_case(s, "%2e.") || equals_ignoring_ascii_case(s, "%2e%2e");
}

}  // namespace

// path state
bool Parser::path_state(int c) {
  // 1. At the end of a segment:
  if (c == kEof || is_path_separator(c) || c == '?' || c == '#') {
    const bool slash = is_path_separator(c);
    if (is_double_dot_segment(buffer_)) {
      // 1.2. ".." goes up; at the end of the path it leaves a trailing slash.
      shorten_path();
      if (!slash) url_.path_segments_.emplace_back();
    } else if (is_single_dot_segment(buffer_) && !slash) {
      // 1.3. A final "." leaves a trailing slash.
      url_.path_segments_.emplace_back();
    } else if (!is_single_dot_segment(buffer_)) {
      // 1.4. A first segment "C|" of a file URL is the drive letter "C:".
      if (url_.scheme_ == "file" && url_.path_segments_.empty() && is_windows_drive_letter(buffer_))
        buffer_[1] = ':';
      url_.path_segments_.push_back(std::move(buffer_));
    }
    buffer_.clear();
    // 1.6-1.7.
    start_query_or_fragment(c);
    return true;
  }
  // 2. Otherwise, UTF-8 percent-encode c (and the rest of the segment) using the path
  //    percent-encode set.
  percent_encode_append(buffer_, take_run_until(is_special() ? kSpecialPathStops : kPathStops),
                        EncodeSet::Path);
  return true;
}

// opaque path state
bool Parser::opaque_path_state(int c) {
  std::string& path = *url_.opaque_path_;
  // 1-2. "?" starts the query and "#" the fragment.
  if (start_query_or_fragment(c)) return true;
  if (c == ' ') {
    // 3. A space just before "?" or "#" is escaped, so that the path never ends in a space that
    //    would be lost when the URL is serialized and read again.
    std::string_view rest = remaining();
    if (rest.starts_with('?') || rest.starts_with('#'))
      path += "%20";
    else
      path.push_back(' ');
  } else if (c != kEof) {
    // 4. UTF-8 percent-encode c (and what follows up to a space, "?" or "#") using the C0 control
    //    percent-encode set.
    percent_encode_append(path, take_run_until(kOpaquePathStops), EncodeSet::C0Control);
  }
  return true;
}

// query state
bool Parser::query_state(int c) {
  // 2. At "#" or the end: percent-encode the buffered query.
  if (c == '#' || c == kEof) {
    percent_encode_append(*url_.query_, buffer_,
                          is_special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
    buffer_.clear();
    if (c == '#') {
      url_.fragment_ = std::string();
      state_ = State::Fragment;
    }
    return true;
  }
  // 3. Otherwise, append c (and the code points up to "#") to buffer.
  buffer_ += take_run_until(kQueryStops);
  return true;
}

// fragment state
bool Parser::fragment_state(int c) {
  // UTF-8 percent-encode c (and everything after it) using the fragment percent-encode set.
  if (c != kEof)
    percent_encode_append(*url_.fragment_, take_run_until(kNoStops), EncodeSet::Fragment);
  return true;
}

}  // namespace qora::url
