#include "gtk/web_window.hpp"

#include <cmath>

#include "core/geometry_check.hpp"
#include "core/names.hpp"
#include "core/origin.hpp"
#include "gtk/image_decode.hpp"
#include "gtk/main_thread.hpp"
#include "gtk/page_interface.hpp"
#include "gtk/x11_time.hpp"

namespace drovika::platform::gtk {
namespace {

int to_pixels(double logical) { return static_cast<int>(std::lround(logical)); }

Status check_options(const WindowOptions& options) {
  if (!is_valid_label(options.label)) {
    return Error{"window label \"" + options.label +
                 "\" may hold only letters, digits, \"-\", \"/\", \":\" and \"_\""};
  }
  if (auto status = check_size(options.inner_size, "inner size"); !status) return status;
  if (options.min_inner_size) {
    if (auto status = check_size(*options.min_inner_size, "minimum inner size"); !status)
      return status;
  }
  if (options.max_inner_size) {
    if (auto status = check_size(*options.max_inner_size, "maximum inner size"); !status)
      return status;
  }
  if (options.position) return check_position(*options.position);
  return Status::ok();
}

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

// One page call's reply, answered exactly once: an answer that never comes
// (a service that dropped the call) still settles the page's promise.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    if (!sent_) send(R"({"ok":false,"error":"the shell dropped this call without an answer"})");
    run_on_main([reply = reply_, context = context_] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }
  void send(const std::string& json) {
    if (sent_) return;
    sent_ = true;
    run_on_main([reply = reply_, context = context_, json] {
      JSCValue* value = jsc_value_new_string(context, json.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
    });
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  bool sent_ = false;
};

}  // namespace

WebWindow::WebWindow(WebEngine& engine, WindowHost& host, const WindowOptions& options)
    : engine_(engine), host_(&host), label_(options.label) {}

Result<std::shared_ptr<WebWindow>> WebWindow::create(WebEngine& engine, WindowHost& host,
                                                     const WindowOptions& options) {
  if (auto status = check_options(options); !status) return status.error();
  std::shared_ptr<WebWindow> window(new WebWindow(engine, host, options));
  if (auto status = window->build(options); !status) return status.error();
  return window;
}

Status WebWindow::build(const WindowOptions& options) {
  nonce_ = make_nonce();
  auto view = engine_.create_view(label_, nonce_, options.transparent);
  if (!view) return view.error();
  view_ = *view;

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, options.title.c_str());
  gtk_window_set_decorated(window_, options.decorations);
  gtk_window_set_keep_above(window_, options.always_on_top);
  gtk_window_set_skip_taskbar_hint(window_, options.skip_taskbar);
  gtk_window_set_skip_pager_hint(window_, options.skip_taskbar);
  resizable_ = options.resizable;
  gtk_window_set_resizable(window_, options.resizable);
  focus_on_first_show_ = options.focus;
  if (options.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen))
      gtk_widget_set_visual(GTK_WIDGET(window_), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));

  min_size_ = options.min_inner_size;
  max_size_ = options.max_inner_size;
  apply_geometry_hints();
  gtk_window_set_default_size(window_, std::max(to_pixels(options.inner_size.width), 1),
                              std::max(to_pixels(options.inner_size.height), 1));
  (void)set_inner_size(options.inner_size);
  if (options.position) {
    gtk_window_move(window_, to_pixels(options.position->x), to_pixels(options.position->y));
  } else if (options.center) {
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  }

  connect_signals();
  gtk_widget_realize(GTK_WIDGET(window_));
  webkit_web_view_load_uri(view_, engine_.page_url(options.url).c_str());
  if (options.visible) return show();
  return Status::ok();
}

void WebWindow::connect_signals() {
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create_view), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  const std::string signal = std::string("script-message-with-reply-received::") + kMessageHandler;
  g_signal_connect(webkit_web_view_get_user_content_manager(view_), signal.c_str(),
                   G_CALLBACK(on_message), this);
}

WebWindow::~WebWindow() {
  if (!window_) return;
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
}

Status WebWindow::gone() const { return Error{"window " + label_ + " no longer exists"}; }

void WebWindow::emit(WindowEvent::Kind kind) {
  WindowEvent event(kind);
  const auto handlers = handlers_;  // a handler may register another
  for (const auto& handler : handlers) handler(event);
}

void WebWindow::on_event(std::function<void(WindowEvent&)> handler) {
  if (handler) handlers_.push_back(std::move(handler));
}

