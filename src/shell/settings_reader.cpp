/*
 * Decodes the settings text with an event-driven parse: the JSON parser calls SettingsReader once
 * per token, and the reader keeps a stack of frames for the open objects and arrays. Each object
 * frame remembers the slot named by its last key, and that slot decides whether the next value is
 * stored, skipped or refused. Any refusal returns false, which stops the parse. decode_settings
 * hands back the record only when the parse succeeded and the top-level object has closed.
 */
#include "shell/settings_reader.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

namespace qora::shell {
namespace {

using Json = nlohmann::json;

// Where the next JSON value goes.
enum class Slot {
  // Record is the top-level value before any frame exists. Profile is each element of the servers
  // list. Ignored takes the value of an unknown key and everything inside it.
  Record,
  Version,
  Active,
  AutoOpen,
  Servers,
  Window,
  Profile,
  Url,
  Label,
  LastOk,
  LastLatencyMs,
  LastOpened,
  Width,
  Height,
  Maximized,
  Zoom,
  Ignored,
};

// SkippedObject and SkippedList hold the values of unknown keys: their contents are walked but
// never stored.
enum class Container { SettingsObject, ServersList, ProfileObject, WindowObject, SkippedObject, SkippedList };

struct Frame {
  Container container;
  Slot next = Slot::Ignored;  // the slot named by the last key of an object
  // Every key seen in this object. It refuses duplicates and lets end_object check the required
  // keys.
  std::unordered_set<std::string> keys;
};

Slot settings_slot(std::string_view key) {
  if (key == "version") return Slot::Version;
  if (key == "active") return Slot::Active;
  if (key == "auto_open") return Slot::AutoOpen;
  if (key == "servers") return Slot::Servers;
  if (key == "window") return Slot::Window;
  return Slot::Ignored;
}

Slot profile_slot(std::string_view key) {
  if (key == "url") return Slot::Url;
  if (key == "label") return Slot::Label;
  if (key == "last_ok") return Slot::LastOk;
  if (key == "last_latency_ms") return Slot::LastLatencyMs;
  if (key == "last_opened") return Slot::LastOpened;
  return Slot::Ignored;
}

Slot window_slot(std::string_view key) {
  if (key == "width") return Slot::Width;
  if (key == "height") return Slot::Height;
  if (key == "maximized") return Slot::Maximized;
  if (key == "zoom") return Slot::Zoom;
  return Slot::Ignored;
}

// Builds the record while the parser walks the text. Any event that the record cannot take
// returns false, which stops the parse and refuses the whole file. The nlohmann DOM cannot be
// used here: it keeps the last of two equal keys and turns 1 and 1.0 into the same number.
class SettingsReader final : public nlohmann::json_sax<Json> {
 public:
  // Starting at 0 instead of the default 1 makes a file without "version" read as 0.
  SettingsReader() { record_.version = 0; }

  bool complete() const { return complete_; }
  Settings take() { return std::move(record_); }

  // Null is accepted only where the value is ignored, so "zoom": null refuses the whole file.
  bool null() override { return slot() == Slot::Ignored; }

  bool boolean(bool value) override {
    switch (slot()) {
      case Slot::AutoOpen: record_.auto_open = value; return true;
      case Slot::Maximized: record_.window.maximized = value; return true;
      case Slot::Ignored: return true;
      default: return false;
    }
  }

  // The parser calls this for integers written with a minus sign only.
  bool number_integer(number_integer_t value) override {
    // A negative integer can only fill a geometry slot. In a count or the version, geometry falls
    // to its default case and refuses it.
    return geometry(static_cast<double>(value));
  }

  bool number_unsigned(number_unsigned_t value) override {
    switch (slot()) {
      case Slot::Version:
        // For example, 4294967296 is one above the limit and refuses the file instead of wrapping
        // to 0.
        if (value > std::numeric_limits<std::uint32_t>::max()) return false;
        record_.version = static_cast<std::uint32_t>(value);
        return true;
      case Slot::LastOk: profile().last_ok = value; return true;
      case Slot::LastLatencyMs: profile().last_latency_ms = value; return true;
      case Slot::LastOpened: profile().last_opened = value; return true;
      // An unsigned integer in a geometry slot is stored as a double, so a width of 1440 gives
      // 1440.0. Anywhere else it is refused.
      default: return geometry(static_cast<double>(value));
    }
  }

