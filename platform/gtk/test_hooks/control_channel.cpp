// The tests' control channel: compiled only into test builds. Every request
// is carried out on the main thread; the HTTP threads only wait for answers.

#include "gtk/control_channel.hpp"

#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "gtk/gtk_app.hpp"
#include "gtk/main_thread.hpp"

namespace drovika::platform::gtk {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A reply filled in on the main thread, possibly after the waiter gave up.
struct PendingAnswer {
  std::promise<json> promise;
  // Set by the first settle; later settles are ignored, because a promise can take only one value.
  std::atomic<bool> settled = false;
  // Called on the main thread. The shared_ptr keeps the promise alive after on_main has timed out
  // and returned.
  void settle(json value) {
    if (!settled.exchange(true)) promise.set_value(std::move(value));
  }
};

// Builds the JSON a test reads. Unknown values get defaults (invisible, empty title, scale 1),
// focused is true only for a live active window, and inner or outer is left out when it cannot be
// read.
json window_state(WebWindow& window) {
  const auto outer_position = window.outer_position();
  const auto outer_size = window.outer_size();
  const auto inner = window.inner_size();
  json state = {{"label", window.label()},
                {"visible", window.is_visible().value_or(false)},
                {"title", window.title().value_or("")},
                {"url", window.page_url()},
                {"scale", window.scale_factor().value_or(1.0)},
                {"focused", window.alive() && gtk_window_is_active(window.gtk_window())}};
  if (inner) state["inner"] = {{"width", inner->width}, {"height", inner->height}};
  if (outer_position && outer_size) {
    state["outer"] = {{"x", outer_position->x},
                      {"y", outer_position->y},
                      {"width", outer_size->width},
                      {"height", outer_size->height}};
  }
  return state;
}

// Missing fields default to a released left click, and any unknown spelling gives nullopt, which
// /tray-event answers with 400. For example, {"kind": "double-click"} gives DoubleClick, Left, Up.
std::optional<TrayEvent> parse_tray_event(const json& body) {
  static const std::map<std::string, TrayEvent::Kind> kinds = {
      {"click", TrayEvent::Kind::Click},
      {"double-click", TrayEvent::Kind::DoubleClick},
      {"enter", TrayEvent::Kind::Enter},
      {"move", TrayEvent::Kind::Move},
      {"leave", TrayEvent::Kind::Leave}};
  static const std::map<std::string, TrayEvent::Button> buttons = {
      {"left", TrayEvent::Button::Left},
      {"right", TrayEvent::Button::Right},
      {"middle", TrayEvent::Button::Middle}};
  static const std::map<std::string, TrayEvent::ButtonState> states = {
      {"up", TrayEvent::ButtonState::Up}, {"down", TrayEvent::ButtonState::Down}};
  TrayEvent event;
  const auto kind = kinds.find(body.value("kind", "click"));
  const auto button = buttons.find(body.value("button", "left"));
  const auto state = states.find(body.value("state", "up"));
  if (kind == kinds.end() || button == buttons.end() || state == states.end()) return std::nullopt;
  event.kind = kind->second;
  event.button = button->second;
  event.state = state->second;
  return event;
}

// Finishes /eval. data is the heap shared_ptr made there, and it is owned and freed here on every
// path. A script error settles an error message. Undefined and null both give value null; anything
// else gives the script's value as JSON.
void on_script_finished(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<PendingAnswer>> pending(
      static_cast<std::shared_ptr<PendingAnswer>*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    (*pending)->settle({{"error", error ? error->message : "the script failed"}});
    g_clear_error(&error);
    return;
  }
  json answer = {{"value", nullptr}};
  if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
    gchar* text = jsc_value_to_json(value, 0);
    // Parsed without exceptions, so text the parser rejects does not throw here.
    if (text) answer["value"] = json::parse(text, nullptr, false);
    g_free(text);
  }
  g_object_unref(value);
  (*pending)->settle(std::move(answer));
}

// Runs once from the timeout set by /exit; that timeout's destroy function frees the pair.
gboolean exit_later(gpointer data) {
  const auto* request = static_cast<std::pair<GtkApp*, int>*>(data);
  request->first->request_exit(request->second);
  return G_SOURCE_REMOVE;
}

