/*
 * Turns a window's close request into a hide. The handler cancels the close, hides the window if
 * it still exists, and when the window is `create` also hides the phone keypad.
 */
#include "close_handling.hpp"

#include "window_table.hpp"

namespace drovika::desktop {

void handle_close_requested(const CloseHandlerRecord& record, platform::WindowEvent& event) {
  if (event.kind() != platform::WindowEvent::Kind::CloseRequested) return;
  // The close is cancelled first, so it stays cancelled even if the window is gone or its hide
  // fails.
  event.prevent_close();
  if (const auto window = record.window.lock()) (void)window->hide();
  if (record.label == kCreateLabel) {
    if (const auto keypad = record.app.find_window(kPhoneKeypadLabel)) (void)keypad->hide();
  }
}

void keep_open_on_close(platform::App& app, const platform::WindowHandle& window) {
  CloseHandlerRecord record{window, app, window->label()};
  window->on_event([record = std::move(record)](platform::WindowEvent& event) {
    handle_close_requested(record, event);
  });
}

}  // namespace drovika::desktop
