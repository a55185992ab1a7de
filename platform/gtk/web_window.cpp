/*
 * Builds a GTK top-level window that holds one WebKit view, and runs its life cycle. create checks
 * the options and then build sets up the view, the window properties, the geometry and the signal
 * handlers, then loads and shows the page if asked. The page URL waits in pending_url_ until
 * load_page uses it, which happens once; show and set_focus both call load_page and then
 * restore_page. Closing goes through request_close, where CloseRequested handlers may keep the
 * window open. The GTK destroy signal then nulls window_ and view_, so every later operation
 * answers gone().
 */
#include "gtk/web_window.hpp"

#include "gtk/image_decode.hpp"
#include "gtk/page_interface.hpp"
#include "gtk/window_options.hpp"
#include "gtk/x11_time.hpp"

#include "core/text_cap.hpp"

namespace drovika::platform::gtk {

// host_ is a pointer so that on_destroy can clear it once the host has been told.
WebWindow::WebWindow(WebEngine& engine, WindowHost& host, const WindowOptions& options)
    : engine_(engine), host_(&host), label_(options.label) {}

Result<std::shared_ptr<WebWindow>> WebWindow::create(WebEngine& engine, WindowHost& host,
                                                     const WindowOptions& options, PageLoad load) {
  // Options are rejected before any GTK object exists, so a failure here leaves nothing to tear
  // down.
  if (auto status = check_window_options(options); !status) return status.error();
  // The shared_ptr must own the window before build runs, because the signal handlers connected
  // there call shared_from_this.
  std::shared_ptr<WebWindow> window(new WebWindow(engine, host, options));
  if (auto status = window->build(options, load); !status) return status.error();
  return window;
}

Status WebWindow::build(const WindowOptions& options, PageLoad load) {
  // The nonce is made first because the engine creates the view with it.
  nonce_ = make_nonce();
  auto view = engine_.create_view(label_, nonce_, options.transparent);
  if (!view) return view.error();
  view_ = *view;

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, capped_text(options.title).c_str());
  gtk_window_set_decorated(window_, options.decorations);
  always_on_top_ = options.always_on_top;
  gtk_window_set_keep_above(window_, options.always_on_top);
  gtk_window_set_skip_taskbar_hint(window_, options.skip_taskbar);
  gtk_window_set_skip_pager_hint(window_, options.skip_taskbar);
  resizable_ = options.resizable;
  gtk_window_set_resizable(window_, options.resizable);
  // Focus on first showing needs both flags, e.g. focus=true with accept_focus=false gives false.
  focus_on_first_show_ = options.focus && options.accept_focus;
  gtk_window_set_accept_focus(window_, options.accept_focus);
  // A transparent window needs the screen's RGBA visual when there is one; app-paintable stops GTK
  // painting an opaque background under the page.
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
  // Each side is at least 1 pixel, e.g. a width of 0.4 rounds to 0 and becomes 1.
  gtk_window_set_default_size(window_, std::max(to_pixels(options.inner_size.width), 1),
                              std::max(to_pixels(options.inner_size.height), 1));
  (void)set_inner_size(options.inner_size);
  // An explicit position wins over centering.
  if (options.position) {
    gtk_window_move(window_, to_pixels(options.position->x), to_pixels(options.position->y));
  } else if (options.center) {
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  }

  // Handlers are connected before realizing and loading, so the first page's load-changed reaches
  // on_load_changed.
  connect_signals();
  gtk_widget_realize(GTK_WIDGET(window_));
  own_url_ = engine_.page_url(options.url);
  // own_url_ keeps the page for restore_page, while pending_url_ is a copy that load_page uses up.
  pending_url_ = own_url_;
  // With PageLoad::Later, the page loads on load_page, show or set_focus.
  if (load == PageLoad::Now) load_page();
  // When shown at once, show's status becomes build's result.
  if (options.visible) return show();
  return Status::ok();
}

void WebWindow::load_page() {
  if (!view_ || !pending_url_) return;
  // The URL is taken and cleared before loading, so restore_page, which does nothing while a URL
  // waits, works again from load-changed onward.
  const std::string url = std::move(*pending_url_);
  pending_url_.reset();
  webkit_web_view_load_uri(view_, url.c_str());
}

