#pragma once

// Closing `main`, `create` or `active` only hides it: their pages keep
// running and reappear as they were.

#include <memory>
#include <string>

#include "drovika/platform/app.hpp"
#include "drovika/platform/window.hpp"

namespace drovika::desktop {

struct CloseHandlerRecord {
  // Weak: the handler lives inside the window it watches.
  std::weak_ptr<platform::Window> window;
  platform::App& app;
  std::string label;
};

void handle_close_requested(const CloseHandlerRecord& record, platform::WindowEvent& event);

// Registers handle_close_requested on `window`.
void keep_open_on_close(platform::App& app, const platform::WindowHandle& window);

}  // namespace drovika::desktop
