// URLs parsed per second: the conformance inputs (with their bases) and a typical server address.
#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "util/url.hpp"

namespace {

// Pairs each input with its base already parsed, so the timed loop spends its time on parsing the
// input alone and never re-parses a base.
struct Input {
  std::string text;
  std::optional<qora::url::Url> base;
};

// Entries that are not objects are skipped. A case whose base string fails to parse is dropped, so
// every kept base holds a Url. A case without a string base is parsed with no base.
std::vector<Input> conformance_inputs() {
  std::ifstream file(std::string(QORA_SOURCE_DIR) + "/tests/data/wpt-url/urltestdata.json");
  std::vector<Input> inputs;
  for (const auto& c : nlohmann::json::parse(file)) {
    if (!c.is_object()) continue;
    Input input{c["input"].get<std::string>(), std::nullopt};
    if (c["base"].is_string()) {
      input.base = qora::url::parse(c["base"].get<std::string>());
      if (!input.base) continue;
    }
    inputs.push_back(std::move(input));
  }
  return inputs;
}

void BM_ParseConformanceInputs(benchmark::State& state) {
  const std::vector<Input> inputs = conformance_inputs();
  for (auto _ : state) {
    for (const Input& input : inputs) {
      // Passes a pointer to the stored base, or nullptr when the case has none.
      auto url = qora::url::parse(input.text, input.base ? &*input.base : nullptr);
      benchmark::DoNotOptimize(url);
    }
  }
  // Items are counted as iterations times inputs, so the reported rate is URLs per second, not
  // passes over the list.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * inputs.size()));
}
BENCHMARK(BM_ParseConformanceInputs);

void BM_ParseAndSerializeServerAddress(benchmark::State& state) {
  const std::string address =
      "https://dalvor.example.org/dalvor/app/spreadsheet/?qora_app=dalvor#x";
  for (auto _ : state) {
    auto url = qora::url::parse(address);
    // Calling href() puts serialisation inside the timed work, next to the parse.
    benchmark::DoNotOptimize(url->href());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseAndSerializeServerAddress);

void BM_ParseInternationalDomain(benchmark::State& state) {
  // The literal is split so that the hex escape stops at its two digits; written as one piece, the
  // following "c" would be read as part of the escape.
  const std::string address =
      "https://b\xC3\xBC"
      "cher.example/";
  for (auto _ : state) {
    auto url = qora::url::parse(address);
    benchmark::DoNotOptimize(url);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseInternationalDomain);

}  // namespace

BENCHMARK_MAIN();