bool WebWindow::request_close() {
  const auto keep = shared_from_this();
  WindowEvent event(WindowEvent::Kind::CloseRequested);
  const auto handlers = handlers_;
  for (const auto& handler : handlers) handler(event);
  if (event.close_prevented() || !window_) return !window_;
  gtk_widget_destroy(GTK_WIDGET(window_));
  return true;
}

void WebWindow::destroy() {
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

Status WebWindow::show() {
  if (!window_) return gone();
  if (hidden_at_) {
    gtk_window_move(window_, hidden_at_->first, hidden_at_->second);
    hidden_at_.reset();
  }
  // Only the first showing may take the focus; later ones ask for it with set_focus.
  gtk_window_set_focus_on_map(window_, !shown_once_ && focus_on_first_show_);
  shown_once_ = true;
  gtk_widget_show(GTK_WIDGET(window_));
  return Status::ok();
}

Status WebWindow::hide() {
  if (!window_) return gone();
  if (gtk_widget_get_visible(GTK_WIDGET(window_))) {
    int x = 0, y = 0;
    gtk_window_get_position(window_, &x, &y);
    hidden_at_ = {x, y};
    gtk_widget_hide(GTK_WIDGET(window_));
  }
  return Status::ok();
}

Status WebWindow::set_focus() {
  if (!window_) return gone();
  shown_once_ = true;
  hidden_at_.reset();
  gtk_window_present_with_time(window_, x11_server_time(window_));
  return Status::ok();
}

Status WebWindow::close() {
  if (!window_) return gone();
  request_close();
  return Status::ok();
}

Result<bool> WebWindow::is_visible() const {
  if (!window_) return gone().error();
  return gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE;
}

Result<double> WebWindow::scale_factor() const {
  if (!window_) return gone().error();
  return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
}

Result<PhysicalPosition> WebWindow::outer_position() const {
  if (!window_) return gone().error();
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk_window && gtk_widget_get_mapped(GTK_WIDGET(window_))) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk_window, &frame);
    return PhysicalPosition{frame.x * scale, frame.y * scale};
  }
  int x = 0, y = 0;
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
  return inner_size();
}

Result<PhysicalSize> WebWindow::inner_size() const {
  if (!window_) return gone().error();
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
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
    geometry.max_width = std::max(to_pixels(max_size_->width), geometry.min_width);
    geometry.max_height = std::max(to_pixels(max_size_->height), geometry.min_height);
    mask |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, static_cast<GdkWindowHints>(mask));
}

Status WebWindow::set_min_inner_size(std::optional<LogicalSize> size) {
  if (!window_) return gone();
  if (size) {
    if (auto status = check_size(*size, "minimum inner size"); !status) return status;
  }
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
  if (hidden_at_) hidden_at_ = {x, y};
  gtk_window_move(window_, x, y);
  return Status::ok();
}

Status WebWindow::set_title(const std::string& title) {
  if (!window_) return gone();
  gtk_window_set_title(window_, title.c_str());
  return Status::ok();
}

Result<std::string> WebWindow::title() const {
  if (!window_) return gone().error();
  const char* title = gtk_window_get_title(window_);
  return std::string(title ? title : "");
}

Status WebWindow::set_icon(const RgbaImage& icon) {
  if (!window_) return gone();
  auto pixbuf = make_pixbuf(icon);
  if (!pixbuf) return pixbuf.error();
  gtk_window_set_icon(window_, pixbuf->get());
  return Status::ok();
}

Status WebWindow::start_dragging() {
  if (!window_) return gone();
  const auto grab = held_pointer();
  if (!grab) return grab.error();
  release_in_page(grab->button);
  gtk_window_begin_move_drag(window_, static_cast<gint>(grab->button), grab->x, grab->y,
                             press_time_);
  return Status::ok();
}

Status WebWindow::start_resize_dragging(ResizeDirection direction) {
  if (!window_) return gone();
  const auto grab = held_pointer();
  if (!grab) return grab.error();
  release_in_page(grab->button);
  gtk_window_begin_resize_drag(window_, edge_of(direction), static_cast<gint>(grab->button),
                               grab->x, grab->y, press_time_);
  return Status::ok();
}

