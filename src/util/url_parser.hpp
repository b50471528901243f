#pragma once
// The basic URL parser's state machine, shared by the files that implement its states: one method
// per state of the URL Standard, each named after and following the state it implements. There is
// no state override here: components are only ever set by parsing a whole URL, which keeps every
// URL the shell holds in parsed form.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "util/url.hpp"
#include "util/url_code_points.hpp"

namespace qora::url {

// The code points that end a run of ordinary code points in a state.
using StopSet = std::array<bool, 256>;

constexpr StopSet stop_set(std::string_view stops) {
  StopSet set{};
  for (char c : stops) set[static_cast<unsigned char>(c)] = true;
  return set;
}

inline constexpr StopSet kAuthorityStops = stop_set("@/?#");
inline constexpr StopSet kSpecialAuthorityStops = stop_set("@/?#\\");
inline constexpr StopSet kHostStops = stop_set(":/?#[]");
inline constexpr StopSet kSpecialHostStops = stop_set(":/?#[]\\");
inline constexpr StopSet kPathStops = stop_set("/?#");
inline constexpr StopSet kSpecialPathStops = stop_set("/?#\\");
inline constexpr StopSet kOpaquePathStops = stop_set(" ?#");
inline constexpr StopSet kQueryStops = stop_set("#");
inline constexpr StopSet kNoStops = stop_set("");

class Parser {
 public:
  Parser(std::string_view input, const Url* base) : input_(input), base_(base) {}

  std::optional<Url> run();

 private:
  enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
  };
  static constexpr int kEof = -1;

  bool step(int c);

  bool scheme_start_state(int c);
  bool scheme_state(int c);
  bool no_scheme_state(int c);
  bool special_relative_or_authority_state(int c);
  bool path_or_authority_state(int c);
  bool relative_state(int c);
  bool relative_slash_state(int c);
  bool special_authority_slashes_state(int c);
  bool special_authority_ignore_slashes_state(int c);
  bool authority_state(int c);
  bool host_state(int c);
  bool port_state(int c);
  bool file_state(int c);
  bool file_slash_state(int c);
  bool file_host_state(int c);
  bool path_start_state(int c);
  bool path_state(int c);
  bool opaque_path_state(int c);
  bool query_state(int c);
  bool fragment_state(int c);

  // The code points after the current one.
  std::string_view remaining() const {
    std::size_t next = static_cast<std::size_t>(pointer_ + 1);
    return next <= input_.size() ? input_.substr(next) : std::string_view{};
  }
  // The input from the current code point on.
  std::string_view from_pointer() const {
    std::size_t at = static_cast<std::size_t>(pointer_);
    return at <= input_.size() ? input_.substr(at) : std::string_view{};
  }
  bool is_special() const { return special_; }
  void set_scheme(std::string scheme) {
    url_.scheme_ = std::move(scheme);
    special_ = detail::is_special_scheme(url_.scheme_);
  }
  // "c is U+002F (/), or url is special and c is U+005C (\)".
  bool is_path_separator(int c) const { return c == '/' || (is_special() && c == '\\'); }
  void shorten_path();
  void copy_authority_from_base();
  // At "?" the query starts and at "#" the fragment, each empty; any other c starts neither.
  bool start_query_or_fragment(int c);
  // The current code point and those after it up to (not including) the next of `stops`; the
  // pointer moves to the last code point of that run. The states below take a run of ordinary
  // code points in one step, which is what code point by code point would give.
  std::string_view take_run_until(const StopSet& stops);

  std::string_view input_;
  const Url* base_;
  Url url_;
  State state_ = State::SchemeStart;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  bool special_ = false;  // whether url's scheme is special, kept with the scheme
  std::ptrdiff_t pointer_ = 0;
};

}  // namespace qora::url
