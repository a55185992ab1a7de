// The StatusNotifierItem tray against a watcher and a host that the test runs on its own session
// bus: the test calls the item and reads its properties and menu as a tray host does.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "status_notifier.hpp"
#include "test_app.hpp"
#include "tray.hpp"

#include <gio/gio.h>

namespace drovika::platform::gtk {
namespace {

using testing::kAnswerLimit;
using testing::spin_until;
using namespace std::chrono_literals;

// Introspection data for the watcher's single interface. serve() registers interfaces[0] from it,
// so this interface must stay the first in the node.
constexpr const char* kWatcherXml = R"XML(<node>
<interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
</interface>
</node>)XML";

// Opens a new private connection to the session bus instead of the shared one, so the watcher and
// the host each have their own sender name and their own connection to close. The error is
// discarded, so a failure returns null.
GDBusConnection* own_connection() {
  return g_dbus_connection_new_for_address_sync(
      g_getenv("DBUS_SESSION_BUS_ADDRESS"),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

// A StatusNotifierWatcher on a thread of its own (the item calls it synchronously from the
// main thread), with or without a registered host.
class Watcher {
 public:
  // Polls every 5 ms until serve() has registered the object and requested the name, so no tray is
  // built before a watcher can answer. ready_ is set whether or not the name was obtained.
  explicit Watcher(bool with_host) : with_host_(with_host) {
    thread_ = std::thread([this] { serve(); });
    while (!ready_) std::this_thread::sleep_for(5ms);
  }
  // Quitting has to happen inside the watcher's own context, so it is scheduled there with
  // g_main_context_invoke. join then waits for serve() to finish its cleanup.
  ~Watcher() {
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
  }

  // Returns a copy taken under the lock, because on_call appends on the watcher thread.
  std::vector<std::string> registered() {
    std::lock_guard lock(mutex_);
    return items_;
  }

 private:
  // The context is made thread-default before the object is registered. That makes this loop, not
  // the main thread's, dispatch on_call and on_property, and the main thread is blocked in its
  // synchronous call to the watcher at that moment.
  void serve() {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GDBusConnection* bus = own_connection();
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    // Static because GDBus keeps this pointer for as long as the object stays registered.
    static const GDBusInterfaceVTable vtable = {on_call, on_property, nullptr, {}};
    const guint object = g_dbus_connection_register_object(
        bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable, this, nullptr, nullptr);
    // Claims the watcher's well-known name. The reply is only released, so the outcome is never
    // inspected.
    GVariant* owned = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", kStatusNotifierWatcher, 0x4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, nullptr);
    if (owned) g_variant_unref(owned);
    ready_ = true;
    // Runs until the destructor's quit. Teardown then undoes setup in reverse: the object is
    // unregistered before its connection closes, and the context is popped before it is released.
    g_main_loop_run(loop_);
    g_dbus_connection_unregister_object(bus, object);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    g_dbus_node_info_unref(node);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  // Only RegisterStatusNotifierItem is recorded, as "<sender> <service>". The borrowed &s string
  // is copied before the call ends. RegisterStatusNotifierHost and any other method get an empty
  // success reply.
  static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer data) {
    auto* self = static_cast<Watcher*>(data);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
      const gchar* service = nullptr;
      g_variant_get(parameters, "(&s)", &service);
      std::lock_guard lock(self->mutex_);
      self->items_.push_back(std::string(sender) + " " + service);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  // IsStatusNotifierHostRegistered reports with_host_ and ProtocolVersion reads 0. Any other name,
  // RegisteredStatusNotifierItems included, reads as an empty string array whatever items_ holds.
  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* name, GError**, gpointer data) {
    auto* self = static_cast<Watcher*>(data);
    if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0)
      return g_variant_new_boolean(self->with_host_);
    if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    return g_variant_new_strv(nullptr, 0);
  }

  bool with_host_;
  // Atomic because serve() sets it on the watcher thread while the constructor polls it on the
  // caller's thread.
  std::atomic<bool> ready_ = false;
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::vector<std::string> items_;
};

// A 2x1 RGBA image: an opaque red pixel, then a blue pixel with alpha 128.
RgbaImage two_pixels() { return RgbaImage{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}}; }

// The handler appends by reference, so events must outlive the icon. The four menu entries keep
// this order, which the dbusmenu ids 1 to 4 follow.
TrayIconOptions tray_options(std::vector<TrayEvent>& events) {
  TrayIconOptions options;
  options.id = "drovika-merchant";
  options.tooltip = "Drovika Merchant";
  options.icon = two_pixels();
  options.menu.items = {{"show_app", "Ouvrir Drovika", true, ""},
                        {"toggle_floating", "Afficher / masquer les boutons", true, ""},
                        {"reset_floating", "Replacer les fenêtres", true, ""},
                        {"quit", "Quitter", true, ""}};
  options.handler = [&events](TrayIcon&, const TrayEvent& event) { events.push_back(event); };
  return options;
}

// A tray host: calls the item on the bus and waits, letting the item answer on this thread.
class Host {
 public:
  // Logs the member name of every signal on the StatusNotifierItem interface at
  // /StatusNotifierItem, from any sender, in arrival order. Delivery happens only while this
  // thread's default context is iterated.
  Host() : bus_(own_connection()) {
    g_dbus_connection_signal_subscribe(bus_, nullptr, "org.kde.StatusNotifierItem", nullptr,
                                       "/StatusNotifierItem", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                       on_signal, this, nullptr);
  }
  ~Host() {
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }

  // The reply, or null after an error (kept in `error`).
  GVariant* call(const std::string& name, const char* path, const char* interface,
                 const char* method, GVariant* parameters) {
    // Lives in this stack frame. The callback fills it in, and spin_until keeps iterating until
    // done is set.
    struct Pending {
      GVariant* reply = nullptr;
      bool done = false;
      std::string error;
    } pending;
    // The bus timeout is kAnswerLimit (30000 ms) and the spin allows one second more. A missing
    // reply therefore ends as a timeout error through the callback before the wait gives up.
    g_dbus_connection_call(
        bus_, name.c_str(), path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
        std::chrono::milliseconds(kAnswerLimit).count(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* out = static_cast<Pending*>(data);
          GError* failure = nullptr;
          out->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &failure);
          if (failure) out->error = failure->message;
          g_clear_error(&failure);
          out->done = true;
        },
        &pending);
    spin_until([&] { return pending.done; }, kAnswerLimit + 1s);
    // Overwritten by every call, so it describes only the latest one; it is empty after a success.
    error = pending.error;
    return pending.reply;
  }

  // Unwraps Properties.Get. The reply is a tuple holding one variant, which is returned with its
  // own reference while the tuple is released; the result is null when the call failed.
  GVariant* property(const std::string& name, const char* path, const char* interface,
                     const char* property_name) {
    GVariant* reply = call(name, path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", interface, property_name));
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }

  // Prints without type annotations, so strings come back single-quoted and byte arrays as hex. A
  // failure becomes "(error: ...)" so that a failed expectation shows the D-Bus message.
  std::string text(const std::string& name, const char* property_name) {
    GVariant* value =
        property(name, kStatusNotifierItemPath, "org.kde.StatusNotifierItem", property_name);
    if (!value) return "(error: " + error + ")";
    std::string result = g_variant_print(value, FALSE);
    g_variant_unref(value);
    return result;
  }

  std::vector<std::string> signals;
  std::string error;

 private:
  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* signal, GVariant*, gpointer data) {
    static_cast<Host*>(data)->signals.emplace_back(signal);
  }
  GDBusConnection* bus_;
};

// "<sender> <service>" as the watcher recorded it: the item's bus name.
std::string service_of(const std::string& registration) {
  // For "A B" this returns "B". With no space, find gives npos, npos + 1 wraps to 0, and the whole
  // string comes back.
  return registration.substr(registration.find(' ') + 1);
}