void WebWindow::restore_page() {
  // Nothing to restore before the first load has started or while no own URL is known.
  if (!view_ || pending_url_ || own_url_.empty()) return;
  // A live process showing a local page needs no reload; a non-local page such as about:blank is
  // replaced.
  if (!page_lost_ && is_page_local()) return;
  // Coming back stops the scheduled retry and reports the time to recovery_, which sets the next
  // pause.
  if (page_lost_) {
    recovery_timer_.cancel();
    recovery_.came_back(PageRecovery::Clock::now());
  }
  page_lost_ = false;
  webkit_web_view_load_uri(view_, own_url_.c_str());
}

void WebWindow::connect_signals() {
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create_view), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  // The detailed signal name limits the connection to messages sent to the kMessageHandler
  // handler.
  const std::string signal = std::string("script-message-with-reply-received::") + kMessageHandler;
  g_signal_connect(webkit_web_view_get_user_content_manager(view_), signal.c_str(),
                   G_CALLBACK(on_message), this);
}

WebWindow::~WebWindow() {
  // Once on_destroy has run, window_ is null and its handlers are already disconnected.
  if (!window_) return;
  // Handlers are disconnected before destroying, so the destroy signal cannot reach on_destroy,
  // whose shared_from_this fails inside a destructor.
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
  // keep holds the window alive while handlers run and destroy fires on_destroy, which may drop
  // the last outside handle.
  const auto keep = shared_from_this();
  WindowEvent event(WindowEvent::Kind::CloseRequested);
  const auto handlers = handlers_;
  for (const auto& handler : handlers) handler(event);
  // Returns false when a handler prevented the close and the window still exists; returns true
  // when a handler already destroyed it.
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
    // The window comes back to where hide found it.
    gtk_window_move(window_, hidden_at_->first, hidden_at_->second);
    hidden_at_.reset();
  }
  // Only the first showing may take the focus; later ones ask for it with set_focus.
  gtk_window_set_focus_on_map(window_, !shown_once_ && focus_on_first_show_);
  // From here on, no showing takes focus on map.
  shown_once_ = true;
  load_page();
  restore_page();
  gtk_widget_show(GTK_WIDGET(window_));
  return Status::ok();
}

Status WebWindow::hide() {
  if (!window_) return gone();
  // Only a visible window saves its position, so hiding twice keeps the first saved spot.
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
  // set_focus counts as the first showing, so a later show will not take focus on map.
  shown_once_ = true;
  load_page();
  restore_page();
  // A presented window stays where it is now, so the saved hide position is dropped.
  hidden_at_.reset();
  // Window managers refuse a focus request without a real server time.
  gtk_window_present_with_time(window_, x11_server_time(window_));
  return Status::ok();
}

Status WebWindow::close() {
  if (!window_) return gone();
  // A close kept open by a handler still answers ok.
  request_close();
  return Status::ok();
}

Result<bool> WebWindow::is_visible() const {
  if (!window_) return gone().error();
  return gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE;
}

Status WebWindow::set_title(const std::string& title) {
  if (!window_) return gone();
  gtk_window_set_title(window_, capped_text(title).c_str());
  return Status::ok();
}

Result<std::string> WebWindow::title() const {
  if (!window_) return gone().error();
  const char* title = gtk_window_get_title(window_);
  // GTK may return a null title; that reads as an empty string.
  return std::string(title ? title : "");
}

Status WebWindow::set_icon(const RgbaImage& icon) {
  if (!window_) return gone();
  auto pixbuf = make_pixbuf(icon);
  if (!pixbuf) return pixbuf.error();
  gtk_window_set_icon(window_, pixbuf->get());
  return Status::ok();
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  // The window decides for itself: close handlers may keep it open.
  static_cast<WebWindow*>(self)->request_close();
  // TRUE stops GTK's default handler from destroying the window; request_close destroys it only
  // when no handler prevents it.
  return TRUE;
}

void WebWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // The host may drop the last handle in window_destroyed, so keep holds the object until this
  // handler returns.
  const auto keep = self->shared_from_this();
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(self->view_), self);
  g_signal_handlers_disconnect_by_data(self->view_, self);
  g_signal_handlers_disconnect_by_data(self->window_, self);
  // With these null, alive() is false and every operation answers gone().
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->emit(WindowEvent::Kind::Destroyed);
  // Handlers are cleared after Destroyed is emitted, so they receive no later event and release
  // what they capture.
  self->handlers_.clear();
  if (self->host_) self->host_->window_destroyed(*self);
  self->host_ = nullptr;
}

gboolean WebWindow::on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self) {
  static_cast<WebWindow*>(self)->emit(WindowEvent::Kind::Focused);
  // FALSE lets GTK's own focus handling go on.
  return FALSE;
}

}  // namespace drovika::platform::gtk
