/*
 * Publishes a tray icon as a StatusNotifierItem on the session bus, and serves its menu as
 * com.canonical.dbusmenu from a second object path. make_status_notifier_item checks the options,
 * builds a StatusNotifierItem and calls start. start registers both objects from one parsed
 * introspection, takes a per-process bus name and announces that name to the watcher. After that,
 * GDBus calls the static callbacks on the main loop. Property reads are answered from the stored
 * id, tooltip, icon and menu items, while activations and menu clicks go to the tray handler and
 * the menu callback. set_tooltip and set_icon replace the stored value and emit a signal so that
 * hosts read it again.
 */
#include "gtk/status_notifier.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

#include "core/text_cap.hpp"
#include "gtk/image_decode.hpp"

namespace drovika::platform::gtk {
namespace {

// Object path of the watcher; the bus name it is called on is kStatusNotifierWatcher from the
// header.
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
// Every synchronous call made through call() gives up after this many milliseconds and then counts
// as failed.
constexpr int kBusTimeoutMs = 2000;

// Describes both exported objects. Interface 0 is the item and interface 1 is the menu, the
// indices start() uses, so the two interfaces must stay in this order.
constexpr const char* kIntrospection = R"XML(<node>
<interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
</interface>
<interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
    <arg name="parentId" type="i" direction="in"/>
    <arg name="recursionDepth" type="i" direction="in"/>
    <arg name="propertyNames" type="as" direction="in"/>
    <arg name="revision" type="u" direction="out"/>
    <arg name="layout" type="(ia{sv}av)" direction="out"/>
  </method>
  <method name="GetGroupProperties">
    <arg name="ids" type="ai" direction="in"/>
    <arg name="propertyNames" type="as" direction="in"/>
    <arg name="properties" type="a(ia{sv})" direction="out"/>
  </method>
  <method name="GetProperty">
    <arg name="id" type="i" direction="in"/>
    <arg name="name" type="s" direction="in"/>
    <arg name="value" type="v" direction="out"/>
  </method>
  <method name="Event">
    <arg name="id" type="i" direction="in"/>
    <arg name="eventId" type="s" direction="in"/>
    <arg name="data" type="v" direction="in"/>
    <arg name="timestamp" type="u" direction="in"/>
  </method>
  <method name="EventGroup">
    <arg name="events" type="a(isvu)" direction="in"/>
    <arg name="idErrors" type="ai" direction="out"/>
  </method>
  <method name="AboutToShow">
    <arg name="id" type="i" direction="in"/>
    <arg name="needUpdate" type="b" direction="out"/>
  </method>
  <method name="AboutToShowGroup">
    <arg name="ids" type="ai" direction="in"/>
    <arg name="updatesNeeded" type="ai" direction="out"/>
    <arg name="idErrors" type="ai" direction="out"/>
  </method>
  <signal name="ItemsPropertiesUpdated">
    <arg name="updatedProps" type="a(ia{sv})"/>
    <arg name="removedProps" type="a(ias)"/>
  </signal>
  <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
  <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
</interface>
</node>)XML";

// Parsed once on first use and kept for the life of the process; both registrations in start()
// take their interface info from it.
GDBusNodeInfo* introspection() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return node;
}

// Blocking call that returns the reply, or null on any error or timeout, with the GError thrown
// away. Given a reply_type, GDBus also checks the reply's type, and NO_AUTO_START stops the bus
// from launching a missing service.
GVariant* call(GDBusConnection* bus, const char* name, const char* path, const char* interface,
               const char* method, GVariant* parameters, const char* reply_type) {
  return g_dbus_connection_call_sync(bus, name, path, interface, method, parameters,
                                     reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                     G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusTimeoutMs, nullptr,
                                     nullptr);
}

// dbusmenu takes "_" as the mark of a mnemonic; the text is shown as it stands.
std::string menu_label(const std::string& text) {
  std::string label;
  // Doubles each underscore, so "Save_as" becomes "Save__as" and no letter is taken as a mnemonic.
  for (char c : text) {
    if (c == '_') label.push_back('_');
    label.push_back(c);
  }
  return label;
}

