/*
 * Looks up a window's row by label and turns a row into the options a window is built with.
 */
#include "window_table.hpp"

namespace drovika::desktop {

const WindowEntry* find_window_entry(std::string_view label) {
  for (const WindowEntry* entry :
       {&kMainWindow, &kCreateWindow, &kActiveWindow, &kLauncherWindow, &kPhoneKeypadWindow}) {
    if (label == entry->label) return entry;
  }
  // The prefix is checked only after every exact label, and `details-` alone matches as well.
  if (label.starts_with(kDetailsWindow.label)) return &kDetailsWindow;
  return nullptr;
}

const WindowEntry& panel_entry_for(std::string_view label) {
  const WindowEntry* entry = find_window_entry(label);
  // `main`, which is not floating, and labels outside the table both get the details row, so a
  // panel always has a framed row.
  return entry && entry->floating() ? *entry : kDetailsWindow;
}

platform::WindowOptions window_options(const WindowEntry& entry, std::string_view suffix) {
  platform::WindowOptions options;
  // The suffix goes on both the label and the page: suffix "7" on the details row gives label
  // `details-7` and a page ending in `orderId=7`.
  options.label = std::string(entry.label) + std::string(suffix);
  options.url = std::string(entry.url) + std::string(suffix);
  options.title = std::string(entry.title);
  options.inner_size = entry.frame.preferred_size;
  options.resizable = entry.resizable;
  options.transparent = entry.transparent;
  // With takes_focus false (the keypad), the window neither takes the focus when built nor accepts
  // it later.
  options.focus = entry.takes_focus;
  options.accept_focus = entry.takes_focus;
  if (entry.floating()) {
    // Frameless, above other windows and without a taskbar button.
    options.decorations = false;
    options.always_on_top = true;
    options.skip_taskbar = true;
  } else {
    // Floating windows get no minimum here; framed_options adds it for the resizable ones.
    options.center = true;
    options.min_inner_size = entry.frame.min_size;
  }
  return options;
}

}  // namespace drovika::desktop
