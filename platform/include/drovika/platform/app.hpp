#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "drovika/platform/context.hpp"
#include "drovika/platform/geometry.hpp"
#include "drovika/platform/result.hpp"
#include "drovika/platform/tray.hpp"
#include "drovika/platform/window.hpp"

namespace drovika::platform {

// The running application, as handlers and commands see it (main thread only).
class App {
 public:
  virtual ~App() = default;

  virtual WindowHandle find_window(std::string_view label) = 0;  // nullptr when none
  virtual std::vector<WindowHandle> list_windows() = 0;          // a snapshot
  // Refuses labels with characters other than letters, digits, "-", "/", ":", "_".
  virtual Result<WindowHandle> build_window(const WindowOptions& options) = 0;

  // No value: the window system knows no primary monitor.
  virtual Result<std::optional<MonitorInfo>> primary_monitor() = 0;

  // Events reach the page listeners of the target window(s); payload is JSON.
  virtual Status emit_to(std::string_view label, std::string_view event,
                         const nlohmann::json& payload) = 0;
  virtual Status emit_all(std::string_view event, const nlohmann::json& payload) = 0;

  virtual Result<TrayHandle> build_tray_icon(TrayIconOptions options) = 0;
  virtual TrayHandle tray_by_id(std::string_view id) = 0;  // nullptr when none

  virtual const AppContext& context() const = 0;
  const std::optional<RgbaImage>& default_window_icon() const {
    return context().default_window_icon;
  }

  // Ends the event loop; run() then returns this code.
  virtual void request_exit(int code) = 0;
  // Starts this executable again, then ends this process normally. An error
  // when it cannot be started: this process then goes on.
  virtual Status request_restart() = 0;
};

}  // namespace drovika::platform
