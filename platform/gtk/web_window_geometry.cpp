// Sizes, positions and size limits of a window, in the program's pixels.
#include "core/geometry_check.hpp"
#include "gtk/web_window.hpp"
#include "gtk/window_options.hpp"

namespace drovika::platform::gtk {

// GTK's integer scale factor, e.g. 2 on a doubled display.
Result<double> WebWindow::scale_factor() const {
  if (!window_) return gone().error();
  return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
}

Result<PhysicalPosition> WebWindow::outer_position() const {
  if (!window_) return gone().error();
  // Positions from GTK are multiplied by this scale to give physical pixels.
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  // Only a mapped window has frame extents, which include the decorations; otherwise the position
  // comes from hide's saved spot or from GTK.
  if (gdk_window && gtk_widget_get_mapped(GTK_WIDGET(window_))) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk_window, &frame);
    return PhysicalPosition{frame.x * scale, frame.y * scale};
  }
  int x = 0, y = 0;
  // A hidden window reports where it will reappear.
  if (hidden_at_) {
    std::tie(x, y) = *hidden_at_;
  } else {
    gtk_window_get_position(window_, &x, &y);
  }
  return PhysicalPosition{x * scale, y * scale};
}

Result<PhysicalSize> WebWindow::outer_size() const {
  if (!window_) return gone().error();
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk_window && gtk_widget_get_mapped(GTK_WIDGET(window_))) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk_window, &frame);
    return PhysicalSize{static_cast<std::uint32_t>(frame.width * scale),
                        static_cast<std::uint32_t>(frame.height * scale)};
  }
  // Without a frame, the outer size is taken to be the inner size.
  return inner_size();
}

Result<PhysicalSize> WebWindow::inner_size() const {
  if (!window_) return gone().error();
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  // Negative sizes clamp to 0 before scaling, e.g. 300×200 at scale 2 gives 600×400.
  return PhysicalSize{static_cast<std::uint32_t>(std::max(width, 0) * scale),
                      static_cast<std::uint32_t>(std::max(height, 0) * scale)};
}

void WebWindow::apply_geometry_hints() {
  GdkGeometry geometry{};
  int mask = 0;
  if (min_size_) {
    geometry.min_width = to_pixels(min_size_->width);
    geometry.min_height = to_pixels(min_size_->height);
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (max_size_) {
    // The maximum is raised to at least the minimum, e.g. min 400 with max 300 gives 400; with no
    // minimum set, min_width stays 0.
    geometry.max_width = std::max(to_pixels(max_size_->width), geometry.min_width);
    geometry.max_height = std::max(to_pixels(max_size_->height), geometry.min_height);
    mask |= GDK_HINT_MAX_SIZE;
  }
  // Only the hints set in the mask apply, so clearing both limits passes an empty mask.
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, static_cast<GdkWindowHints>(mask));
}

Status WebWindow::set_min_inner_size(std::optional<LogicalSize> size) {
  if (!window_) return gone();
  if (size) {
    if (auto status = check_size(*size, "minimum inner size"); !status) return status;
  }
  // nullopt removes the limit, and the hints are rebuilt from both stored limits.
  min_size_ = size;
  apply_geometry_hints();
  return Status::ok();
}

Status WebWindow::set_max_inner_size(std::optional<LogicalSize> size) {
  if (!window_) return gone();
  if (size) {
    if (auto status = check_size(*size, "maximum inner size"); !status) return status;
  }
  max_size_ = size;
  apply_geometry_hints();
  return Status::ok();
}

Status WebWindow::set_inner_size(LogicalSize size) {
  if (!window_) return gone();
  if (auto status = check_size(size, "inner size"); !status) return status;
  // Sizes are at least 1 pixel, as in build.
  const int width = std::max(to_pixels(size.width), 1);
  const int height = std::max(to_pixels(size.height), 1);
  // GTK sizes a window the user may not resize to its content's request.
  if (!resizable_) gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
  gtk_window_resize(window_, width, height);
  return Status::ok();
}

Status WebWindow::set_outer_position(LogicalPosition position) {
  if (!window_) return gone();
  if (auto status = check_position(position); !status) return status;
  const int x = to_pixels(position.x), y = to_pixels(position.y);
  // A move while hidden updates the saved spot, so show does not put the window back at the old
  // place.
  if (hidden_at_) hidden_at_ = {x, y};
  gtk_window_move(window_, x, y);
  return Status::ok();
}

gboolean WebWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  const GdkRectangle now = {event->x, event->y, event->width, event->height};
  const GdkRectangle before = self->configured_;
  // The first configure compares against the all-zero start, so it usually emits both Moved and
  // Resized.
  self->configured_ = now;
  if (now.x != before.x || now.y != before.y) self->emit(WindowEvent::Kind::Moved);
  if (now.width != before.width || now.height != before.height)
    self->emit(WindowEvent::Kind::Resized);
  // FALSE lets GTK handle the configure event as well.
  return FALSE;
}

}  // namespace drovika::platform::gtk