// Only the row with a host gets an item. With no watcher, or with one reporting no host, the tray
// falls back to XEmbed and the watcher must record nothing. Each row builds and destroys its own
// watcher and tray.
TEST(TrayChoice, AWatcherWithAHostGetsTheStatusNotifierItemOtherwiseXEmbed) {
  struct Row {
    std::optional<bool> watcher_with_host;  // no watcher at all
    TrayKind expected;
  };
  for (const Row& row : {Row{std::nullopt, TrayKind::XEmbed}, Row{false, TrayKind::XEmbed},
                         Row{true, TrayKind::StatusNotifierItem}}) {
    SCOPED_TRACE(row.watcher_with_host ? (*row.watcher_with_host ? "host" : "no host") : "none");
    std::optional<Watcher> watcher;
    if (row.watcher_with_host) watcher.emplace(*row.watcher_with_host);
    std::vector<TrayEvent> events;
    auto tray = make_tray_icon(tray_options(events), nullptr);
    ASSERT_TRUE(tray.is_ok()) << tray.error().message;
    EXPECT_EQ(tray->kind, row.expected);
    if (watcher)
      EXPECT_EQ(watcher->registered().size(), row.expected == TrayKind::XEmbed ? 0u : 1u);
  }
}

class StatusNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto tray = make_tray_icon(tray_options(events_),
                               [this](const std::string& id) { activated_.push_back(id); });
    ASSERT_TRUE(tray.is_ok()) << tray.error().message;
    ASSERT_EQ(tray->kind, TrayKind::StatusNotifierItem);
    icon_ = tray->icon;
    ASSERT_EQ(watcher_.registered().size(), 1u);
    // The name the item registered with the watcher is the target of every host call in these
    // tests.
    name_ = service_of(watcher_.registered()[0]);
  }

  // Declared before host_ and icon_, so the watcher is already running when SetUp builds the tray,
  // and it is destroyed after the handle.
  Watcher watcher_{true};
  Host host_;
  TrayHandle icon_;
  std::string name_;
  std::vector<TrayEvent> events_;
  std::vector<std::string> activated_;
};

TEST_F(StatusNotifierTest, ItsPropertiesGiveIdTooltipAndPixelsAsHostsReadThem) {
  EXPECT_EQ(host_.text(name_, "Id"), "'drovika-merchant'");
  EXPECT_EQ(host_.text(name_, "Category"), "'ApplicationStatus'");
  EXPECT_EQ(host_.text(name_, "Status"), "'Active'");
  EXPECT_EQ(host_.text(name_, "ItemIsMenu"), "false");
  EXPECT_EQ(host_.text(name_, "Menu"), "'/MenuBar'");
  EXPECT_EQ(host_.text(name_, "ToolTip"), "('', [], 'Drovika Merchant', '')");
  // ARGB, big-endian: the red pixel, then the half-transparent blue one.
  EXPECT_EQ(host_.text(name_, "IconPixmap"),
            "[(2, 1, [0xff, 0xff, 0x00, 0x00, 0x80, 0x00, 0x00, 0xff])]");
}