void WebWindow::release_in_page(guint button) {
  // The window manager takes the pointer, and the release that ends its drag
  // never reaches the page, which would then count the button as still down
  // and ignore the next press (no second drag). The press ends here for it.
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(view_));
  if (!target) return;
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  GdkEvent* release = gdk_event_new(GDK_BUTTON_RELEASE);
  release->button.window = GDK_WINDOW(g_object_ref(target));
  release->button.send_event = TRUE;
  release->button.time = x11_server_time(window_);
  release->button.button = button;
  GdkModifierType state{};
  gdk_window_get_device_position_double(target, pointer, &release->button.x, &release->button.y,
                                        &state);
  release->button.state = state;
  gdk_device_get_position_double(pointer, nullptr, &release->button.x_root,
                                 &release->button.y_root);
  gdk_event_set_device(release, pointer);
  gtk_widget_event(GTK_WIDGET(view_), release);
  gdk_event_free(release);
}

Result<WebWindow::HeldPointer> WebWindow::held_pointer() const {
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  HeldPointer held;
  GdkModifierType state{};
  gdk_device_get_state(pointer, gtk_widget_get_window(GTK_WIDGET(window_)), nullptr, &state);
  gdk_device_get_position(pointer, nullptr, &held.x, &held.y);
  // The page hears of a press only after its web process is free, which can be
  // after the release: a drag handed to the window manager then would keep the
  // pointer until the next click. The button still held leads the drag.
  const auto is_held = [state](guint button) {
    return button >= 1 && button <= 5 && (state & (GDK_BUTTON1_MASK << (button - 1))) != 0;
  };
  if (is_held(press_button_)) {
    held.button = press_button_;
    return held;
  }
  for (guint button = 1; button <= 5; ++button) {
    if (is_held(button)) {
      held.button = button;
      return held;
    }
  }
  return Error{"no mouse button is held down on window " + label_};
}

std::string WebWindow::page_url() const {
  if (!view_) return {};
  const char* uri = webkit_web_view_get_uri(view_);
  return uri ? uri : "";
}

bool WebWindow::is_page_local() const { return is_same_origin(page_url(), engine_.local_origin()); }

void WebWindow::deliver_event(const std::string& event_json, const std::string& payload_json) {
  if (!view_ || !is_page_local()) return;
  const std::string script = event_delivery_script(event_json, payload_json);
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  // The window decides for itself: close handlers may keep it open.
  static_cast<WebWindow*>(self)->request_close();
  return TRUE;
}

void WebWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  const auto keep = self->shared_from_this();
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(self->view_), self);
  g_signal_handlers_disconnect_by_data(self->view_, self);
  g_signal_handlers_disconnect_by_data(self->window_, self);
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->emit(WindowEvent::Kind::Destroyed);
  self->handlers_.clear();
  if (self->host_) self->host_->window_destroyed(*self);
  self->host_ = nullptr;
}

gboolean WebWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  const GdkRectangle now = {event->x, event->y, event->width, event->height};
  const GdkRectangle before = self->configured_;
  self->configured_ = now;
  if (now.x != before.x || now.y != before.y) self->emit(WindowEvent::Kind::Moved);
  if (now.width != before.width || now.height != before.height)
    self->emit(WindowEvent::Kind::Resized);
  return FALSE;
}

gboolean WebWindow::on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self) {
  static_cast<WebWindow*>(self)->emit(WindowEvent::Kind::Focused);
  return FALSE;
}

gboolean WebWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  self->press_button_ = event->button;
  self->press_time_ = event->time;
  return FALSE;
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  if (event == WEBKIT_LOAD_COMMITTED && self->host_) self->host_->page_replaced(*self);
}

gboolean WebWindow::on_message(WebKitUserContentManager*, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  std::string text;
  if (jsc_value_is_string(message)) {
    gchar* raw = jsc_value_to_string(message);
    text = raw ? raw : "";
    g_free(raw);
  }
  if (!self->host_) return TRUE;  // the pending reply answers on its own
  self->host_->page_message(*self, text,
                            [pending](const std::string& json) { pending->send(json); });
  return TRUE;
}

GtkWidget* WebWindow::on_create_view(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  // Pages never open windows of their own; the shell's commands do.
  return nullptr;
}

void WebWindow::on_web_process_terminated(WebKitWebView* view,
                                          WebKitWebProcessTerminationReason reason, gpointer) {
  // Windows share one web process: bring every page back after a crash.
  if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) webkit_web_view_reload(view);
}

}  // namespace drovika::platform::gtk