// Pixels as the item's hosts take them: ARGB, 32 bits per pixel, big-endian.
GVariant* pixmaps(const RgbaImage& image) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  std::vector<std::uint8_t> argb(image.pixels.size());
  // Reorders each 4-byte pixel from RGBA to ARGB, so (10, 20, 30, 255) becomes (255, 10, 20, 30).
  // Bytes after the last whole pixel stay zero.
  for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    argb[i] = image.pixels[i + 3];
    argb[i + 1] = image.pixels[i];
    argb[i + 2] = image.pixels[i + 1];
    argb[i + 3] = image.pixels[i + 2];
  }
  // The bytes are copied into the variant, so argb may go away when this function returns.
  GVariant* bytes =
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), sizeof(guint8));
  // The list holds exactly one pixmap, at the image's own width and height.
  g_variant_builder_add(&list, "(ii@ay)", static_cast<gint32>(image.width),
                        static_cast<gint32>(image.height), bytes);
  return g_variant_builder_end(&list);
}

using Names = std::vector<std::string>;

// The property names a host asks for (none: all of them); takes `names`.
Names names_of(GVariant* names) {
  Names list;
  GVariantIter iter;
  g_variant_iter_init(&iter, names);
  const gchar* name = nullptr;
  while (g_variant_iter_next(&iter, "&s", &name)) list.emplace_back(name);
  // Drops the caller's reference once the strings are copied. Callers pass the @as they got from
  // g_variant_get here and must not unref it themselves.
  g_variant_unref(names);
  return list;
}

// An empty a(iiay), used for the overlay, attention and tooltip pixmaps, which this item never
// sets.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

class StatusNotifierItem final : public TrayIcon {
 public:
  // Takes its own reference on bus, released in the destructor. The tooltip is stored through
  // capped_text both here and in set_tooltip.
  StatusNotifierItem(GDBusConnection* bus, TrayIconOptions options,
                     std::function<void(const std::string&)> on_menu_item)
      : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
        id_(std::move(options.id)),
        tooltip_(capped_text(options.tooltip)),
        icon_(std::move(options.icon)),
        items_(std::move(options.menu.items)),
        handler_(std::move(options.handler)),
        on_menu_item_(std::move(on_menu_item)) {}