TEST_F(StatusNotifierTest, TheMenuLayoutHoldsTheFourItemsInOrder) {
  // Asks for the layout under item 0 with depth -1 and an empty property list. The reply is
  // (revision, (id, properties, children)), and each child is a variant boxing the same triple.
  GVariant* reply =
      host_.call(name_, kStatusNotifierMenuPath, "com.canonical.dbusmenu", "GetLayout",
                 g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  ASSERT_NE(reply, nullptr) << host_.error;
  guint32 revision = 0;
  GVariant* root = nullptr;
  g_variant_get(reply, "(u@(ia{sv}av))", &revision, &root);
  GVariant* children = g_variant_get_child_value(root, 2);
  std::vector<std::string> labels;
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    GVariant* properties = nullptr;
    g_variant_get(child, "(i@a{sv}av)", &id, &properties, nullptr);
    const gchar* label = nullptr;
    gboolean enabled = FALSE;
    ASSERT_TRUE(g_variant_lookup(properties, "label", "&s", &label));
    ASSERT_TRUE(g_variant_lookup(properties, "enabled", "b", &enabled));
    EXPECT_TRUE(enabled);
    // Ids start at 1 and follow options.menu.items, so reset_floating, the third entry, is id 3.
    labels.push_back(std::to_string(id) + " " + label);
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(reply);
  EXPECT_EQ(labels,
            (std::vector<std::string>{"1 Ouvrir Drovika", "2 Afficher / masquer les boutons",
                                      "3 Replacer les fenêtres", "4 Quitter"}));
}

// Event takes (id, event type, data, timestamp). A click on id 3 must pass the third entry's id to
// the activation callback.
TEST_F(StatusNotifierTest, AClickedMenuItemReportsItsIdAndUnknownItemsAreRefused) {
  GVariant* reply = host_.call(name_, kStatusNotifierMenuPath, "com.canonical.dbusmenu", "Event",
                               g_variant_new("(isvu)", 3, "clicked", g_variant_new_int32(0), 0u));
  ASSERT_NE(reply, nullptr) << host_.error;
  g_variant_unref(reply);
  EXPECT_EQ(activated_, std::vector<std::string>{"reset_floating"});
  // Hovering is no click.
  reply = host_.call(name_, kStatusNotifierMenuPath, "com.canonical.dbusmenu", "Event",
                     g_variant_new("(isvu)", 4, "hovered", g_variant_new_int32(0), 0u));
  // Hovering may get an error or an empty reply; only the absence of an activation is checked.
  if (reply) g_variant_unref(reply);
  EXPECT_EQ(activated_.size(), 1u);
  // Id 9 matches none of the four items, so the call must fail and activate nothing.
  EXPECT_EQ(host_.call(name_, kStatusNotifierMenuPath, "com.canonical.dbusmenu", "Event",
                       g_variant_new("(isvu)", 9, "clicked", g_variant_new_int32(0), 0u)),
            nullptr);
  EXPECT_EQ(activated_.size(), 1u);
}

// The coordinates are sent but not checked. Activate must become a released left click, and
// SecondaryActivate a middle one.
TEST_F(StatusNotifierTest, ActivateIsALeftClickReleasedAndSecondaryActivateAMiddleOne) {
  GVariant* reply = host_.call(name_, kStatusNotifierItemPath, "org.kde.StatusNotifierItem",
                               "Activate", g_variant_new("(ii)", 10, 20));
  ASSERT_NE(reply, nullptr) << host_.error;
  g_variant_unref(reply);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].kind, TrayEvent::Kind::Click);
  EXPECT_EQ(events_[0].button, TrayEvent::Button::Left);
  EXPECT_EQ(events_[0].state, TrayEvent::ButtonState::Up);
  reply = host_.call(name_, kStatusNotifierItemPath, "org.kde.StatusNotifierItem",
                     "SecondaryActivate", g_variant_new("(ii)", 10, 20));
  ASSERT_NE(reply, nullptr) << host_.error;
  g_variant_unref(reply);
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[1].button, TrayEvent::Button::Middle);
}

// The 3-byte image for one pixel, which needs 4 bytes, is refused and adds no signal, so exactly
// NewToolTip then NewIcon arrive. RGBA 1,2,3,4 reads back as ARGB 04 01 02 03.
TEST_F(StatusNotifierTest, BrandingChangesTheTooltipAndIconAndTellsTheHost) {
  ASSERT_TRUE(icon_->set_tooltip("Sahel Express Merchant").is_ok());
  ASSERT_TRUE(icon_->set_icon(RgbaImage{1, 1, {1, 2, 3, 4}}).is_ok());
  EXPECT_FALSE(icon_->set_icon(RgbaImage{1, 1, {1, 2, 3}}).is_ok());
  ASSERT_TRUE(spin_until([&] { return host_.signals.size() >= 2; }, kAnswerLimit));
  EXPECT_EQ(host_.signals, (std::vector<std::string>{"NewToolTip", "NewIcon"}));
  EXPECT_EQ(host_.text(name_, "ToolTip"), "('', [], 'Sahel Express Merchant', '')");
  EXPECT_EQ(host_.text(name_, "IconPixmap"), "[(1, 1, [0x04, 0x01, 0x02, 0x03])]");
}

TEST_F(StatusNotifierTest, TheItemLeavesTheBusWithItsHandle) {
  icon_.reset();
  EXPECT_TRUE(spin_until(
      [&] {
        GVariant* reply =
            host_.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       "NameHasOwner", g_variant_new("(s)", name_.c_str()));
        // Starts TRUE so that a failed NameHasOwner call counts as still owned and the wait
        // continues.
        gboolean owned = TRUE;
        if (reply) {
          g_variant_get(reply, "(b)", &owned);
          g_variant_unref(reply);
        }
        return !owned;
      },
      kAnswerLimit));
}

}  // namespace
}  // namespace drovika::platform::gtk
