/*
 * Runs the notifications service against a notification server that the test places on the session
 * bus, and checks what reaches it. It checks the app name, the body escaped or plain by the
 * server's advertised capabilities, the desktop entry and image hints, and the failure when no
 * server holds the name. NotificationServer connects on a thread of its own, registers the object,
 * claims the name and records each Notify under a mutex, waking wait_for. Its constructor returns
 * only after the name request is answered, and its destructor quits the loop so the thread
 * releases the name and closes the connection.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop_session.hpp"
#include "services/services.hpp"
#include "test_app.hpp"

namespace drovika::platform::gtk {
namespace {

using testing::Answer;
using testing::call;
using testing::DesktopSession;
using testing::TestApp;
using namespace std::chrono_literals;

// Introspection data for the methods the stub answers; Notify's in-arguments follow the order that
// on_call unpacks them in with g_variant_get.
constexpr const char* kInterface = R"xml(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)xml";

// A notification server owned by the test on its own bus connection, answering on a thread and
// main context of its own: what the shell needs of its main loop is not served by the server's.
class NotificationServer {
 public:
  // One recorded Notify call. Its strings are copied out of the message so they outlive it. The
  // optional fields stay empty when the hint is absent, and the image also stays empty when its
  // layout is not packed 8-bit RGBA.
  struct Shown {
    std::string app_name;
    std::string summary;
    std::string body;
    std::string app_icon;
    std::optional<std::string> desktop_entry;
    std::optional<RgbaImage> image;  // the image-data hint, as straight RGBA
  };

  // `body_markup` decides whether GetCapabilities advertises "body-markup", which in turn decides
  // how the service sends the body.
  explicit NotificationServer(bool body_markup) : body_markup_(body_markup) {
    // `ready` lives on the constructor's stack. The thread is handed a reference to it, which
    // stays valid because the constructor blocks on the future until serve has set it.
    std::promise<void> ready;
    thread_ = std::thread([this, &ready] { serve(ready); });
    ready.get_future().get();
  }

  ~NotificationServer() {
    // serve assigns loop_ before signalling `ready`, so by the time a destructor can run it is
    // set.
    g_main_loop_quit(loop_);
    thread_.join();
  }

  // Returns a copy taken under the lock, so a caller can read it while the server thread appends.
  std::vector<Shown> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  // Waits, without running the test's main loop, until `count` notifications were shown.
  bool wait_for(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate is rechecked on each wakeup. The wait returns false if the limit passes with
    // fewer than `count` shown. Notify is served on the server's own thread, so this wait needs no
    // turns of the test's loop.
    return arrived_.wait_for(lock, limit, [&] { return shown_.size() >= count; });
  }

 private:
  void serve(std::promise<void>& ready) {
    GMainContext* context = g_main_context_new();
    // With a new context pushed as this thread's default, the connection and its incoming method
    // calls dispatch here rather than on the test's default context.
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    // Connects as a message-bus client to the test session's bus address, blocking until the
    // handshake is done; no error is collected.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        DesktopSession::get().bus_address().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    // Only the method-call slot is filled; properties are not served. It is static so it outlives
    // the registration.
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    const guint registration =
        g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                          node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // Claims the well-known name through the bus daemon. The call is synchronous, so the daemon
    // has answered before `ready` is signalled.
    request(connection, "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u));
    ready.set_value();
    // Blocks here serving calls until the destructor quits the loop.
    g_main_loop_run(loop_);
    // The name is given up before closing, so a later server in the same process can claim it.
    request(connection, "ReleaseName", g_variant_new("(s)", "org.freedesktop.Notifications"));
    g_dbus_connection_unregister_object(connection, registration);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  // A synchronous call to the bus daemon with the default timeout. The floating arguments are
  // consumed by the call, the reply is dropped, and a failure goes unreported.
  static void request(GDBusConnection* connection, const char* method, GVariant* arguments) {
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  }

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer data) {
    auto* self = static_cast<NotificationServer*>(data);
    const std::string_view name(method);
    if (name == "Notify") {
      const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
      GVariant* hints = nullptr;
      // "&s" borrows the strings from `parameters` without copying, so they are valid only until
      // the call returns; Shown copies them on the next line. The nullptr slots skip the replaces
      // id, the actions and the timeout. "@a{sv}" yields `hints` as a new reference, released
      // after reading.
      g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, nullptr, &icon, &summary, &body,
                    nullptr, &hints, nullptr);
      Shown shown{app, summary, body, icon, read_desktop_entry(hints), read_image(hints)};
      g_variant_unref(hints);
      guint32 id = 0;
      {
        std::lock_guard lock(self->mutex_);
        self->shown_.push_back(std::move(shown));
        // Taken under the lock, the id is the count of notifications shown so far, so ids start at
        // 1 and follow arrival order.
        id = static_cast<guint32>(self->shown_.size());
      }
      // Notifies after the lock is released; the waiter's predicate rechecks the count under the
      // lock.
      self->arrived_.notify_all();
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (name == "GetCapabilities") {
      GVariantBuilder capabilities;
      g_variant_builder_init(&capabilities, G_VARIANT_TYPE("as"));
      g_variant_builder_add(&capabilities, "s", "body");
      if (self->body_markup_) g_variant_builder_add(&capabilities, "s", "body-markup");
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &capabilities));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("(ssss)", "stub", "test", "1", "1.2"));
    } else {
      // CloseNotification, and any other method, gets an empty reply.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  static std::optional<std::string> read_desktop_entry(GVariant* hints) {
    const gchar* entry = nullptr;
    // The borrowed "&s" string is copied into the returned std::string before the caller releases
    // `hints`.
    if (!g_variant_lookup(hints, "desktop-entry", "&s", &entry)) return std::nullopt;
    return entry;
  }

  static std::optional<RgbaImage> read_image(GVariant* hints) {
    // Null both when the hint is absent and when it is present with a different type.
    GVariant* data = g_variant_lookup_value(hints, "image-data", G_VARIANT_TYPE("(iiibiiay)"));
    if (!data) return std::nullopt;
    gint width = 0, height = 0, rowstride = 0, bits = 0, channels = 0;
    gboolean alpha = FALSE;
    GVariant* bytes = nullptr;
    g_variant_get(data, "(iiibii@ay)", &width, &height, &rowstride, &alpha, &bits, &channels,
                  &bytes);
    std::optional<RgbaImage> image;
    gsize size = 0;
    const auto* pixels = static_cast<const std::uint8_t*>(
        g_variant_get_fixed_array(bytes, &size, sizeof(std::uint8_t)));
    // An image is accepted only at 8 bits per channel with 4 channels including alpha, rows packed
    // without padding, and exactly rowstride × height bytes. For example, the 2×1 window icon
    // gives rowstride 8 and 8 bytes. Any other layout leaves the image empty.
    if (alpha && bits == 8 && channels == 4 && rowstride == width * 4 &&
        size == static_cast<gsize>(rowstride) * height) {
      image = RgbaImage{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                        std::vector<std::uint8_t>(pixels, pixels + size)};
    }
    g_variant_unref(bytes);
    g_variant_unref(data);
    return image;
  }

  const bool body_markup_;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  // The mutex guards only shown_. loop_ needs no lock, since it is written before `ready` is set
  // and the constructor waits for that.
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Shown> shown_;
};

// The windows' icon of the application under test: two pixels, red and half-transparent blue.
RgbaImage window_icon() { return {2, 1, {255, 0, 0, 255, 0, 0, 255, 128}}; }

// The service is created as a member and started on app_ in SetUp, before any test declares its
// server, so it has to find the server at call time. notify waits up to kAnswerLimit for the
// answer.
class NotificationDelivery : public ::testing::Test {
 protected:
  void SetUp() override { notifications_->start(app_); }
  Answer notify(const nlohmann::json& arguments) {
    return call(*notifications_, app_, "notify", arguments, testing::kAnswerLimit);
  }

  TestApp app_;
  ServicePtr notifications_ = make_notifications();
};

TEST_F(NotificationDelivery, ReachesTheServerWithTitleAndBodyShownAsText) {
  NotificationServer server(/*body_markup=*/true);
  // The title's angle brackets are expected unchanged. The body is expected escaped because this
  // server advertises body markup, and the unknown "tag" key must not cause a failure.
  Answer answer = notify({{"title", "Nouvelle commande <REF-7>"},
                          {"body", "<b>Client</b> & <a href='x'>co</a>"},
                          {"tag", "ignored"}});
  ASSERT_TRUE(answer.answered) << "no answer from the worker";
  EXPECT_TRUE(answer.ok) << answer.value;
  const auto shown = server.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].app_name, "Drovika Merchant");
  EXPECT_EQ(shown[0].summary, "Nouvelle commande <REF-7>");
  EXPECT_EQ(shown[0].body,
            "&lt;b&gt;Client&lt;/b&gt; &amp; &lt;a href=&apos;x&apos;&gt;co&lt;/a&gt;");
}