  // Undoes start in reverse. It stops the watch, unregisters whichever objects start managed to
  // register (after a failed start too), then closes and releases the connection; the bus drops
  // name_ along with the connection.
  ~StatusNotifierItem() override {
    if (watch_) g_bus_unwatch_name(watch_);
    for (guint registration : registrations_)
      g_dbus_connection_unregister_object(bus_, registration);
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // The order matters: the objects are on the bus before the name is taken and announced, so a
  // watcher or host that calls at once finds them.
  Status start() {
    static const GDBusInterfaceVTable item_vtable = {on_item_call, on_item_property, nullptr, {}};
    static const GDBusInterfaceVTable menu_vtable = {on_menu_call, on_menu_property, nullptr, {}};
    for (const auto& [path, index, vtable] :
         {std::tuple{kStatusNotifierItemPath, 0, &item_vtable},
          std::tuple{kStatusNotifierMenuPath, 1, &menu_vtable}}) {
      GError* error = nullptr;
      const guint registration = g_dbus_connection_register_object(
          bus_, path, introspection()->interfaces[index], vtable, this, nullptr, &error);
      // Returning here leaves the earlier registrations in registrations_, and the destructor
      // undoes them.
      if (!registration) return failure("cannot publish the tray item", error);
      registrations_.push_back(registration);
    }
    // One counter is shared by all items in the process, so two items in one process get distinct
    // names, such as org.kde.StatusNotifierItem-4242-1 and -4242-2.
    static std::atomic<int> count{0};
    name_ =
        "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    // RequestName with flag 0x4 (do not queue) answers 1 only when this connection became the
    // primary owner. A failed call leaves answer at 0, so it fails too.
    GVariant* owned =
        call(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "RequestName", g_variant_new("(su)", name_.c_str(), 0x4u), "(u)");
    guint32 answer = 0;
    if (owned) {
      g_variant_get(owned, "(u)", &answer);
      g_variant_unref(owned);
    }
    if (answer != 1) return Error{"cannot take the tray item's bus name " + name_};
    if (!register_with_watcher()) return Error{"the StatusNotifierWatcher refused the tray item"};
    // A desktop shell that restarts brings a new watcher: register again with it.
    watch_ =
        g_bus_watch_name_on_connection(bus_, kStatusNotifierWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       on_watcher_appeared, nullptr, this, nullptr);
    return Status::ok();
  }

  const std::string& id() const override { return id_; }

  // Replaces the text and signals NewToolTip, after which hosts read the ToolTip property again.
  // It never fails.
  Status set_tooltip(const std::string& tooltip) override {
    tooltip_ = capped_text(tooltip);
    emit("NewToolTip");
    return Status::ok();
  }

  // Checks the image through make_pixbuf first. A bad image returns its error, keeps the old icon
  // and sends no signal.
  Status set_icon(const RgbaImage& image) override {
    if (auto checked = make_pixbuf(image); !checked) return checked.error();
    icon_ = image;
    emit("NewIcon");
    return Status::ok();
  }

 private:
  // Builds the message from error, or from "unknown error" when error is null, and frees error in
  // both cases, so callers hand their GError over to it.
  static Error failure(const std::string& what, GError* error) {
    Error failed{what + ": " + (error ? error->message : "unknown error")};
    g_clear_error(&error);
    return failed;
  }

  // Success means only that the call returned a reply; what the reply contains is never looked at.
  bool register_with_watcher() {
    GVariant* reply =
        call(bus_, kStatusNotifierWatcher, kWatcherPath, kStatusNotifierWatcher,
             "RegisterStatusNotifierItem", g_variant_new("(s)", name_.c_str()), nullptr);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
  }

  // Broadcast signal (null destination) with no arguments on the item object. It carries no value,
  // so hosts must fetch the changed property themselves.
  void emit(const char* signal) {
    g_dbus_connection_emit_signal(bus_, nullptr, kStatusNotifierItemPath, kItemInterface, signal,
                                  nullptr, nullptr);
  }

  // Every host request becomes a released click of the given button. Nothing is sent when no
  // handler was given.
  void report(TrayEvent::Button button) {
    if (handler_)
      handler_(*this, TrayEvent{TrayEvent::Kind::Click, button, TrayEvent::ButtonState::Up});
  }

  // Answers property reads from the stored fields; Title is always empty and Status is fixed at
  // Active. For ToolTip, the capped text goes in the third field of (icon name, pixmaps, title,
  // text).
  GVariant* item_property(const std::string& name) const {
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(id_.c_str());
    if (name == "Title") return g_variant_new_string("");
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconPixmap") return pixmaps(icon_);
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return no_pixmaps();
    if (name == "ToolTip")
      return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), tooltip_.c_str(), "");
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (name == "Menu") return g_variant_new_object_path(kStatusNotifierMenuPath);
    return g_variant_new_string("");  // the icon names: we give pixels only
  }

  // --- the menu --------------------------------------------------------------------------
  // Item 0 is the root; the menu's items follow as 1, 2, ... in their order.
  bool is_item(gint32 id) const { return id >= 1 && id <= static_cast<gint32>(items_.size()); }

  // Builds one item's a{sv}; an empty wanted means every property. Root id 0 only has
  // children-display. Any other id maps to items_[id - 1], so id 2 is the second menu item. The id
  // must be 0 or pass is_item, which callers check first.
  GVariant* menu_properties(gint32 id, const Names& wanted) const {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    const auto add = [&](const char* name, GVariant* value) {
      if (wanted.empty() || std::ranges::find(wanted, name) != wanted.end()) {
        g_variant_builder_add(&properties, "{sv}", name, value);
      } else {
        // Values that were not asked for are still floating; sinking and then unreffing them frees
        // them instead of leaking them.
        g_variant_unref(g_variant_ref_sink(value));
      }
    };
    if (id == 0) {
      add("children-display", g_variant_new_string("submenu"));
    } else {
      const MenuItem& item = items_[static_cast<std::size_t>(id - 1)];
      add("type", g_variant_new_string("standard"));
      add("label", g_variant_new_string(menu_label(item.text).c_str()));
      add("enabled", g_variant_new_boolean(item.enabled));
      add("visible", g_variant_new_boolean(TRUE));
    }
    return g_variant_builder_end(&properties);
  }

  // Only the root has children, so depth matters only for id 0. With depth 0 the root comes back
  // alone. Any other depth, including -1 for everything, lists each item once, and no item has
  // children of its own.
  GVariant* layout(gint32 id, gint32 depth, const Names& wanted) const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (id == 0 && depth != 0) {
      for (gint32 child = 1; child <= static_cast<gint32>(items_.size()); ++child)
        g_variant_builder_add(&children, "v", layout(child, depth - 1, wanted));
    }
    return g_variant_new("(i@a{sv}av)", id, menu_properties(id, wanted), &children);
  }

  // Only "clicked" on an enabled item reaches on_menu_item_, with that item's own id. Other
  // events, the root and unknown ids do nothing.
  void menu_event(gint32 id, const char* event) {
    if (!is_item(id) || g_strcmp0(event, "clicked") != 0) return;
    const MenuItem& item = items_[static_cast<std::size_t>(id - 1)];
    if (item.enabled && on_menu_item_) on_menu_item_(item.id);
  }

  static void on_item_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                           gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    // The empty answer goes out before the handler runs. Scroll and any other method name get the
    // same answer and are reported to no one.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    const std::string name = method;
    if (name == "Activate") self->report(TrayEvent::Button::Left);
    if (name == "SecondaryActivate") self->report(TrayEvent::Button::Middle);
    if (name == "ContextMenu") self->report(TrayEvent::Button::Right);
  }

  static GVariant* on_item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* property, GError**, gpointer data) {
    return static_cast<StatusNotifierItem*>(data)->item_property(property);
  }

  // The menu's properties are the same for every menu item, so no instance is needed.
  static GVariant* on_menu_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* property, GError**, gpointer) {
    const std::string name = property;
    if (name == "Version") return g_variant_new_uint32(3);
    if (name == "TextDirection") return g_variant_new_string("ltr");
    if (name == "Status") return g_variant_new_string("normal");
    return g_variant_new_strv(nullptr, 0);  // IconThemePath
  }

  static void on_menu_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    const std::string name = method;
    // Answers InvalidArgs naming the id. GetProperty also uses it when the property name is not
    // known.
    const auto unknown = [&](gint32 id) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "no menu item %d", id);
    };
    if (name == "GetLayout") {
      gint32 parent = 0, depth = 0;
      GVariant* names = nullptr;
      // names comes out as a new reference, and names_of releases it.
      g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
      const Names wanted = names_of(names);
      // The wanted list was read before this check, so names is released on this error path as
      // well.
      if (parent != 0 && !self->is_item(parent)) return unknown(parent);
      GVariant* tree = self->layout(parent, depth, wanted);
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("(u@(ia{sv}av))", kRevision, tree));
    } else if (name == "GetGroupProperties") {
      GVariant* ids = nullptr;
      GVariant* names = nullptr;
      g_variant_get(parameters, "(@ai@as)", &ids, &names);
      const Names wanted = names_of(names);
      GVariantBuilder found;
      g_variant_builder_init(&found, G_VARIANT_TYPE("a(ia{sv})"));
      gsize count = 0;
      const auto* asked =
          static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
      // Walks every known id from 0 to items_.size() and keeps those asked for; an empty ids list
      // asks for all of them. Ids not in the menu are skipped without an error, duplicates give
      // one entry, and entries come in id order, not in the order asked.
      for (gint32 id = 0; id <= static_cast<gint32>(self->items_.size()); ++id) {
        const bool listed = count == 0 || std::find(asked, asked + count, id) != asked + count;
        if (listed)
          g_variant_builder_add(&found, "(i@a{sv})", id, self->menu_properties(id, wanted));
      }
      // ids came as a new reference from the @ai format; names was already released by names_of.
      g_variant_unref(ids);
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&found)));
    } else if (name == "GetProperty") {
      gint32 id = 0;
      const gchar* property = nullptr;
      g_variant_get(parameters, "(i&s)", &id, &property);
      if (id != 0 && !self->is_item(id)) return unknown(id);
      // Builds every property and then looks one up. An unknown property name gets the same
      // unknown-item error as an unknown id.
      GVariant* all = self->menu_properties(id, {});
      GVariant* value = g_variant_lookup_value(all, property, nullptr);
      // all is still floating, so sinking and then unreffing it frees it.
      g_variant_unref(g_variant_ref_sink(all));
      if (!value) return unknown(id);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
      // g_variant_new took its own reference to value, so this drops the one the lookup returned.
      g_variant_unref(value);
    } else if (name == "Event") {
      gint32 id = 0;
      const gchar* event = nullptr;
      // Null outputs skip the event data and the timestamp.
      g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
      // Id 0 is accepted and answered, though menu_event then does nothing for the root.
      if (!self->is_item(id) && id != 0) return unknown(id);
      // Answered first: the item may end the application.
      g_dbus_method_invocation_return_value(invocation, nullptr);
      self->menu_event(id, event);
    } else if (name == "EventGroup") {
      GVariantIter* events = nullptr;
      g_variant_get(parameters, "(a(isvu))", &events);
      std::vector<std::pair<gint32, std::string>> clicked;
      GVariantBuilder errors;
      g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
      gint32 id = 0;
      const gchar* event = nullptr;
      // Event names are copied into clicked because the borrowed strings last only as long as the
      // iterator.
      while (g_variant_iter_next(events, "(i&svu)", &id, &event, nullptr, nullptr)) {
        if (self->is_item(id) || id == 0) {
          clicked.emplace_back(id, event);
        } else {
          g_variant_builder_add(&errors, "i", id);
        }
      }
      g_variant_iter_free(events);
      // The reply lists only unknown ids and is sent before any click runs, for the same reason as
      // in Event.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
      for (const auto& [item, name_of_event] : clicked)
        self->menu_event(item, name_of_event.c_str());
    } else if (name == "AboutToShow") {
      // False means the menu needs no refresh before it is shown.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    } else if (name == "AboutToShowGroup") {
      // Two empty lists: no item needs an update and no id is reported as unknown.
      g_dbus_method_invocation_return_value(
          invocation,
          g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                        g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    } else {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                            "no method %s", method);
    }
  }

  // Each appearance after the first registers name_ again with the new watcher; that call's result
  // is not checked.
  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    // The first appearance is the watcher we registered with at start.
    if (self->watcher_seen_) self->register_with_watcher();
    self->watcher_seen_ = true;
  }

  static constexpr guint32 kRevision = 1;  // the menu never changes

  GDBusConnection* bus_;
  std::string id_;
  std::string tooltip_;
  RgbaImage icon_;
  std::vector<MenuItem> items_;
  TrayEventHandler handler_;
  std::function<void(const std::string&)> on_menu_item_;
  std::vector<guint> registrations_;
  std::string name_;
  guint watch_ = 0;
  bool watcher_seen_ = false;
};

}  // namespace

