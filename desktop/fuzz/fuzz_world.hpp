#pragma once

// Builds a random shell state from fuzzer bytes: which windows exist and
// show, the primary monitor (zero and odd scales included), and failing
// window operations.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "drovika/platform/invocation.hpp"
#include "testing/fake_app.hpp"

namespace drovika::desktop::fuzz {

inline void fill_world(FuzzedDataProvider& input, platform::fake::FakeApp& app) {
  static constexpr std::array<const char*, 7> kLabels = {
      "main", "create", "active", "launcher", "phone-keypad", "details-1", "details-"};
  for (const char* label : kLabels) {
    if (!input.ConsumeBool()) continue;
    auto window = app.add_window(platform::fake::named_window(label, input.ConsumeBool()));
    window->place_physical(
        {input.ConsumeIntegral<std::int32_t>(), input.ConsumeIntegral<std::int32_t>()});
    window->resize_outer_physical(
        {input.ConsumeIntegral<std::uint32_t>(), input.ConsumeIntegral<std::uint32_t>()});
    window->set_scale(input.ConsumeFloatingPoint<double>());
  }
  switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
      app.set_primary_monitor(platform::MonitorInfo{
          {input.ConsumeIntegral<std::int32_t>(), input.ConsumeIntegral<std::int32_t>()},
          {input.ConsumeIntegral<std::uint32_t>(), input.ConsumeIntegral<std::uint32_t>()},
          input.ConsumeFloatingPoint<double>()});
      break;
    case 1:
      app.set_primary_monitor(std::nullopt);
      break;
    default:
      app.fail("primary_monitor");
  }
  static constexpr std::array<const char*, 12> kOperations = {
      "show",       "hide",         "set_focus",      "is_visible",         "outer_position",
      "outer_size", "scale_factor", "set_inner_size", "set_outer_position", "build_window",
      "emit_to",    "emit_all"};
  for (const char* operation : kOperations)
    if (input.ConsumeProbability<float>() < 0.1f) app.fail(operation);
}

// The arguments of a call: a raw byte body, or JSON (text that is no JSON
// becomes a JSON string, so every input reaches the reader).
inline platform::Invocation::Arguments arguments_from(FuzzedDataProvider& input) {
  if (input.ConsumeProbability<float>() < 0.05f)
    return input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 64));
  const std::string text = input.ConsumeRandomLengthString(512);
  auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return nlohmann::json(text);
  return parsed;
}

// Every geometry request that reached the window system was finite.
inline void require_finite_geometry(const platform::fake::FakeApp& app) {
  for (const std::string& entry : app.log())
    if (entry.ends_with("(non-finite)")) std::abort();
}

}  // namespace drovika::desktop::fuzz