class ControlChannel {
 public:
  // Port 0 asks the system for any free port. If binding fails, bound_port_ stays -1, nothing
  // listens and no thread starts.
  ControlChannel(GtkApp& app, int port) : app_(app) {
    routes();
    bound_port_ = port == 0 ? server_.bind_to_any_port("127.0.0.1")
                            : (server_.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound_port_ < 0) {
      std::fprintf(stderr, "drovika-test-control: cannot listen on 127.0.0.1:%d\n", port);
      return;
    }
    // The log line tells a test runner the real port and which process answers on it.
    std::fprintf(stderr, "drovika-test-control: listening on 127.0.0.1:%d by pid %d\n", bound_port_,
                 static_cast<int>(::getpid()));
    // listen_after_bind blocks this thread until stop() is called.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }

  ~ControlChannel() {
    // stopping_ is set first so that handlers waiting in on_main give up within one 50 ms step,
    // which lets stop and join finish.
    stopping_ = true;
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

 private:
  // Runs `task` on the main thread; it settles the answer now or later.
  json on_main(std::function<void(std::shared_ptr<PendingAnswer>)> task,
               std::chrono::milliseconds limit = 30s) {
    // The task and this waiter share the answer, so if the wait ends first the main thread can
    // still settle it.
    auto pending = std::make_shared<PendingAnswer>();
    auto future = pending->promise.get_future();
    run_on_main([task = std::move(task), pending] { task(pending); });
    // Waits in 50 ms steps up to limit (600 steps for 30 s) and checks stopping_ between steps.
    for (auto waited = 0ms; waited < limit; waited += 50ms) {
      if (future.wait_for(50ms) == std::future_status::ready) return future.get();
      if (stopping_) break;
    }
    // reply turns this error into status 500.
    return {{"error", "the application did not answer in time"}};
  }

  static void reply(httplib::Response& response, const json& body) {
    // An error body may carry its own HTTP status and otherwise gets 500; the status field also
    // stays in the body. Invalid UTF-8 is replaced rather than thrown on.
    response.status = body.contains("error") ? (body.value("status", 500)) : 200;
    response.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace),
                         "application/json");
  }

  static std::optional<json> body_of(const httplib::Request& request, httplib::Response& response) {
    // Parsed without exceptions, so malformed JSON and non-object bodies both get 400.
    auto body = json::parse(request.body, nullptr, false);
    if (!body.is_object()) {
      reply(response, {{"error", "the request body must be a JSON object"}, {"status", 400}});
      return std::nullopt;
    }
    return body;
  }