// Works in two steps: first whether anyone owns the watcher name, then the watcher's
// IsStatusNotifierHostRegistered property. A null bus, a failed call or a non-boolean value all
// give false.
bool status_notifier_host_present(GDBusConnection* bus) {
  if (!bus) return false;
  GVariant* owner =
      call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
           "NameHasOwner", g_variant_new("(s)", kStatusNotifierWatcher), "(b)");
  gboolean has_owner = FALSE;
  if (owner) {
    g_variant_get(owner, "(b)", &has_owner);
    g_variant_unref(owner);
  }
  if (!has_owner) return false;
  GVariant* reply =
      call(bus, kStatusNotifierWatcher, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
           g_variant_new("(ss)", kStatusNotifierWatcher, "IsStatusNotifierHostRegistered"), "(v)");
  if (!reply) return false;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  const bool present =
      g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return present;
}

Result<TrayHandle> make_status_notifier_item(
    GDBusConnection* bus, TrayIconOptions options,
    std::function<void(const std::string& menu_item_id)> on_menu_item) {
  // Checks the id and the icon before anything touches the bus.
  if (options.id.empty()) return Error{"a tray icon needs an id"};
  if (auto checked = make_pixbuf(options.icon); !checked)
    return Error{"invalid tray icon: " + checked.error().message};
  auto item =
      std::make_shared<StatusNotifierItem>(bus, std::move(options), std::move(on_menu_item));
  // If start fails, item is dropped here and its destructor unregisters whatever start had
  // published.
  if (auto status = item->start(); !status) return status.error();
  // TrayHandle shares ownership, and the item stays on the bus until its last copy is gone.
  return TrayHandle(item);
}

}  // namespace drovika::platform::gtk
