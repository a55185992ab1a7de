#include "notifications.hpp"

#include <libnotify/notify.h>

#include <memory>
#include <mutex>

#include "drovika/platform/app.hpp"
#include "gtk/image_decode.hpp"
#include "service_support.hpp"
#include "services.hpp"

namespace drovika::platform::gtk {
namespace {

// Replaces the page's Notification interface: notifications go to the shell's service, and the
// permission is granted once the page has loaded, without asking the user.
constexpr std::string_view kNotificationShim = R"js(
(() => {
  let permission = "default";
  const grant = () => {
    permission = "granted";
  };
  if (document.readyState === "complete") grant();
  else window.addEventListener("load", grant, { once: true });

  class Notification extends EventTarget {
    constructor(title, options = {}) {
      super();
      if (arguments.length === 0) {
        throw new TypeError("Failed to construct 'Notification': 1 argument required.");
      }
      this.title = String(title);
      this.body = options.body === undefined ? "" : String(options.body);
      this.onclick = this.onshow = this.onerror = this.onclose = null;
      window.__drovikaShell
        .invoke("plugin:notification|notify", { ...options, title: this.title, body: this.body })
        .catch((error) => console.error("notification failed", error));
    }
    static get permission() {
      return permission;
    }
    static requestPermission(callback) {
      grant();
      if (typeof callback === "function") callback(permission);
      return Promise.resolve(permission);
    }
    static get maxActions() {
      return 0;
    }
    close() {}
  }
  Object.defineProperty(window, "Notification", {
    value: Notification,
    writable: true,
    configurable: true,
  });
})();
)js";

constexpr const char* kServerName = "org.freedesktop.Notifications";
constexpr int kBusTimeoutMs = 10000;
constexpr unsigned kMaxWaitingNotifications = 8;

// libnotify keeps process-wide state without locks: one notification at a time.
struct Delivery {
  std::mutex mutex;
  std::string app_name;
  // The desktop entry and the theme's icon are installed under the application's identifier.
  std::string desktop_entry;
  // The windows' icon, carried by every notification: it shows also where the theme has none
  // of ours (a run from the build folder).
  PixbufPtr icon;
  // The unique bus name of the server that libnotify's proxy was made for ("" for none).
  std::string server;
};

// The unique name that serves notifications on the session bus now, "" when none does.
std::string current_server() {
  const std::unique_ptr<GDBusConnection, decltype(&g_object_unref)> bus(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr), g_object_unref);
  if (!bus) return {};
  const std::unique_ptr<GVariant, decltype(&g_variant_unref)> reply(
      g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", "GetNameOwner",
                                  g_variant_new("(s)", kServerName), G_VARIANT_TYPE("(s)"),
                                  G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, nullptr),
      g_variant_unref);
  if (!reply) return {};
  const gchar* owner = nullptr;
  g_variant_get(reply.get(), "(&s)", &owner);
  return owner;
}

// libnotify's one proxy sends to the unique name of the server it first met, and hears of a
// replaced server (a daemon restart) only when the main loop gets to it: a notification sent
// before that would go to the server that has gone. The proxy is made again for a new server.
void follow_server(Delivery& delivery) {
  const std::string server = current_server();
  if (notify_is_initted() && !server.empty() && server == delivery.server) return;
  notify_uninit();
  notify_init(delivery.app_name.c_str());
  delivery.server = server;
}

bool server_renders_body_markup() {
  GList* capabilities = notify_get_server_caps();
  bool markup = false;
  for (GList* item = capabilities; item; item = item->next) {
    if (std::string_view(static_cast<const char*>(item->data)) == "body-markup") markup = true;
  }
  g_list_free_full(capabilities, g_free);
  return markup;
}

Result<nlohmann::json> show(Delivery& delivery, const NotificationContent& content) {
  std::lock_guard lock(delivery.mutex);
  follow_server(delivery);
  // A server without markup shows the text as it is; one with markup must not interpret it.
  const std::string body =
      server_renders_body_markup() ? escape_notification_markup(content.body) : content.body;
  NotifyNotification* notification = notify_notification_new(
      content.title.c_str(), body.empty() ? nullptr : body.c_str(), delivery.desktop_entry.c_str());
  notify_notification_set_hint(notification, "desktop-entry",
                               g_variant_new_string(delivery.desktop_entry.c_str()));
  if (delivery.icon) notify_notification_set_image_from_pixbuf(notification, delivery.icon.get());
  GError* error = nullptr;
  const gboolean shown = notify_notification_show(notification, &error);
  g_object_unref(notification);
  if (shown) return nlohmann::json(nullptr);
  Error failure{error ? error->message : "the notification server did not answer"};
  g_clear_error(&error);
  return failure;
}

class Notifications final : public Service {
 public:
  std::string_view name() const override { return "notification"; }
  std::string page_script() const override { return std::string(kNotificationShim); }

  void start(App& app) override {
    delivery_->app_name = app.context().product_name;
    delivery_->desktop_entry = app.context().identifier;
    if (const auto& icon = app.default_window_icon()) {
      if (auto pixbuf = make_pixbuf(*icon)) delivery_->icon = std::move(*pixbuf);
    }
    notify_init(delivery_->app_name.c_str());
  }

  void handle(std::string_view command, Invocation& invocation) override {
    if (command == "notify") {
      notify(invocation);
    } else if (command == "is_permission_granted") {
      invocation.resolve(true);
    } else if (command == "request_permission") {
      invocation.resolve("granted");
    } else {
      invocation.reject(std::string(kNotSupported));
    }
  }

 private:
  void notify(Invocation& invocation) {
    auto content = parse_notification(Arguments(invocation));
    if (!content) return invocation.reject(content.error().message);
    // The server is reached over D-Bus, which may stall: keep the event loop free.
    workers_.answer(invocation, [delivery = delivery_, content = std::move(*content)] {
      return show(*delivery, content);
    });
  }

  std::shared_ptr<Delivery> delivery_ = std::make_shared<Delivery>();
  // libnotify takes one notification at a time; a server that stopped answering holds each for
  // its D-Bus time-out, and the pages' later ones are dropped beyond a few.
  ServiceWorkers workers_{1, kMaxWaitingNotifications,
                          "the notification server is not answering: notification dropped"};
};

}  // namespace

Result<NotificationContent> parse_notification(const Arguments& arguments) {
  const Arguments fields = arguments.within("options");
  auto title = fields.text("title");
  if (!title) return title.error();
  auto body = fields.optional_text("body");
  if (!body) return body.error();
  return NotificationContent{std::move(*title), body->value_or("")};
}

std::string escape_notification_markup(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

ServicePtr make_notifications() { return std::make_unique<Notifications>(); }

}  // namespace drovika::platform::gtk