  // Fractions, exponents, and integers too large for 64 bits; never infinite (the parser
  // refuses an overflowing number before it gets here).
  bool number_float(number_float_t value, const string_t&) override { return geometry(value); }

  bool string(string_t& value) override {
    switch (slot()) {
      case Slot::Active: record_.active = std::move(value); return true;
      case Slot::Url: profile().url = std::move(value); return true;
      case Slot::Label: profile().label = std::move(value); return true;
      case Slot::Ignored: return true;
      default: return false;
    }
  }

  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override {
    switch (slot()) {
      case Slot::Record: return push(Container::SettingsObject);
      case Slot::Window: return push(Container::WindowObject);
      // Each object in the servers list appends an empty profile first; the keys that follow fill
      // it through profile().
      case Slot::Profile:
        record_.servers.emplace_back();
        return push(Container::ProfileObject);
      case Slot::Ignored: return push(Container::SkippedObject);
      default: return false;
    }
  }

  bool key(string_t& key) override {
    Frame& frame = frames_.back();
    // A repeated key refuses the file, e.g. {"url":"a","url":"b"}, where the DOM would keep "b".
    if (!frame.keys.insert(key).second) return false;
    switch (frame.container) {
      case Container::SettingsObject: frame.next = settings_slot(key); break;
      case Container::ProfileObject: frame.next = profile_slot(key); break;
      case Container::WindowObject: frame.next = window_slot(key); break;
      default: frame.next = Slot::Ignored; break;
    }
    return true;
  }

  bool end_object() override {
    const Frame& frame = frames_.back();
    // Required keys are checked only when the object closes, so a profile with only "label" is
    // refused here.
    if (frame.container == Container::ProfileObject && !frame.keys.contains("url")) return false;
    if (frame.container == Container::WindowObject &&
        !(frame.keys.contains("width") && frame.keys.contains("height"))) {
      return false;
    }
    // complete_ is set only by the top-level object. A file whose top value is an array is already
    // refused in start_array.
    if (frame.container == Container::SettingsObject) complete_ = true;
    frames_.pop_back();
    return true;
  }

  // The record is never read in the form of an array of its values: only objects.
  bool start_array(std::size_t) override {
    switch (slot()) {
      case Slot::Servers: return push(Container::ServersList);
      case Slot::Ignored: return push(Container::SkippedList);
      default: return false;
    }
  }

  // Lists have no required members, so closing one only drops its frame.
  bool end_array() override {
    frames_.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  Slot slot() const {
    // Before the first value the slot is Record; once the top-level object has closed, any later
    // value would be ignored.
    if (frames_.empty()) return complete_ ? Slot::Ignored : Slot::Record;
    const Frame& frame = frames_.back();
    switch (frame.container) {
      // Inside the servers list every element is a profile, so a string there reaches a default
      // case and is refused.
      case Container::ServersList: return Slot::Profile;
      case Container::SkippedList: return Slot::Ignored;
      default: return frame.next;
    }
  }

  bool push(Container container) {
    frames_.push_back(Frame{container, Slot::Ignored, {}});
    return true;
  }

  bool geometry(double value) {
    switch (slot()) {
      case Slot::Width: record_.window.width = value; return true;
      case Slot::Height: record_.window.height = value; return true;
      case Slot::Zoom: record_.window.zoom = value; return true;
      case Slot::Ignored: return true;
      default: return false;
    }
  }

  // This is reached only from profile slots, which exist only inside a ProfileObject frame, after
  // start_object has appended a profile.
  ServerProfile& profile() { return record_.servers.back(); }

  Settings record_;
  std::vector<Frame> frames_;
  bool complete_ = false;
};

}  // namespace

std::optional<Settings> decode_settings(std::string_view text) {
  SettingsReader reader;
  bool parsed = false;
  try {
    // Strict mode makes anything but whitespace after the object a parse error.
    parsed = Json::sax_parse(text, &reader, Json::input_format_t::json, /*strict=*/true);
  } catch (const Json::exception&) {
    parsed = false;
  }
  // Any refusal gives nullopt, and load_settings then falls back to the defaults.
  if (!parsed || !reader.complete()) return std::nullopt;
  return reader.take();
}

}  // namespace qora::shell
