/*
 * Positions the floating windows in logical units. It places a named preset on the primary
 * monitor's work area plus an offset, nudges by steps from the current place, resets every
 * floating window to its table default, and puts the keypad beside `create`. Physical positions
 * and work-area figures are divided by their scale factor first. Each result goes to
 * apply_row_frame with the window's table row. When the monitor or a window's geometry cannot be
 * read, the row's default position stands in.
 */
#include "floating_layout.hpp"

#include <string>
#include <vector>

#include "geometry.hpp"
#include "openers.hpp"
#include "window_table.hpp"

namespace drovika::desktop {
namespace {

using platform::LogicalPosition;

constexpr double kKeypadWidth = kPhoneKeypadWindow.frame.preferred_size.width;
constexpr double kKeypadHeight = kPhoneKeypadWindow.frame.preferred_size.height;
constexpr double kKeypadGap = 10;
// The keypad's top sits this fraction of the way down the height `create` has to spare. Example:
// `create` 600 tall and a keypad 400 tall put the keypad 200 × 0.64 = 128 below `create`'s top.
constexpr double kKeypadVerticalFactor = 0.64;

// Where the preset puts a w x h window on the work area o, a (logical).
LogicalPosition preset_base(std::string_view preset, double ox, double oy, double aw, double ah,
                            double w, double h) {
  const double left = ox + kWorkAreaMargin;
  const double right = ((ox + aw) - kWorkAreaMargin) - w;
  // Example: origin 0, width 1920 and a 400-wide window give middle_x = 0 + 1520 × 0.5 = 760.
  const double middle_x = ox + (aw - w) * 0.5;
  const double top = oy + kWorkAreaMargin;
  const double bottom = ((oy + ah) - kWorkAreaMargin) - h;
  const double middle_y = oy + (ah - h) * 0.5;
  if (preset == "top") return {middle_x, top};
  if (preset == "left") return {left, middle_y};
  if (preset == "right") return {right, middle_y};
  if (preset == "center") return {middle_x, middle_y};
  if (preset == "bottom-left") return {left, bottom};
  if (preset == "bottom-right") return {right, bottom};
  // Any other preset text, the empty one included, gets the top-left corner inside the margin.
  return {left, top};
}

// Labels missing from the window table never count as floating.
bool is_floating_label(std::string_view label) {
  const WindowEntry* entry = find_window_entry(label);
  return entry && entry->floating();
}

void hide_if_open(platform::App& app, std::string_view label) {
  if (const platform::WindowHandle window = app.find_window(label)) (void)window->hide();
}

// The keypad's place beside `create`: on its right when that fits on the
// work area, else on its left when that fits, else the right-hand place for
// the frame clamp to pull back. The default place when `create` is unknown.
LogicalPosition keypad_place(platform::App& app) {
  const WindowDefaults& row = kPhoneKeypadWindow.frame;
  const platform::WindowHandle create = app.find_window(kCreateLabel);
  // The default place is used when `create` is absent or its position or size cannot be read.
  if (!create) return row.default_position;
  const auto position = create->outer_position();
  const auto size = create->outer_size();
  if (!position || !size) return row.default_position;
  // A scale factor that cannot be read counts as 1, so physical and logical units are taken as
  // equal.
  const double f = create->scale_factor().value_or(1.0);

  const double create_left = position->x / f;
  double x = (create_left + size->width / f) + kKeypadGap;
  const double y = (position->y / f) + ((size->height / f - kKeypadHeight) * kKeypadVerticalFactor);

  const auto monitor = app.primary_monitor();
  if (monitor && monitor->has_value()) {
    const platform::MonitorInfo& info = **monitor;
    const double left = static_cast<double>(info.work_area_origin.x) / info.scale_factor;
    const double width = static_cast<double>(info.work_area_size.width) / info.scale_factor;
    // Example: work area left 0, width 1920 and margin m. The keypad fits on the right when x plus
    // the keypad width is at most 1920 − m.
    const bool fits_right = (width + left) - kWorkAreaMargin >= x + kKeypadWidth;
    if (!fits_right) {
      const double x_left = (create_left - kKeypadWidth) - kKeypadGap;
      // When the left side does not fit either, x keeps the right-hand place.
      if (x_left >= left + kWorkAreaMargin) x = x_left;
    }
  }
  return {x, y};
}

}  // namespace

void place_window_preset(platform::App& app, std::string_view label, std::string_view preset,
                         double offset_x, double offset_y) {
  const platform::WindowHandle window = app.find_window(label);
  if (!window) return;
  const WindowDefaults& row = window_defaults_for(label);
  const double w = row.preferred_size.width;
  const double h = row.preferred_size.height;

  LogicalPosition base = row.default_position;
  const auto monitor = app.primary_monitor();
  // If the monitor query fails or finds no monitor, the preset is ignored and the offset applies
  // to the row's default position.
  if (monitor && monitor->has_value()) {
    const platform::MonitorInfo& info = **monitor;
    const double scale = info.scale_factor;
    base = preset_base(preset, static_cast<double>(info.work_area_origin.x) / scale,
                       static_cast<double>(info.work_area_origin.y) / scale,
                       static_cast<double>(info.work_area_size.width) / scale,
                       static_cast<double>(info.work_area_size.height) / scale, w, h);
  }
  // The offset is added after the preset, so a page can shift away from any preset anchor.
  apply_row_frame(app, *window, row, {base.x + offset_x, base.y + offset_y});
}

void nudge_floating_window(platform::App& app, std::string_view label, double dx, double dy) {
  const platform::WindowHandle window = app.find_window(label);
  if (!window) return;
  const WindowDefaults& row = window_defaults_for(label);

  LogicalPosition current = row.default_position;
  if (const auto position = window->outer_position()) {
    const double f = window->scale_factor().value_or(1.0);
    current = {position->x / f, position->y / f};
  }
  // dx and dy count steps of kNudgeStep, not pixels: dx = −2 moves two steps left.
  apply_row_frame(app, *window, row, {dx * kNudgeStep + current.x, current.y + dy * kNudgeStep});
}

void reset_floating_windows(platform::App& app) {
  // Labels are copied out first, and each is looked up again before its frame is applied.
  std::vector<std::string> labels;
  for (const platform::WindowHandle& window : app.list_windows())
    if (window) labels.push_back(window->label());

  for (const std::string& label : labels) {
    if (!is_floating_label(label)) continue;
    const platform::WindowHandle window = app.find_window(label);
    if (!window) continue;  // closed meanwhile
    const WindowDefaults& row = window_defaults_for(label);
    apply_row_frame(app, *window, row, row.default_position);
  }
  (void)app.emit_all("floating-layout-reset", nullptr);
}

void show_phone_keypad(platform::App& app) {
  const LogicalPosition place = keypad_place(app);
  const platform::WindowHandle keypad = app.find_window(kPhoneKeypadLabel);
  if (!keypad) {
    // With no keypad window yet, one is built directly at the computed place.
    build_phone_keypad_window(app, place.x, place.y);
    return;
  }
  apply_row_frame(app, *keypad, kPhoneKeypadWindow.frame, place);
  (void)keypad->show();  // no focus: the merchant keeps typing in `create`
}

void hide_phone_keypad(platform::App& app) { hide_if_open(app, kPhoneKeypadLabel); }

void hide_protected_windows(platform::App& app) {
  // Each protected label that has no open window is skipped.
  for (std::string_view label : kProtectedLabels) hide_if_open(app, label);
}

}  // namespace drovika::desktop