// The server shows the windows' icon, and names the application by its desktop entry (where
// the icon theme holds the same icon once the program is installed); a program started without
// a window icon names them all the same.
TEST(NotificationIcon, CarriesTheWindowsIconAndTheDesktopEntry) {
  // Two rounds, with and without a window icon; both expect the same desktop entry and icon name.
  for (const auto& icon : {std::optional<RgbaImage>(window_icon()), std::optional<RgbaImage>()}) {
    SCOPED_TRACE(icon ? "with the windows' icon" : "without a window icon");
    TestApp app;
    app.context_.default_window_icon = icon;
    const ServicePtr notifications = make_notifications();
    notifications->start(app);
    // Here too the server appears only after the service has started.
    NotificationServer server(/*body_markup=*/true);
    Answer answer =
        call(*notifications, app, "notify", {{"title", "Commande REF-7"}}, testing::kAnswerLimit);
    ASSERT_TRUE(answer.answered);
    EXPECT_TRUE(answer.ok) << answer.value;
    const auto shown = server.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].desktop_entry, "tn.drovika.merchant");
    EXPECT_EQ(shown[0].app_icon, "tn.drovika.merchant");
    // The image hint is present exactly when the application has an icon, and then it carries the
    // icon's 8 bytes unchanged.
    ASSERT_EQ(shown[0].image.has_value(), icon.has_value());
    if (icon) {
      EXPECT_EQ(shown[0].image->width, icon->width);
      EXPECT_EQ(shown[0].image->height, icon->height);
      EXPECT_EQ(shown[0].image->pixels, icon->pixels);
    }
  }
}

