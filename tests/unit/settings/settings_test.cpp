#include "shell/settings.hpp"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/bounded_child.hpp"
#include "support/private_mounts.hpp"
#include "temp_dir.hpp"
#include "util/read_file.hpp"

namespace fs = std::filesystem;
using namespace qora::shell;
using qora::test::read_file;
using qora::test::TempDir;
using qora::test::write_file;

namespace {

Settings load_text(std::string_view text) {
  TempDir dir;
  write_file(dir / "desktop-settings.json", text);
  return load_settings(dir.path());
}

ServerProfile profile(std::string url, std::string label = "", std::uint64_t last_ok = 0,
                      std::uint64_t last_latency_ms = 0, std::uint64_t last_opened = 0) {
  return ServerProfile{std::move(url), std::move(label), last_ok, last_latency_ms, last_opened};
}

// A record with one saved server, whose every refusal below must give the defaults instead.
std::string with_server(std::string_view members) {
  std::string text = R"({"servers": [{"url": "https://a.example/"}])";
  if (!members.empty()) text += std::string(", ") + std::string(members);
  return text + "}";
}

TEST(LoadSettings, MissingFileGivesTheDefaultsAndCreatesNothing) {
  TempDir dir;
  Settings settings = load_settings(dir.path());
  EXPECT_EQ(settings, Settings{});
  EXPECT_TRUE(settings.servers.empty());
  EXPECT_TRUE(settings.auto_open);
  EXPECT_EQ(settings.window, (WindowState{1440.0, 920.0, false, 1.0}));
  settle_active(settings);
  EXPECT_EQ(settings.active, "");
  EXPECT_FALSE(fs::exists(dir / "desktop-settings.json"));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(LoadSettings, ReadsEveryField) {
  const Settings settings = load_text(R"({
  "version": 1,
  "active": "https://b.example:8443/",
  "auto_open": false,
  "servers": [
    {"url": "https://a.example/", "label": "Université A", "last_ok": 1700000000,
     "last_latency_ms": 42, "last_opened": 1700000100},
    {"url": "https://b.example:8443/", "label": "B", "last_ok": 18446744073709551615,
     "last_latency_ms": 0, "last_opened": 0}
  ],
  "window": {"width": 1280.5, "height": 800, "maximized": true, "zoom": 1.1}
})");
  Settings expected;
  expected.active = "https://b.example:8443/";
  expected.auto_open = false;
  expected.servers = {profile("https://a.example/", "Université A", 1700000000, 42, 1700000100),
                      profile("https://b.example:8443/", "B", 18446744073709551615u)};
  expected.window = {1280.5, 800.0, true, 1.1};
  EXPECT_EQ(settings, expected);
}

TEST(LoadSettings, EmptyObjectTakesTheValueOfEachMissingKey) {
  Settings expected;
  expected.version = 0;  // settled to 1 later
  EXPECT_EQ(load_text("{}"), expected);
}

struct RepairCase {
  const char* name;
  std::string text;
  Settings expected;
};

Settings with(auto change) {
  Settings settings;
  settings.version = 0;
  change(settings);
  return settings;
}

const std::vector<RepairCase>& repair_cases() {
  static const std::vector<RepairCase> cases = {
      {"unknown_keys_skipped_at_every_level",
       R"({"theme": {"dark": [1, {"x": null}]}, "servers": [{"url": "https://a.example/",)"
       R"( "pinned": null, "tags": ["a"]}], "window": {"width": 1000, "height": 700,)"
       R"( "x": -1.5}, "version": 1})",
       with([](Settings& s) {
         s.version = 1;
         s.servers = {profile("https://a.example/")};
         s.window = {1000.0, 700.0, false, 1.0};
       })},
      {"profile_with_url_only_takes_defaults", R"({"servers": [{"url": "https://a.example/"}]})",
       with([](Settings& s) { s.servers = {profile("https://a.example/")}; })},
      {"window_without_maximized_and_zoom",
       R"({"window": {"width": 1000.0, "height": 700.0}})",
       with([](Settings& s) { s.window = {1000.0, 700.0, false, 1.0}; })},
      {"version_7_is_read", R"({"version": 7})", with([](Settings& s) { s.version = 7; })},
      {"largest_version", R"({"version": 4294967295})",
       with([](Settings& s) { s.version = 4294967295u; })},
      {"missing_auto_open_means_true", R"({"active": ""})", with([](Settings&) {})},
      {"zoom_3_width_100_height_99999",
       R"({"window": {"width": 100, "height": 99999, "zoom": 3}})",
       with([](Settings& s) { s.window = {860.0, 4320.0, false, 2.0}; })},
      {"lower_ends", R"({"window": {"width": -5, "height": 0.5, "zoom": 0}})",
       with([](Settings& s) { s.window = {860.0, 640.0, false, 0.5}; })},
      {"upper_ends", R"({"window": {"width": 1e300, "height": 5000, "zoom": 2.5}})",
       with([](Settings& s) { s.window = {7680.0, 4320.0, false, 2.0}; })},
      {"numbers_with_exponents_for_geometry",
       R"({"window": {"width": 1.5e3, "height": 8E2, "zoom": 125e-2}})",
       with([](Settings& s) { s.window = {1500.0, 800.0, false, 1.25}; })},
      {"non_normalised_profiles_dropped_order_kept",
       R"({"servers": [{"url": "https://a.example"}, {"url": "https://b.example/"},)"
       R"( {"url": "https://c.example/dalvor/"}, {"url": "https://d.example/?"},)"
       R"( {"url": "https://E.example/"}, {"url": "http://f.example/"}, {"url": ""},)"
       R"( {"url": "https://g.example:8443/"}, {"url": "https://h.example:443/"}]})",
       with([](Settings& s) {
         s.servers = {profile("https://b.example/"), profile("https://g.example:8443/")};
       })},
      {"active_kept_as_read", R"({"active": "https://nowhere.example/"})",
       with([](Settings& s) { s.active = "https://nowhere.example/"; })},
      {"whitespace_after_the_object", "{} \n\t\r\n", with([](Settings&) {})},
      {"escapes_in_texts", R"({"servers": [{"url": "https://a.example/", "label": "\"A\"\\\u00e9\n"}]})",
       with([](Settings& s) { s.servers = {profile("https://a.example/", "\"A\"\\\u00e9\n")}; })},
  };
  return cases;
}

class LoadSettingsRepair : public testing::TestWithParam<RepairCase> {};

TEST_P(LoadSettingsRepair, ReadsAndRepairs) {
  const auto& c = GetParam();
  EXPECT_EQ(load_text(c.text), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadSettingsRepair, testing::ValuesIn(repair_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadSettings, RefusalFixturesAreValidWithoutTheirFlaw) {
  const Settings settings = load_text(with_server(R"("auto_open": false)"));
  ASSERT_EQ(settings.servers.size(), 1u);
  EXPECT_FALSE(settings.auto_open);
}

struct RefusalCase {
  const char* name;
  std::string text;
};

const std::vector<RefusalCase>& refusal_cases() {
  static const std::vector<RefusalCase> cases = {
      {"window_without_height", with_server(R"("window": {"width": 1440.0, "zoom": 1.0})")},
      {"window_without_width", with_server(R"("window": {"height": 920.0})")},
      {"profile_without_url",
       R"({"servers": [{"url": "https://a.example/"}, {"label": "sans adresse"}]})"},
      {"duplicate_key_in_record", with_server(R"("active": "", "active": "")")},
      {"duplicate_servers_key", with_server(R"("servers": [])")},
      {"duplicate_key_in_profile",
       R"({"servers": [{"url": "https://a.example/", "url": "https://a.example/"}]})"},
      {"duplicate_key_in_window",
       with_server(R"("window": {"width": 1000, "height": 700, "width": 1000})")},
      {"duplicate_unknown_key", with_server(R"("extra": 1, "extra": 2)")},
      {"duplicate_key_inside_unknown_value", with_server(R"("extra": {"a": 1, "a": 1})")},
      {"null_auto_open", with_server(R"("auto_open": null)")},
      {"null_active", with_server(R"("active": null)")},
      {"null_version", with_server(R"("version": null)")},
      {"null_window", with_server(R"("window": null)")},
      {"null_width", with_server(R"("window": {"width": null, "height": 700})")},
      {"null_label", R"({"servers": [{"url": "https://a.example/", "label": null}]})"},
      {"null_servers", R"({"servers": null, "active": "https://a.example/"})"},
      {"null_profile", R"({"servers": [{"url": "https://a.example/"}, null]})"},
      {"version_as_text", with_server(R"("version": "1")")},
      {"auto_open_as_text", with_server(R"("auto_open": "true")")},
      {"auto_open_as_number", with_server(R"("auto_open": 1)")},
      {"active_as_number", with_server(R"("active": 1)")},
      {"servers_as_object", R"({"servers": {"url": "https://a.example/"}})"},
      {"width_as_text", with_server(R"("window": {"width": "1440", "height": 920})")},
      {"maximized_as_number", with_server(R"("window": {"width": 1, "height": 1, "maximized": 0})")},
      {"url_as_number", R"({"servers": [{"url": "https://a.example/"}, {"url": 5}]})"},
      {"last_ok_as_boolean", R"({"servers": [{"url": "https://a.example/", "last_ok": true}]})"},
      {"version_negative", with_server(R"("version": -1)")},
      {"version_negative_zero", with_server(R"("version": -0)")},
      {"version_fractional", with_server(R"("version": 1.5)")},
      {"version_written_as_float", with_server(R"("version": 1.0)")},
      {"version_with_exponent", with_server(R"("version": 1e0)")},
      {"version_above_32_bits", with_server(R"("version": 4294967296)")},
      {"last_ok_negative", R"({"servers": [{"url": "https://a.example/", "last_ok": -3}]})"},
      {"last_latency_fractional",
       R"({"servers": [{"url": "https://a.example/", "last_latency_ms": 12.5}]})"},
      {"last_opened_above_64_bits",
       R"({"servers": [{"url": "https://a.example/", "last_opened": 18446744073709551616}]})"},
      {"width_overflowing_a_double", with_server(R"("window": {"width": 1e400, "height": 700})")},
      {"record_as_array", R"([1, "https://a.example/", true, [{"url": "https://a.example/"}]])"},
      {"profile_as_array", R"({"servers": [["https://a.example/", "A"]]})"},
      {"window_as_array", with_server(R"("window": [1440.0, 920.0, false, 1.0])")},
      {"trailing_text", with_server("") + " x"},
      {"two_objects", with_server("") + with_server("")},
      {"trailing_comma", with_server(R"("auto_open": true,)")},
      {"comment", "/* r\xC3\xA9glages */" + with_server("")},
      {"top_level_text", R"("https://a.example/")"},
      {"empty_file", ""},
      {"not_utf8_in_text", R"({"servers": [{"url": "https://a.example/", "label": ")" "\xE9" R"("}]})"},
      {"lone_surrogate_escape",
       R"({"servers": [{"url": "https://a.example/", "label": "\ud800"}]})"},
      {"truncated", R"({"servers": [{"url": "https://a.example/"})"},
  };
  return cases;
}

class LoadSettingsRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(LoadSettingsRefusal, RefusesTheWholeFileAndLeavesItUntouched) {
  const auto& c = GetParam();
  TempDir dir;
  write_file(dir / "desktop-settings.json", c.text);
  EXPECT_EQ(load_settings(dir.path()), Settings{});
  EXPECT_EQ(read_file(dir / "desktop-settings.json"), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadSettingsRefusal, testing::ValuesIn(refusal_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadSettings, UnreadableFileGivesTheDefaults) {
  TempDir dir;
  fs::create_directory(dir / "desktop-settings.json");
  EXPECT_EQ(load_settings(dir.path()), Settings{});
}

// Whatever stands under the settings file's name, the start neither waits on it nor fills the
// memory with it: a named pipe, a link to an endless device, a record padded beyond the limit
// of configuration files all give the defaults, and stay as they are.
TEST(LoadSettings, SomethingElseThanASmallRegularFileGivesTheDefaultsAtOnceAndStays) {
  const std::string padded = with_server("") + std::string(qora::kMaxConfigurationFileBytes, ' ');
  const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> cases{
      {"named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
      {"record beyond the limit", [&](const fs::path& p) { write_file(p, padded); }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    TempDir dir;
    const fs::path file = dir / "desktop-settings.json";
    make(file);
    const auto status_before = fs::symlink_status(file);
    const auto loaded = qora::testing::run_bounded(
        [&] { return serialize_settings(load_settings(dir.path())); });
    EXPECT_TRUE(loaded.answered) << loaded.failure;
    EXPECT_EQ(loaded.text, serialize_settings(Settings{}));
    EXPECT_EQ(fs::symlink_status(file).type(), status_before.type());
    if (fs::is_regular_file(fs::symlink_status(file))) EXPECT_EQ(fs::file_size(file), padded.size());
  }
}

TEST(LoadSettings, ByteOrderMarkIsAccepted) {
  const Settings settings = load_text("\xEF\xBB\xBF" + with_server(""));
  EXPECT_EQ(settings.servers.size(), 1u);
}

TEST(SettleActive, KeepsAnActiveThatNamesAProfile) {
  Settings settings;
  settings.version = 0;
  settings.servers = {profile("https://a.example/"), profile("https://b.example/")};
  settings.active = "https://b.example/";
  settle_active(settings);
  EXPECT_EQ(settings.active, "https://b.example/");
  EXPECT_EQ(settings.version, 1u);
}

TEST(SettleActive, UnknownActiveBecomesTheFirstProfile) {
  Settings settings;
  settings.servers = {profile("https://a.example/"), profile("https://b.example/")};
  // Equality is byte for byte: the same server written differently names no profile.
  settings.active = "https://B.example/";
  settle_active(settings);
  EXPECT_EQ(settings.active, "https://a.example/");
}

TEST(SettleActive, NoProfileMeansNoActiveAndVersionOne) {
  Settings settings;
  settings.version = 7;
  settings.active = "https://a.example/";
  settle_active(settings);
  EXPECT_EQ(settings.active, "");
  EXPECT_EQ(settings.version, 1u);
}

TEST(AddSeedProfile, NormalisedAddressBecomesTheActiveServer) {
  Settings settings;
  add_seed_profile(settings, "  Intranet.Example:8443/dalvor/\n");
  ASSERT_EQ(settings.servers.size(), 1u);
  EXPECT_EQ(settings.servers[0], profile("https://intranet.example:8443/", "intranet.example:8443"));
  EXPECT_EQ(settings.active, "https://intranet.example:8443/");
}

TEST(AddSeedProfile, RefusedAddressChangesNothing) {
  for (const char* address : {"", "  \n", "http://intranet.example/", "intranet.example:99999"}) {
    Settings settings;
    add_seed_profile(settings, address);
    EXPECT_EQ(settings, Settings{}) << address;
  }
}

TEST(SerializeSettings, DefaultRecordIsWrittenExactly) {
  EXPECT_EQ(serialize_settings(Settings{}),
            "{\n"
            "  \"version\": 1,\n"
            "  \"active\": \"\",\n"
            "  \"auto_open\": true,\n"
            "  \"servers\": [],\n"
            "  \"window\": {\n"
            "    \"width\": 1440.0,\n"
            "    \"height\": 920.0,\n"
            "    \"maximized\": false,\n"
            "    \"zoom\": 1.0\n"
            "  }\n"
            "}");
}

TEST(SerializeSettings, ProfilesAndTextsAreWrittenExactly) {
  Settings settings;
  settings.active = "https://b.example:8443/";
  settings.auto_open = false;
  settings.servers = {
      profile("https://a.example/", "Universit\u00e9 \u00ab A \u00bb \"q\" \\ /\n\t\x01\x7f", 1700000000,
              42, 1700000100),
      profile("https://b.example:8443/", "\U0001F4DE", 18446744073709551615u)};
  settings.window = {1366.5, 768.0, true, 1.1};
  EXPECT_EQ(serialize_settings(settings),
            "{\n"
            "  \"version\": 1,\n"
            "  \"active\": \"https://b.example:8443/\",\n"
            "  \"auto_open\": false,\n"
            "  \"servers\": [\n"
            "    {\n"
            "      \"url\": \"https://a.example/\",\n"
            "      \"label\": \"Universit\u00e9 \u00ab A \u00bb \\\"q\\\" \\\\ /\\n\\t\\u0001\x7f\",\n"
            "      \"last_ok\": 1700000000,\n"
            "      \"last_latency_ms\": 42,\n"
            "      \"last_opened\": 1700000100\n"
            "    },\n"
            "    {\n"
            "      \"url\": \"https://b.example:8443/\",\n"
            "      \"label\": \"\U0001F4DE\",\n"
            "      \"last_ok\": 18446744073709551615,\n"
            "      \"last_latency_ms\": 0,\n"
            "      \"last_opened\": 0\n"
            "    }\n"
            "  ],\n"
            "  \"window\": {\n"
            "    \"width\": 1366.5,\n"
            "    \"height\": 768.0,\n"
            "    \"maximized\": true,\n"
            "    \"zoom\": 1.1\n"
            "  }\n"
            "}");
}

TEST(SerializeSettings, IllFormedUtf8IsWrittenAsReplacementCharacterSoTheFileReadsBack) {
  Settings settings;
  settings.servers = {profile("https://a.example/", "a\xFF" "b")};
  settings.active = "https://a.example/";
  const std::string text = serialize_settings(settings);
  EXPECT_NE(text.find("\"a\xEF\xBF\xBD" "b\""), std::string::npos);
  EXPECT_EQ(load_text(text).servers.size(), 1u);
}

struct FloatCase {
  double value;
  const char* text;
};

std::string written_zoom(double zoom) {
  Settings settings;
  settings.window.zoom = zoom;
  const std::string text = serialize_settings(settings);
  const auto start = text.find("\"zoom\": ") + 8;
  return text.substr(start, text.find('\n', start) - start);
}

TEST(SerializeSettings, FloatsAreShortestRoundTripTextWithAFractionalPart) {
  const FloatCase cases[] = {
      {1.0, "1.0"},       {1.1, "1.1"},        {0.5, "0.5"},      {2.0, "2.0"},
      {1440.0, "1440.0"}, {0.1 + 0.2, "0.30000000000000004"}, {1.25, "1.25"},
      {1e21, "1e+21"},    {5e-324, "5e-324"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(written_zoom(c.value), c.text) << c.value;
  }
}

TEST(SerializeSettings, GeometryThatMayNotBeStoredIsWrittenAsItsDefaultNeverAsNull) {
  const double unstorable[] = {std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(), 0.0, -0.0, -1.0};
  for (double value : unstorable) {
    Settings settings;
    settings.window = {value, value, false, value};
    const std::string text = serialize_settings(settings);
    EXPECT_EQ(text.find("null"), std::string::npos) << value;
    EXPECT_EQ(text, serialize_settings(Settings{})) << value;
  }
}

TEST(IsStorableGeometry, OnlyFinitePositiveValues) {
  EXPECT_TRUE(is_storable_geometry(1440.0));
  EXPECT_TRUE(is_storable_geometry(0.5));
  EXPECT_TRUE(is_storable_geometry(std::numeric_limits<double>::denorm_min()));
  EXPECT_FALSE(is_storable_geometry(0.0));
  EXPECT_FALSE(is_storable_geometry(-0.0));
  EXPECT_FALSE(is_storable_geometry(-860.0));
  EXPECT_FALSE(is_storable_geometry(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(is_storable_geometry(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(is_storable_geometry(-std::numeric_limits<double>::infinity()));
}

Settings sample_settings() {
  Settings settings;
  settings.active = "https://b.example:8443/";
  settings.auto_open = false;
  settings.servers = {profile("https://a.example/", "\u00c9cole \"A\"\n", 1, 2, 3),
                      profile("https://b.example:8443/", "", 1700000000, 18446744073709551615u, 0)};
  settings.window = {1366.5, 768.0, true, 1.1};
  return settings;
}

TEST(SaveSettings, WritesTheSerialisedTextAndReadsBackTheSameRecord) {
  TempDir dir;
  const Settings settings = sample_settings();
  const auto status = save_settings(dir.path(), settings);
  ASSERT_TRUE(status.ok()) << status.error_text();
  const std::string written = read_file(dir / "desktop-settings.json");
  EXPECT_EQ(written, serialize_settings(settings));
  EXPECT_NE(written.back(), '\n');
  EXPECT_FALSE(fs::exists(dir / "desktop-settings.json.tmp"));
  EXPECT_EQ(load_settings(dir.path()), settings);
}

TEST(SaveSettings, FloatsSurviveARoundTrip) {
  for (double zoom : {0.5, 0.9, 1.1, 1.2000000000000002, 1.3333333333333333, 2.0}) {
    TempDir dir;
    Settings settings;
    settings.window = {860.0000000000001, 4319.999999999999, false, zoom};
    ASSERT_TRUE(save_settings(dir.path(), settings).ok());
    EXPECT_EQ(load_settings(dir.path()).window, settings.window) << zoom;
  }
}

TEST(SaveSettings, CreatesMissingConfigurationDirectories) {
  TempDir dir;
  const fs::path config = dir / "a" / "b" / "org.qora.vantrel.desktop";
  ASSERT_TRUE(save_settings(config, Settings{}).ok());
  EXPECT_EQ(read_file(config / "desktop-settings.json"), serialize_settings(Settings{}));
}

TEST(SaveSettings, UnknownKeysAndRepairsDisappearAtTheNextSave) {
  TempDir dir;
  write_file(dir / "desktop-settings.json",
             R"({"extra": 1, "servers": [{"url": "https://a.example"}, {"url": "https://b.example/",)"
             R"( "x": true}], "window": {"width": 1, "height": 1, "zoom": 9}})");
  Settings settings = load_settings(dir.path());
  settle_active(settings);
  ASSERT_TRUE(save_settings(dir.path(), settings).ok());
  Settings expected;
  expected.active = "https://b.example/";
  expected.servers = {profile("https://b.example/")};
  expected.window = {860.0, 640.0, false, 2.0};
  EXPECT_EQ(read_file(dir / "desktop-settings.json"), serialize_settings(expected));
}

std::vector<fs::path> kept_copies(const fs::path& dir) {
  std::vector<fs::path> copies;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().native().starts_with("desktop-settings.json.illisible-")) {
      copies.push_back(entry.path());
    }
  }
  return copies;
}

TEST(SaveSettings, RefusedFileIsKeptAsideAndReplacedByTheDefaultsAtTheNextSave) {
  for (const std::string& refused : {with_server(R"("window": {"width": 1440.0})"),
                                    with_server(R"("auto_open": "oui")"),
                                    std::string("{\"active\": \"caf\xE9\"}"), std::string("[")}) {
    SCOPED_TRACE(refused);
    TempDir dir;
    write_file(dir / "desktop-settings.json", refused);
    Settings settings = load_settings(dir.path());
    settle_active(settings);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(save_settings(dir.path(), settings).ok());
    ASSERT_TRUE(save_settings(dir.path(), settings).ok());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(dir / "desktop-settings.json"), serialize_settings(Settings{}));
    const auto copies = kept_copies(dir.path());
    ASSERT_EQ(copies.size(), 1u) << "only the first save sets the file aside";
    EXPECT_EQ(read_file(copies[0]), refused);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  }
}

TEST(SaveSettings, AFileBeyondTheLimitIsKeptAsideWhole) {
  TempDir dir;
  const std::string padded = with_server("") + std::string(qora::kMaxConfigurationFileBytes, ' ');
  write_file(dir / "desktop-settings.json", padded);
  Settings settings = load_settings(dir.path());
  settle_active(settings);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(save_settings(dir.path(), settings).ok());
  (void)testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_file(dir / "desktop-settings.json"), serialize_settings(Settings{}));
  const auto copies = kept_copies(dir.path());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(read_file(copies[0]), padded);
}

TEST(SaveSettings, AReadableFileIsReplacedWithoutACopy) {
  TempDir dir;
  // Repairs at load (a dropped profile, a clamped zoom) do not make a file unreadable.
  write_file(dir / "desktop-settings.json",
             R"({"servers": [{"url": "https://A.example"}], "window": {"width": 1, "height": 1, "zoom": 9}})");
  Settings settings = load_settings(dir.path());
  ASSERT_TRUE(save_settings(dir.path(), settings).ok());
  EXPECT_TRUE(kept_copies(dir.path()).empty());
}

// The configuration folder is mounted read-only (root may write wherever permissions forbid it,
// but not there), in a child process whose mounts of its own go with it.
TEST(SaveSettings, TemporaryFileThatCannotBeCreatedLeavesTheFileUnchanged) {
  TempDir dir;
  const std::string previous = with_server("");
  write_file(dir / "desktop-settings.json", previous);
  const auto answer = qora::testing::run_bounded([&]() -> std::string {
    if (auto refused = qora::testing::enter_private_mounts()) return "refused: " + *refused;
    const char* folder = dir.path().c_str();
    if (::mount(folder, folder, nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, folder, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      return std::string("refused: read-only mount: ") + std::strerror(errno);
    }
    const auto status = save_settings(dir.path(), sample_settings());
    return status.ok() ? "saved" : status.error_text();
  });
  ASSERT_TRUE(answer.answered) << answer.failure;
  if (answer.text.starts_with("refused: ")) GTEST_SKIP() << answer.text;
  EXPECT_EQ(answer.text, "Configuration non enregistrable.");
  EXPECT_EQ(read_file(dir / "desktop-settings.json"), previous);
}

// A temporary file of a unique name, kept, would pile up at every failed save.
TEST(SaveSettings, RenameThatFailsLeavesNoTemporaryFile) {
  TempDir dir;
  fs::create_directories(dir / "desktop-settings.json" / "occupied");
  const auto status = save_settings(dir.path(), Settings{});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error_text(), "Configuration non enregistrable.");
  EXPECT_EQ(qora::test::names_in(dir.path()), std::vector<std::string>{"desktop-settings.json"});
}

// Another program, or another user who may write the configuration folder, put a link under the
// temporary name anyone can foresee, "desktop-settings.json.tmp": the save never writes through
// it.
TEST(SaveSettings, ALinkAtAPredictableTemporaryNameIsNeverWrittenThrough) {
  TempDir dir;
  write_file(dir / "victim", "precious");
  fs::create_symlink(dir / "victim", dir / "desktop-settings.json.tmp");
  ASSERT_TRUE(save_settings(dir.path(), sample_settings()).ok());
  EXPECT_EQ(read_file(dir / "victim"), "precious");
  EXPECT_FALSE(fs::is_symlink(dir / "desktop-settings.json"));
  EXPECT_EQ(read_file(dir / "desktop-settings.json"), serialize_settings(sample_settings()));
  EXPECT_TRUE(fs::is_symlink(dir / "desktop-settings.json.tmp"));
}

TEST(SaveSettings, ConfigurationDirectoryThatCannotBeCreated) {
  TempDir dir;
  write_file(dir / "plain-file", "");
  for (const fs::path& config : {dir / "plain-file", dir / "plain-file" / "config"}) {
    const auto status = save_settings(config, Settings{});
    ASSERT_FALSE(status.ok()) << config;
    EXPECT_EQ(status.error_text(), "R\u00e9pertoire de configuration indisponible.") << config;
  }
  EXPECT_EQ(read_file(dir / "plain-file"), "");
}

}  // namespace
