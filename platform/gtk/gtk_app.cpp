/*
 * GTK application object that owns the windows, tray icons, services and call router, and runs the
 * GLib main loop. create initialises GTK on X11 and checks the program's services. start then
 * builds the core services, permissions, web engine and router before any window exists. run
 * queues on_ready, which builds the configured windows and runs the setup hook, then blocks in the
 * main loop until request_exit or a failure quits it. Page messages enter through page_message and
 * are routed as invocations; window and page callbacks keep windows_ and the event registry in
 * step.
 */
#include "gtk/gtk_app.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <set>

#include "core/bounded_json.hpp"
#include "core/core_services.hpp"
#include "core/intake.hpp"
#include "core/names.hpp"
#include "core/window_check.hpp"
#include "gtk/control_channel.hpp"
#include "gtk/image_decode.hpp"
#include "gtk/main_thread.hpp"
#include "gtk/monitor.hpp"
#include "gtk/quit_signals.hpp"
#include "gtk/tray.hpp"
#include "gtk/update_overrides.hpp"

namespace drovika::platform::gtk {
namespace {

std::string json_text(const nlohmann::json& value) {
  // ensure_ascii is true, so non-ASCII is escaped, and the replace handler substitutes invalid
  // UTF-8 instead of throwing.
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

std::string failure(const std::string& message) {
  // Failure replies share one shape, {"ok":false,"error":...}, the counterpart of the ok/value
  // shape built in page_message.
  return json_text({{"ok", false}, {"error", message}});
}

}  // namespace

GtkApp::GtkApp(AppContext context, AppParts parts, std::unique_ptr<SingleInstance> instance)
    : instance_(std::move(instance)), context_(std::move(context)), parts_(std::move(parts)) {}

Result<std::unique_ptr<GtkApp>> GtkApp::create(AppContext context, AppParts parts,
                                               std::unique_ptr<SingleInstance> instance) {
  // Window positions need X11; on Wayland sessions GDK goes through XWayland.
  gdk_set_allowed_backends("x11");
  // gtk_init_check reports failure instead of ending the process, so a missing display becomes an
  // Error.
  if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open the X11 display"};
  // Program services must be non-null and uniquely named before the app is built. Two services
  // with the same name are refused here.
  std::set<std::string> names;
  for (const auto& service : parts.services) {
    if (!service) return Error{"a registered service is empty"};
    if (!names.insert(std::string(service->name())).second) {
      return Error{"the service " + std::string(service->name()) + " is registered twice"};
    }
  }
  std::unique_ptr<GtkApp> app(
      new GtkApp(std::move(context), std::move(parts), std::move(instance)));
  if (auto status = app->start(); !status) return status.error();
  return app;
}

Status GtkApp::start() {
  const ImageDecoder decode = image_worker_.decoder();
  // All core services that take a decoder share one from image_worker_. They are built before the
  // check below so their names can be compared with the program's services.
  core_services_.push_back(make_window_service(decode));
  core_services_.push_back(make_event_service(events_));
  core_services_.push_back(make_tray_service(decode));
  core_services_.push_back(make_app_service());
  for (const auto& core : core_services_) {
    for (const auto& service : parts_.services) {
      if (service->name() == core->name()) {
        return Error{"the service " + std::string(service->name()) + " is the shell's own"};
      }
    }
  }

  // Each program service contributes its page script to the engine, in registration order.
  std::vector<std::string> scripts;
  for (const auto& service : parts_.services) scripts.push_back(service->page_script());
  auto permissions = Permissions::for_context(context_);
  if (!permissions) return permissions.error();
  // One Permissions instance is shared by the engine and the router, so both judge calls by the
  // same rules.
  const auto shared = std::make_shared<const Permissions>(std::move(*permissions));
  auto engine = WebEngine::create(context_, shared, std::move(scripts));
  if (!engine) return engine.error();
  engine_ = std::move(*engine);

  router_ = std::make_unique<CallRouter>(shared);
  // Core services are added first. The name check above rules out a clash, so no program service
  // replaces one in the router's map.
  for (auto& service : core_services_) router_->add_service(*service);
  for (auto& service : parts_.services) router_->add_service(*service);
  router_->set_command_handler(parts_.command_handler);

  // An icon that make_pixbuf cannot convert is skipped, leaving GTK without a default icon.
  if (context_.default_window_icon) {
    if (auto pixbuf = make_pixbuf(*context_.default_window_icon))
      gtk_window_set_default_icon(pixbuf->get());
  }
  // Services start last, once the router and the engine exist.
  for (auto& service : parts_.services) service->start(*this);
  return Status::ok();
}

GtkApp::~GtkApp() {
  // teardown can run a second time here after run. It only acts on what windows_, trays_ and
  // control_ still hold.
  teardown();
  if (loop_) g_main_loop_unref(loop_);
}

void GtkApp::teardown() {
  control_.reset();
  // The loop iterates over a copy, so erasures from windows_ during destroy, as window_destroyed
  // does, cannot invalidate it.
  const auto windows = windows_;
  for (const auto& [label, window] : windows) window->destroy();
  windows_.clear();
  trays_.clear();
}

Result<int> GtkApp::run() {
  // loop_ is created only here, so a second call to run is refused.
  if (loop_) return Error{"the application has already run"};
  loop_ = g_main_loop_new(nullptr, FALSE);
  // Held until the end: a second signal while the program ends changes nothing.
  const QuitSignals quit_signals([this] { request_exit(0); });
  control_ = start_control_channel(*this);
  // on_ready runs on the loop's first idle pass, so window building and the setup hook happen
  // inside the running loop.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) -> gboolean {
        static_cast<GtkApp*>(self)->on_ready();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  // When request_exit was already called, the loop is not entered at all.
  if (!exit_requested_) g_main_loop_run(loop_);
  // A start from now on waits for this process to end instead of handing over to it.
  if (instance_) instance_->stop_hand_overs();
  teardown();
  // A failed window build or setup hook ends run with that error instead of an exit code, and the
  // startup report is not marked as ended.
  if (setup_error_) return *setup_error_;
  startup_report_.ended();
  return exit_code_;
}

void GtkApp::on_ready() {
  // One web process serves every page: the hidden windows' pages wait so as not to hold
  // back the first shown one (without a shown window, nothing waits).
  pages_waiting_ = std::ranges::any_of(context_.windows, [](const ConfiguredWindow& window) {
    return window.create && window.options.visible;
  });
  for (const auto& configured : context_.windows) {
    if (!configured.create) continue;
    const auto load = configured.options.visible || !pages_waiting_ ? WebWindow::PageLoad::Now
                                                                    : WebWindow::PageLoad::Later;
    auto window = build_window(configured.options, load);
    // The first failing window stops the rest. Windows already built stay in windows_ until
    // teardown.
    if (!window) {
      setup_error_ = window.error();
      g_main_loop_quit(loop_);
      return;
    }
  }
  std::optional<std::string> failure;
  // An exception from the setup hook becomes the same setup failure as a returned error status.
  try {
    if (parts_.setup) {
      if (auto status = parts_.setup(*this); !status) failure = status.error().message;
    }
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (failure) {
    setup_error_ = Error{"error encountered during setup hook: " + *failure};
    g_main_loop_quit(loop_);
    return;
  }
  // Later starts are handed over only to a set-up application.
  if (instance_) {
    instance_->on_hand_over([this](const std::vector<std::string>& arguments) {
      if (parts_.second_start) parts_.second_start(*this, arguments);
    });
  }
}

void GtkApp::request_exit(int code) {
  // This only records the code and quits the loop; cleanup happens in run after g_main_loop_run
  // returns. Before run creates the loop, the request is kept, and run then skips the loop.
  exit_code_ = code;
  exit_requested_ = true;
  if (loop_) g_main_loop_quit(loop_);
}

Status GtkApp::request_restart() {
  if (exit_requested_) return Error{"the application is already ending"};
  // The new process waits for this one's lock on the data folder instead of handing its start
  // over to it; started before this one ends, so that a failure leaves this one running.
  if (instance_) instance_->stop_hand_overs();
  // If the new process cannot be started, hand-overs resume and this process keeps running.
  if (Status started = relaunch_.start(restart_watch_times()); !started) {
    if (instance_) instance_->resume_hand_overs();
    return started;
  }
  request_exit(0);
  return Status::ok();
}

WindowHandle GtkApp::find_window(std::string_view label) {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

std::vector<WindowHandle> GtkApp::list_windows() {
  std::vector<WindowHandle> all;
  for (const auto& [label, window] : windows_) all.push_back(window);
  return all;
}

std::shared_ptr<WebWindow> GtkApp::web_window(std::string_view label) {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<WebWindow>> GtkApp::web_windows() {
  std::vector<std::shared_ptr<WebWindow>> all;
  for (const auto& [label, window] : windows_) all.push_back(window);
  return all;
}

Result<WindowHandle> GtkApp::build_window(const WindowOptions& options) {
  return build_window(options, WebWindow::PageLoad::Now);
}

Result<WindowHandle> GtkApp::build_window(const WindowOptions& options, WebWindow::PageLoad load) {
  // A taken label is refused before the engine creates anything.
  if (windows_.contains(options.label)) return label_taken(options.label);
  auto window = WebWindow::create(*engine_, *this, options, load);
  if (!window) return window.error();
  windows_[options.label] = *window;
  return WindowHandle(*window);
}

Result<std::optional<MonitorInfo>> GtkApp::primary_monitor() { return primary_monitor_info(); }

Status GtkApp::emit_to(std::string_view label, std::string_view event,
                       const nlohmann::json& payload) {
  std::vector<std::string> open;
  // emit_to targets at most one page, and only when the label names an open window. Otherwise an
  // empty list is passed on.
  if (web_window(label)) open.emplace_back(label);
  return deliver(event, payload, open);
}

Status GtkApp::emit_all(std::string_view event, const nlohmann::json& payload) {
  std::vector<std::string> open;
  for (const auto& window : web_windows()) open.push_back(window->label());
  return deliver(event, payload, open);
}

// The registry decides which pages get the event; this only carries it.
Status GtkApp::deliver(std::string_view event, const nlohmann::json& payload,
                       const std::vector<std::string>& labels) {
  // The event name is encoded once as JSON text and reused for every window.
  const std::string event_json = json_text(std::string(event));
  const auto payload_json = page_json_text(payload);
  // A payload that page_json_text refuses stops delivery to every page.
  if (!payload_json)
    return Error{"the payload of " + std::string(event) +
                 " cannot go to the pages: " + payload_json.error().message};
  return events_.deliver(event, labels, [&](const std::string& label) {
    // A window that closed after the label list was built is skipped.
    if (const auto window = web_window(label)) window->deliver_event(event_json, *payload_json);
  });
}

Result<TrayHandle> GtkApp::build_tray_icon(TrayIconOptions options) {
  // The id must be non-empty and unused. The id and handler are copied out before options is moved
  // into make_tray_icon.
  if (options.id.empty()) return Error{"a tray icon needs an id"};
  if (trays_.contains(options.id))
    return Error{"a tray icon with id " + options.id + " already exists"};
  const std::string id = options.id;
  TrayEventHandler handler = options.handler;
  auto tray = make_tray_icon(std::move(options),
                             [this](const std::string& item) { dispatch_menu_event(item); });
  if (!tray) return tray.error();
  trays_[id] = Tray{tray->icon, std::move(handler), tray->kind};
  return tray->icon;
}

TrayHandle GtkApp::tray_by_id(std::string_view id) {
  const auto found = trays_.find(id);
  return found == trays_.end() ? nullptr : found->second.icon;
}

std::map<std::string, std::string> GtkApp::tray_kinds() const {
  std::map<std::string, std::string> kinds;
  for (const auto& [id, tray] : trays_) kinds[id] = tray_kind_name(tray.kind);
  return kinds;
}

std::vector<std::string> GtkApp::tray_ids() const {
  std::vector<std::string> ids;
  for (const auto& [id, tray] : trays_) ids.push_back(id);
  return ids;
}

void GtkApp::dispatch_menu_event(const std::string& id) {
  // Handlers are copied first, so the loop is unaffected by changes to parts_.menu_handlers made
  // while they run.
  const auto handlers = parts_.menu_handlers;
  for (const auto& handler : handlers) handler(*this, MenuEvent{id});
}

bool GtkApp::dispatch_tray_event(const std::string& id, const TrayEvent& event) {
  const auto found = trays_.find(id);
  // An unknown tray id reports false and calls nothing.
  if (found == trays_.end()) return false;
  // The entry is copied so the handler and icon stay alive while the handler runs, even if trays_
  // changes.
  const Tray tray = found->second;
  if (tray.handler) tray.handler(*tray.icon, event);
  return true;
}

void GtkApp::page_message(WebWindow& window, const std::string& text,
                          std::function<void(const std::string&)> reply) {
  const std::string page_url = window.page_url();
  // take_page_message checks the text against the window's nonce and whether its current page is
  // local, before anything is routed.
  auto message = take_page_message(
      text,
      {.token = window.nonce(), .local_page = engine_->permissions().is_local_page(page_url)});
  if (!message) return reply(failure(message.error().message));
  // Document reports set the window's language and direction and are answered directly, without
  // routing.
  if (message->kind == PageMessage::Kind::DocumentReport) {
    window.set_document_language(message->language, message->direction);
    return reply(json_text({{"ok", true}, {"value", nullptr}}));
  }
  // The responder may run after this method returns. It captures reply and the command by value
  // and posts the reply to the main thread.
  auto responder = [reply, command = message->command](bool ok, const nlohmann::json& value) {
    std::string text;
    if (!ok) {
      // A rejection whose value is not a string is replaced by a generic message naming the
      // command.
      text =
          failure(value.is_string() ? value.get<std::string>() : "Command " + command + " failed");
    } else if (auto answer = page_json_text(value)) {
      // The answer is spliced in verbatim because page_json_text already produced JSON. For
      // example, the value 3 gives {"ok":true,"value":3}.
      text = R"({"ok":true,"value":)" + *answer + "}";
    } else {
      text = failure("the answer of command " + command +
                     " cannot go to the page: " + answer.error().message);
    }
    run_on_main([reply, text = std::move(text)] { reply(text); });
  };
  Invocation invocation(*this, message->command, std::move(message->arguments), window.label(),
                        page_url, responder);
  // expected is the window's own nonce, and presented is the token the message carried.
  router_->route(invocation, {.expected = window.nonce(), .presented = message->token});
}

void GtkApp::page_replaced(WebWindow& window) { events_.forget_window(window.label()); }

void GtkApp::page_loaded(WebWindow& window) {
  // up_ is set once, by the first window whose loaded page is local. A non-local page does not
  // count.
  if (!up_ && window.is_page_local()) {
    // Up: its first page has loaded. The watcher of a restart decides what to keep.
    up_ = true;
    if (startup_report_.awaited()) {
      startup_report_.say_up();
      startup_report_.start_heartbeat();
    } else {
      remove_update_leftovers();
    }
  }
  // The first page load of any window releases the waiting pages. load_page is then called on
  // every window, not only the waiting ones.
  if (!pages_waiting_) return;
  pages_waiting_ = false;
  for (const auto& waiting : web_windows()) waiting->load_page();
}

void GtkApp::window_destroyed(WebWindow& window) {
  // Events registered for this label are dropped before the window leaves the map.
  events_.forget_window(window.label());
  const auto found = windows_.find(window.label());
  // The entry is erased only when the map still holds this very window, so a newer window reusing
  // the label is left alone.
  if (found != windows_.end() && found->second.get() == &window) windows_.erase(found);
}

}  // namespace drovika::platform::gtk
