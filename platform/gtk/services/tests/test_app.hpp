#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "drovika/platform/app.hpp"
#include "drovika/platform/service.hpp"

namespace drovika::platform::gtk::testing {

// An application with a context and a record of exit and restart requests; no windows.
class TestApp final : public App {
 public:
  TestApp();

  WindowHandle find_window(std::string_view) override { return nullptr; }
  std::vector<WindowHandle> list_windows() override { return {}; }
  Result<WindowHandle> build_window(const WindowOptions&) override { return Error{"no windows"}; }
  Result<std::optional<MonitorInfo>> primary_monitor() override {
    return std::optional<MonitorInfo>{};
  }
  Status emit_to(std::string_view label, std::string_view event,
                 const nlohmann::json& payload) override {
    emitted.push_back({std::string(label), std::string(event), payload});
    return Status::ok();
  }
  Status emit_all(std::string_view, const nlohmann::json&) override { return Status::ok(); }
  Result<TrayHandle> build_tray_icon(TrayIconOptions) override { return Error{"no tray"}; }
  TrayHandle tray_by_id(std::string_view) override { return nullptr; }
  const AppContext& context() const override { return context_; }
  void request_exit(int code) override { exit_code = code; }
  Status request_restart() override {
    if (restart_failure) return Error{*restart_failure};
    ++restarts;
    return Status::ok();
  }

  struct Emitted {
    std::string label;
    std::string event;
    nlohmann::json payload;
  };

  AppContext context_;
  std::vector<Emitted> emitted;  // every event sent to one window, in order
  std::optional<int> exit_code;
  int restarts = 0;
  std::optional<std::string> restart_failure;  // set: the restart cannot start the program
};

// One page call's outcome.
struct Answer {
  bool answered = false;
  bool ok = false;
  nlohmann::json value;  // the result, or the rejection text
};

// Calls a service command from window "main" and returns the answer given before `handle`
// returned, or, for answers that come later, once the main loop has delivered them.
Answer call(Service& service, App& app, std::string_view command,
            nlohmann::json arguments = nlohmann::json::object(),
            std::chrono::milliseconds wait = std::chrono::milliseconds(0));

// The same call from the page of window "main", routed as the shell routes it: the
// permissions built from the application's capability decide first.
Answer call_from_page(Service& service, App& app, std::string_view command,
                      nlohmann::json arguments = nlohmann::json::object(),
                      std::chrono::milliseconds wait = std::chrono::milliseconds(0));

// The limit of a wait for what the desktop does in answer (the X server, the window manager, the
// tray host, the session bus, a program started by a test): well under a second on a quiet
// machine, many times that on a loaded one. Only a hang reaches it.
inline constexpr std::chrono::seconds kAnswerLimit{30};

// Iterates the default main context until `done` holds or the time is up; returns `done()`.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

// A fresh directory under the system's temporary folder, removed on destruction.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string read_text(const std::filesystem::path& path);

}  // namespace drovika::platform::gtk::testing
