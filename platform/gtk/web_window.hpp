#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drovika/platform/window.hpp"
#include "gtk/main_thread.hpp"
#include "gtk/page_dialogs.hpp"
#include "gtk/page_recovery.hpp"
#include "gtk/web_engine.hpp"

namespace drovika::platform::gtk {

class WebWindow;

// What a window reports to the application that owns it (main thread).
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // A page call: the message text and a one-shot reply taking JSON text.
  virtual void page_message(WebWindow& window, const std::string& message,
                            std::function<void(const std::string& reply_json)> reply) = 0;
  // The page was replaced (load, reload, navigation): its listeners are gone.
  virtual void page_replaced(WebWindow& window) = 0;
  // The page finished loading, or failed to.
  virtual void page_loaded(WebWindow& window) = 0;
  virtual void window_destroyed(WebWindow& window) = 0;
};

// A GTK window holding one web view. Handles outlive the window; operations
// on a destroyed window answer an error. Its pieces: building and life cycle
// (web_window.cpp), geometry (web_window_geometry.cpp), moves and resizes the
// page starts (web_window_drag.cpp), page calls and events (web_window_page.cpp).
class WebWindow final : public Window, public std::enable_shared_from_this<WebWindow> {
 public:
  // When the page starts loading: with the window, or later (load_page, or when first shown).
  enum class PageLoad { Now, Later };
  static Result<std::shared_ptr<WebWindow>> create(WebEngine& engine, WindowHost& host,
                                                   const WindowOptions& options,
                                                   PageLoad load = PageLoad::Now);
  ~WebWindow() override;

  const std::string& label() const override { return label_; }
  Status show() override;
  Status hide() override;
  Status set_focus() override;
  Status close() override;
  Result<bool> is_visible() const override;
  Result<PhysicalPosition> outer_position() const override;
  Result<PhysicalSize> outer_size() const override;
  Result<PhysicalSize> inner_size() const override;
  Result<double> scale_factor() const override;
  Status set_min_inner_size(std::optional<LogicalSize> size) override;
  Status set_max_inner_size(std::optional<LogicalSize> size) override;
  Status set_inner_size(LogicalSize size) override;
  Status set_outer_position(LogicalPosition position) override;
  Status set_title(const std::string& title) override;
  Result<std::string> title() const override;
  Status set_icon(const RgbaImage& icon) override;
  Status start_dragging() override;
  Status start_resize_dragging(ResizeDirection direction) override;
  void on_event(std::function<void(WindowEvent&)> handler) override;

  // Destroys the window without asking its close handlers (application exit).
  void destroy();
  // Starts loading a page left for later; does nothing once it has started.
  void load_page();
  // Loads the window's own page again when it is gone (the window was sent to an empty page, or
  // the web process ended); does nothing while it shows.
  void restore_page();

  // Hands an event to the page's listeners (pages of our origin only).
  void deliver_event(const std::string& event_json, const std::string& payload_json);
  const std::string& nonce() const { return nonce_; }
  // The URL of the page shown now; empty once the window is gone.
  std::string page_url() const;
  bool is_page_local() const;
  // The page's document language, as its page interface reported it: the
  // language of the shell's page dialogs.
  void set_document_language(std::string language, std::string direction);
  WebKitWebView* view() const { return view_; }
  GtkWindow* gtk_window() const { return window_; }
  bool alive() const { return window_ != nullptr; }

 private:
  WebWindow(WebEngine& engine, WindowHost& host, const WindowOptions& options);
  Status build(const WindowOptions& options, PageLoad load);
  void connect_signals();
  Status gone() const;
  void emit(WindowEvent::Kind kind);
  bool request_close();  // true when the window was destroyed
  void apply_geometry_hints();

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*,
                             gpointer self);
  static GtkWidget* on_create_view(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer self);

  WebEngine& engine_;
  WindowHost* host_;
  std::string label_;
  std::string nonce_;
  // The page's URL while its loading waits.
  std::optional<std::string> pending_url_;
  // The last page of our origin the window showed: where it goes back when its page is gone.
  std::string own_url_;
  // The web process that drew the page has ended.
  bool page_lost_ = false;
  // When a page whose web process ended comes back by itself.
  PageRecovery recovery_;
  MainLoopTimer recovery_timer_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::vector<std::function<void(WindowEvent&)>> handlers_;
  std::optional<LogicalSize> min_size_;
  std::optional<LogicalSize> max_size_;
  bool resizable_ = true;
  bool always_on_top_ = false;
  DocumentLanguage document_;
  bool focus_on_first_show_ = true;
  bool shown_once_ = false;
  // Where the window stood when hidden, so that it comes back there.
  std::optional<std::pair<int, int>> hidden_at_;
  // The last geometry the window system reported, to tell moves from resizes.
  GdkRectangle configured_ = {0, 0, 0, 0};
  // The last button press in the page, for moves and resizes the page starts.
  guint press_button_ = 1;
  guint32 press_time_ = GDK_CURRENT_TIME;
};

}  // namespace drovika::platform::gtk
