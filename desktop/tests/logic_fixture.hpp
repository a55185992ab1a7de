#pragma once

// Shared pieces of the shell logic tests: a fake app, monitors and page calls.

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "drovika/platform/geometry.hpp"
#include "drovika/platform/window.hpp"
#include "testing/fake_app.hpp"

namespace drovika::desktop::test {

using platform::LogicalPosition;
using platform::LogicalSize;
using platform::MonitorInfo;
using platform::fake::FakeApp;
using platform::fake::FakeWindow;
using platform::fake::named_window;

inline MonitorInfo work_area(std::int32_t x, std::int32_t y, std::uint32_t width,
                             std::uint32_t height, double scale = 1.0) {
  return MonitorInfo{{x, y}, {width, height}, scale};
}

// Exact text of a double, so failures show every bit that differs.
inline std::string exact(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// Doubles compare bit for bit (NaN equals NaN here: same meaning).
inline bool same_double(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// One answer of a page call: ok with a value, or a rejection text.
struct Answer {
  bool ok = false;
  nlohmann::json value;
};

// A page calling `command` from `from`; collects every answer it gets.
struct PageCall {
  bool handled = false;
  std::vector<Answer> answers;
};

inline PageCall call(FakeApp& app, const std::string& command,
                     platform::Invocation::Arguments arguments = nlohmann::json::object(),
                     const std::string& from = "main") {
  PageCall result;
  result.handled =
      app.invoke(command, std::move(arguments), from, [&result](bool ok, const nlohmann::json& v) {
        result.answers.push_back({ok, v});
      });
  return result;
}

// The frame fields of a fake window, as last requested.
struct SeenFrame {
  std::optional<LogicalSize> min;
  std::optional<LogicalSize> max;
  LogicalSize size;
  std::optional<LogicalPosition> position;
};

inline SeenFrame frame_of(const FakeWindow& window) {
  return {window.min_size(), window.max_size(), window.logical_inner_size(),
          window.logical_position()};
}

// The settings that differ from the platform's defaults, as words.
inline std::string flags_of(const platform::WindowOptions& options) {
  std::string words;
  const auto add = [&](bool on, const char* word) {
    if (on) words += words.empty() ? word : std::string(" ") + word;
  };
  add(options.center, "centred");
  add(!options.decorations, "frameless");
  add(options.always_on_top, "on-top");
  add(options.skip_taskbar, "no-taskbar");
  add(!options.resizable, "fixed-size");
  add(options.transparent, "transparent");
  add(!options.visible, "hidden");
  add(!options.focus, "unfocused-when-shown");
  add(!options.accept_focus, "never-focused");
  return words;
}

struct Built {
  std::string label, url, title;
  LogicalSize inner;
  std::optional<LogicalSize> min, max;
  std::optional<LogicalPosition> position;
  std::string flags;
};

inline void expect_built(const platform::WindowOptions& got, const Built& want) {
  EXPECT_EQ(got.label, want.label);
  EXPECT_EQ(got.url, want.url);
  EXPECT_EQ(got.title, want.title);
  EXPECT_EQ(got.inner_size, want.inner);
  EXPECT_EQ(got.min_inner_size, want.min);
  EXPECT_EQ(got.max_inner_size, want.max);
  EXPECT_EQ(got.position, want.position);
  EXPECT_EQ(flags_of(got), want.flags);
}

}  // namespace drovika::desktop::test
