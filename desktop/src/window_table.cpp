#include "window_table.hpp"

namespace drovika::desktop {

const WindowSpec* find_window_spec(std::string_view label) {
  for (const WindowSpec* spec :
       {&kMainWindow, &kCreateWindow, &kActiveWindow, &kLauncherWindow, &kPhoneKeypadWindow}) {
    if (label == spec->label) return spec;
  }
  if (label.starts_with(kDetailsWindow.label)) return &kDetailsWindow;
  return nullptr;
}

const WindowSpec& panel_spec_for(std::string_view label) {
  const WindowSpec* spec = find_window_spec(label);
  return spec && spec->floating() ? *spec : kDetailsWindow;
}

platform::WindowOptions window_options(const WindowSpec& spec, std::string_view suffix) {
  platform::WindowOptions options;
  options.label = std::string(spec.label) + std::string(suffix);
  options.url = std::string(spec.url) + std::string(suffix);
  options.title = std::string(spec.title);
  options.inner_size = spec.frame.preferred_size;
  options.resizable = spec.resizable;
  options.transparent = spec.transparent;
  options.focus = spec.takes_focus;
  options.accept_focus = spec.takes_focus;
  if (spec.floating()) {
    // Frameless, above other windows and without a taskbar button.
    options.decorations = false;
    options.always_on_top = true;
    options.skip_taskbar = true;
  } else {
    options.center = true;
    options.min_inner_size = spec.frame.min_size;
  }
  return options;
}

}  // namespace drovika::desktop