  // Every handler runs on a server thread, so those that need app state go through on_main.
  void routes() {
    server_.Get("/windows", [this](const httplib::Request&, httplib::Response& response) {
      reply(response, on_main([this](auto pending) {
              json windows = json::array();
              for (const auto& window : app_.web_windows())
                windows.push_back(window_state(*window));
              pending->settle(windows);
            }));
    });
    server_.Get("/trays", [this](const httplib::Request&, httplib::Response& response) {
      reply(response, on_main([this](auto pending) { pending->settle(app_.tray_ids()); }));
    });
    server_.Get("/tray-kinds", [this](const httplib::Request&, httplib::Response& response) {
      reply(response, on_main([this](auto pending) { pending->settle(app_.tray_kinds()); }));
    });
    server_.Post("/eval", [this](const httplib::Request& request, httplib::Response& response) {
      const auto body = body_of(request, response);
      if (!body) return;
      const std::string label = body->value("label", "");
      const std::string script = body->value("script", "");
      reply(response, on_main([this, label, script](auto pending) {
              const auto window = app_.web_window(label);
              // Settled at once here; otherwise the answer comes later from on_script_finished.
              if (!window || !window->view()) {
                return pending->settle({{"error", "no window labelled " + label}, {"status", 404}});
              }
              // The script runs as a function body. The new shared_ptr copy keeps the answer alive
              // until the callback deletes it.
              webkit_web_view_call_async_javascript_function(
                  window->view(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                  nullptr, nullptr, nullptr, on_script_finished,
                  new std::shared_ptr<PendingAnswer>(pending));
            }));
    });
    server_.Post("/close-request",
                 [this](const httplib::Request& request, httplib::Response& response) {
                   const auto body = body_of(request, response);
                   if (!body) return;
                   const std::string label = body->value("label", "");
                   reply(response, on_main([this, label](auto pending) {
                           const auto window = app_.web_window(label);
                           // No status is given, so a missing window is answered with 500.
                           if (!window || !window->alive())
                             return pending->settle({{"error", "no window labelled " + label}});
                           // The same path as the title bar's close button.
                           gtk_window_close(window->gtk_window());
                           pending->settle({{"ok", true}});
                         }));
                 });
    server_.Post("/tray-event",
                 [this](const httplib::Request& request, httplib::Response& response) {
                   const auto body = body_of(request, response);
                   if (!body) return;
                   const auto event = parse_tray_event(*body);
                   if (!event)
                     return reply(response, {{"error", "unknown tray event"}, {"status", 400}});
                   const std::string id = body->value("id", "");
                   reply(response, on_main([this, id, event = *event](auto pending) {
                           const auto ids = app_.tray_ids();
                           // An empty id targets the first tray. With no trays at all the target
                           // stays empty and the dispatch fails.
                           const std::string target = id.empty() && !ids.empty() ? ids.front() : id;
                           if (!app_.dispatch_tray_event(target, event))
                             return pending->settle({{"error", "no tray icon"}});
                           pending->settle({{"ok", true}});
                         }));
                 });
    server_.Post("/menu-event",
                 [this](const httplib::Request& request, httplib::Response& response) {
                   const auto body = body_of(request, response);
                   if (!body) return;
                   const std::string id = body->value("id", "");
                   reply(response, on_main([this, id](auto pending) {
                           // Always answers ok, since the id is not checked here.
                           app_.dispatch_menu_event(id);
                           pending->settle({{"ok", true}});
                         }));
                 });
    // Holds the main loop for `ms` milliseconds, as long work on it would (or a hang).
    server_.Post("/hold", [](const httplib::Request& request, httplib::Response& response) {
      const auto body = body_of(request, response);
      if (!body) return;
      // ms defaults to 0.
      const auto held = std::chrono::milliseconds(body->value("ms", 0));
      reply(response, {{"ok", true}});
      // Answered first and not through on_main, because the hold blocks the very loop that on_main
      // would wait on.
      run_on_main([held] { std::this_thread::sleep_for(held); });
    });
    server_.Post("/exit", [this](const httplib::Request& request, httplib::Response& response) {
      const auto body = json::parse(request.body, nullptr, false);
      // A missing or malformed body simply means exit code 0.
      const int code = body.is_object() ? body.value("code", 0) : 0;
      // Answer first: the loop ends, and with it this channel.
      reply(response, {{"ok", true}});
      run_on_main([this, code] {
        // The exit waits 100 ms on the main loop so that the answer above can be sent. The destroy
        // function frees the pair once exit_later has run.
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, 100, exit_later, new std::pair<GtkApp*, int>(&app_, code),
            [](gpointer data) { delete static_cast<std::pair<GtkApp*, int>*>(data); });
      });
    });
  }

  GtkApp& app_;
  httplib::Server server_;
  std::thread thread_;
  int bound_port_ = -1;
  std::atomic<bool> stopping_ = false;
};

}  // namespace

// If the variable is unset or empty, no channel starts and null is returned. Its value must parse
// fully as a base-10 number in 0..65535, where 0 means any free port. The returned pointer owns
// the channel, and dropping it stops the server.
std::shared_ptr<void> start_control_channel(GtkApp& app) {
  const char* port_text = std::getenv("DROVIKA_TEST_CONTROL_PORT");
  if (!port_text || !*port_text) return nullptr;
  char* end = nullptr;
  const long port = std::strtol(port_text, &end, 10);
  if (*end != '\0' || port < 0 || port > 65535) {
    std::fprintf(stderr, "drovika-test-control: DROVIKA_TEST_CONTROL_PORT=%s is not a port\n",
                 port_text);
    return nullptr;
  }
  return std::make_shared<ControlChannel>(app, static_cast<int>(port));
}

}  // namespace drovika::platform::gtk
