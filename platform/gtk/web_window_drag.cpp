// Moves and resizes that a page starts with a button held down.
#include "gtk/web_window.hpp"
#include "gtk/x11_time.hpp"

namespace drovika::platform::gtk {
namespace {

GdkWindowEdge edge_of(ResizeDirection direction) {
  switch (direction) {
    case ResizeDirection::East:
      return GDK_WINDOW_EDGE_EAST;
    case ResizeDirection::North:
      return GDK_WINDOW_EDGE_NORTH;
    case ResizeDirection::NorthEast:
      return GDK_WINDOW_EDGE_NORTH_EAST;
    case ResizeDirection::NorthWest:
      return GDK_WINDOW_EDGE_NORTH_WEST;
    case ResizeDirection::South:
      return GDK_WINDOW_EDGE_SOUTH;
    case ResizeDirection::SouthEast:
      return GDK_WINDOW_EDGE_SOUTH_EAST;
    case ResizeDirection::SouthWest:
      return GDK_WINDOW_EDGE_SOUTH_WEST;
    case ResizeDirection::West:
      return GDK_WINDOW_EDGE_WEST;
  }
  return GDK_WINDOW_EDGE_SOUTH_EAST;
}

GdkDevice* pointer_device() {
  return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
}

// The pointer's root position and the button held down on it, for a drag.
struct HeldPointer {
  guint button = 0;
  int x = 0;
  int y = 0;
};

Result<HeldPointer> held_pointer(GtkWindow* window, guint pressed_button,
                                 const std::string& label) {
  GdkDevice* pointer = pointer_device();
  HeldPointer held;
  GdkModifierType state{};
  gdk_device_get_state(pointer, gtk_widget_get_window(GTK_WIDGET(window)), nullptr, &state);
  gdk_device_get_position(pointer, nullptr, &held.x, &held.y);
  // The page hears of a press only after its web process is free, which can be
  // after the release: a drag handed to the window manager then would keep the
  // pointer until the next click. The button still held leads the drag.
  const auto is_held = [state](guint button) {
    return button >= 1 && button <= 5 && (state & (GDK_BUTTON1_MASK << (button - 1))) != 0;
  };
  if (is_held(pressed_button)) {
    held.button = pressed_button;
    return held;
  }
  for (guint button = 1; button <= 5; ++button) {
    if (is_held(button)) {
      held.button = button;
      return held;
    }
  }
  return Error{"no mouse button is held down on window " + label};
}

void release_in_page(GtkWindow* window, WebKitWebView* view, guint button) {
  // The window manager takes the pointer, and the release that ends its drag
  // never reaches the page, which would then count the button as still down
  // and ignore the next press (no second drag). The press ends here for it.
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(view));
  if (!target) return;
  GdkDevice* pointer = pointer_device();
  GdkEvent* release = gdk_event_new(GDK_BUTTON_RELEASE);
  release->button.window = GDK_WINDOW(g_object_ref(target));
  release->button.send_event = TRUE;
  release->button.time = x11_server_time(window);
  release->button.button = button;
  GdkModifierType state{};
  gdk_window_get_device_position_double(target, pointer, &release->button.x, &release->button.y,
                                        &state);
  release->button.state = state;
  gdk_device_get_position_double(pointer, nullptr, &release->button.x_root,
                                 &release->button.y_root);
  gdk_event_set_device(release, pointer);
  gtk_widget_event(GTK_WIDGET(view), release);
  gdk_event_free(release);
}

}  // namespace

Status WebWindow::start_dragging() {
  if (!window_) return gone();
  const auto grab = held_pointer(window_, press_button_, label_);
  if (!grab) return grab.error();
  release_in_page(window_, view_, grab->button);
  gtk_window_begin_move_drag(window_, static_cast<gint>(grab->button), grab->x, grab->y,
                             press_time_);
  return Status::ok();
}

Status WebWindow::start_resize_dragging(ResizeDirection direction) {
  if (!window_) return gone();
  const auto grab = held_pointer(window_, press_button_, label_);
  if (!grab) return grab.error();
  release_in_page(window_, view_, grab->button);
  gtk_window_begin_resize_drag(window_, edge_of(direction), static_cast<gint>(grab->button),
                               grab->x, grab->y, press_time_);
  return Status::ok();
}

gboolean WebWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  self->press_button_ = event->button;
  self->press_time_ = event->time;
  return FALSE;
}

}  // namespace drovika::platform::gtk