TEST_F(NotificationDelivery, AServerWithoutMarkupGetsThePlainText) {
  NotificationServer server(/*body_markup=*/false);
  // Against a server without body markup, the body passes verbatim and the Arabic title is
  // unchanged.
  Answer answer = notify({{"title", "طلب جديد"}, {"body", "<b>1</b> & 2"}});
  ASSERT_TRUE(answer.answered);
  EXPECT_TRUE(answer.ok) << answer.value;
  const auto shown = server.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].summary, "طلب جديد");
  EXPECT_EQ(shown[0].body, "<b>1</b> & 2");
}

// A notification daemon that restarts (a session reload, a crash) serves under a new unique name.
// The next notification reaches it even when the main loop has not run since: nothing of the
// shell's may wait on the main loop to learn of the new server.
TEST_F(NotificationDelivery, ANotificationAfterTheServerWasReplacedReachesTheNewServer) {
  {
    // The first server is scoped so that its destructor releases the name before the second claims
    // it.
    NotificationServer first(/*body_markup=*/true);
    Answer answer = notify({{"title", "Commande REF-1"}, {"body", "Prête"}});
    ASSERT_TRUE(answer.answered);
    ASSERT_TRUE(answer.ok) << answer.value;
    ASSERT_EQ(first.shown().size(), 1u);
  }
  NotificationServer second(/*body_markup=*/false);
  // The answer is held by a shared_ptr captured by value, so the reply callback can write it
  // whenever it runs.
  auto answer = std::make_shared<Answer>();
  Invocation invocation(app_, "plugin:notification|notify",
                        nlohmann::json{{"title", "Commande REF-1"}, {"body", "Livrée <b>"}}, "main",
                        "drovika://app/index.html?window=main",
                        [answer](bool ok, const nlohmann::json& value) {
                          *answer = {true, ok, value};
                        });
  // Calling handle directly, instead of a helper that spins, means no turn of the main loop
  // happens before wait_for. Reaching the new server therefore cannot depend on the loop.
  notifications_->handle("notify", invocation);
  EXPECT_TRUE(second.wait_for(1, testing::kAnswerLimit))
      << "the notification never reached the new server";
  // Only the answer travels back through the main loop, so spinning is needed for it.
  ASSERT_TRUE(testing::spin_until([&] { return answer->answered; }, testing::kAnswerLimit));
  EXPECT_TRUE(answer->ok) << answer->value;
  const auto shown = second.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].summary, "Commande REF-1");
  EXPECT_EQ(shown[0].body, "Livrée <b>");
}

// No server is declared here. The call must fail with a message that is not empty.
TEST_F(NotificationDelivery, WithoutAServerTheCallFailsInsteadOfReportingSuccess) {
  Answer answer = notify({{"title", "T"}, {"body", "B"}});
  ASSERT_TRUE(answer.answered);
  EXPECT_FALSE(answer.ok);
  EXPECT_FALSE(answer.value.get<std::string>().empty());
}

}  // namespace
}  // namespace drovika::platform::gtk
