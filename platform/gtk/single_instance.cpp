/*
 * Keeps one process per data folder: an exclusive flock on instance.lock decides who runs, and the
 * session bus carries a later start's arguments to the lock holder. claim() loops, trying the lock
 * and otherwise calling HandOver on a bus name derived from the folder, until it takes the lock,
 * the holder takes the arguments, or a deadline passes. The holder registers its object before
 * requesting the name, and queues received arguments until on_hand_over sets a handler.
 */
#include "gtk/single_instance.hpp"

#include "gtk/session_bus.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <thread>

namespace drovika::platform::gtk {
namespace {

constexpr const char* kObjectPath = "/com/drovika/Shell/Instance";
constexpr const char* kInterface = "com.drovika.Shell.Instance";
constexpr const char* kIntrospection =
    "<node><interface name='com.drovika.Shell.Instance'>"
    "<method name='HandOver'><arg type='as' name='arguments' direction='in'/></method>"
    "</interface></node>";
constexpr int kHandOverTimeoutMs = 10000;
constexpr auto kRetryPause = std::chrono::milliseconds(50);

std::string error_text(GError* error) {
  std::string text = error ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

// The open lock file when this process holds it, -1 when another one does.
Result<int> try_lock(const std::string& data_folder) {
  if (g_mkdir_with_parents(data_folder.c_str(), 0700) != 0)
    return Error{"cannot create the data folder " + data_folder + ": " + std::strerror(errno)};
  const std::string path = data_folder + "/instance.lock";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Error{"cannot open " + path + ": " + std::strerror(errno)};
  // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting; the lock lasts as
  // long as the descriptor stays open.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
  const int failure = errno;
  close(fd);
  // The descriptor is closed on both failure paths; -1 tells the caller that another process holds
  // the lock.
  if (failure == EWOULDBLOCK) return -1;
  return Error{"cannot lock " + path + ": " + std::strerror(failure)};
}

enum class HandOverResult { Taken, NobodyListens };

Result<HandOverResult> hand_over(GDBusConnection* bus, const std::string& name,
                                 const std::vector<std::string>& arguments) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
  for (const auto& argument : arguments) g_variant_builder_add(&list, "s", argument.c_str());
  GError* error = nullptr;
  // NO_AUTO_START keeps the bus from launching anything to own the name; the call waits up to ten
  // seconds for an answer.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, name.c_str(), kObjectPath, kInterface, "HandOver", g_variant_new("(as)", &list), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kHandOverTimeoutMs, nullptr, &error);
  if (reply) {
    g_variant_unref(reply);
    return HandOverResult::Taken;
  }
  // No owner, or no object yet, as when the holder is still starting, so the caller may retry.
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT)) {
    g_clear_error(&error);
    return HandOverResult::NobodyListens;
  }
  return Error{"the running instance did not take the start: " + error_text(error)};
}

GDBusInterfaceInfo* interface_info() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return node->interfaces[0];
}

}  // namespace

std::string instance_bus_name(const std::string& identifier, const std::string& data_folder) {
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, data_folder.c_str(), -1);
  // The first 16 hex characters of the SHA-256 of the folder path, so two data folders of one
  // application get different names.
  std::string name = identifier + ".Instance_" + std::string(digest, 16);
  g_free(digest);
  return name;
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(
    const std::string& identifier, const std::string& data_folder,
    const std::vector<std::string>& arguments, InstanceWaits waits) {
  const std::string name = instance_bus_name(identifier, data_folder);
  // Unique names begin with ':' and cannot be requested, so only a valid well-known name is
  // accepted.
  if (!g_dbus_is_name(name.c_str()) || g_dbus_is_unique_name(name.c_str()))
    return Error{"the application identifier \"" + identifier + "\" cannot name a bus name"};
  const std::unique_ptr<GDBusConnection, decltype(&g_object_unref)> bus(connect_session_bus(),
                                                                        g_object_unref);
  const auto deadline =
      std::chrono::steady_clock::now() + (bus ? waits.with_bus : waits.without_bus);
  for (;;) {
    // The lock is retried on each pass, since the holder may have exited while this start waited.
    const auto lock = try_lock(data_folder);
    if (!lock) return lock.error();
    if (*lock >= 0) {
      std::unique_ptr<SingleInstance> instance(new SingleInstance(*lock));
      if (bus) instance->take_bus_name(bus.get(), name);
      return instance;
    }
    if (bus) {
      const auto handed = hand_over(bus.get(), name, arguments);
      if (!handed) return handed.error();
      // Success with an empty pointer: the running instance took the arguments, and the caller
      // gets no instance.
      if (*handed == HandOverResult::Taken) return std::unique_ptr<SingleInstance>();
    }
    // For example, a one-second wait gives about twenty passes of 50 ms, plus the time each
    // hand-over call takes.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kRetryPause);
  }
  if (bus) return Error{"another process runs on " + data_folder + " and takes no hand-over"};
  // Without a bus the arguments cannot be delivered, so the start ends with a message and no
  // instance.
  std::cerr << "already running on " << data_folder
            << "; without a session bus this start cannot show it\n";
  return std::unique_ptr<SingleInstance>();
}

void SingleInstance::take_bus_name(GDBusConnection* bus, const std::string& name) {
  static const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};
  // The object stands before the name is taken: a start that finds the name
  // finds the object.
  registration_ = g_dbus_connection_register_object(bus, kObjectPath, interface_info(), &vtable,
                                                    this, nullptr, nullptr);
  if (registration_ == 0) return;
  // DO_NOT_QUEUE makes RequestName fail at once, rather than wait in line, when another connection
  // owns the name.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name.c_str(), 0x4u /* DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  guint32 answer = 0;
  if (reply) {
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
  }
  constexpr guint32 kPrimaryOwner = 1, kAlreadyOwner = 4;
  // 1 means primary owner and 4 means already owner; a failed call leaves answer at 0, which
  // counts as refused.
  if (answer != kPrimaryOwner && answer != kAlreadyOwner) {
    // Held by a process without the lock: no hand-over here, the lock still guards the data.
    g_dbus_connection_unregister_object(bus, registration_);
    registration_ = 0;
    return;
  }
  bus_ = G_DBUS_CONNECTION(g_object_ref(bus));
  bus_name_ = name;
}

void SingleInstance::stop_hand_overs() {
  if (!bus_) return;
  g_dbus_connection_unregister_object(bus_, registration_);
  registration_ = 0;
  GVariant* reply = g_dbus_connection_call_sync(
      bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
      g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      nullptr);
  if (reply) g_variant_unref(reply);
  // The connection is this process's own, so closing it also drops the name if ReleaseName failed.
  g_dbus_connection_close_sync(bus_, nullptr, nullptr);
  g_clear_object(&bus_);
}

void SingleInstance::resume_hand_overs() {
  // Does nothing while hand-overs are served, or if the name was never taken, since bus_name_ is
  // set only after a successful request.
  if (bus_ || bus_name_.empty()) return;
  const std::unique_ptr<GDBusConnection, decltype(&g_object_unref)> bus(connect_session_bus(),
                                                                        g_object_unref);
  if (bus) take_bus_name(bus.get(), bus_name_);
}

SingleInstance::~SingleInstance() {
  stop_hand_overs();
  // Closing the descriptor releases the flock, so the next start can claim the folder.
  close(lock_fd_);
}

void SingleInstance::on_hand_over(HandOver handler) {
  handler_ = std::move(handler);
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& arguments : waiting) received(std::move(arguments));
}

void SingleInstance::received(std::vector<std::string> arguments) {
  if (handler_) {
    handler_(std::move(arguments));
  } else {
    // Hand-overs that arrive before on_hand_over are kept in order for it.
    waiting_.push_back(std::move(arguments));
  }
}

void SingleInstance::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* method, GVariant* parameters,
                                    GDBusMethodInvocation* invocation, gpointer data) {
  if (g_strcmp0(method, "HandOver") != 0) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method);
    return;
  }
  std::vector<std::string> arguments;
  GVariantIter* list = nullptr;
  g_variant_get(parameters, "(as)", &list);
  // "&s" borrows each string from the variant, so it is copied into the vector before the iterator
  // is freed.
  const gchar* argument = nullptr;
  while (g_variant_iter_next(list, "&s", &argument)) arguments.emplace_back(argument);
  g_variant_iter_free(list);
  // Answered first: the other start ends at once, whatever showing takes here.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // data is the pointer registered as user data in take_bus_name; the destructor unregisters the
  // object before the instance goes away.
  static_cast<SingleInstance*>(data)->received(std::move(arguments));
}

}  // namespace drovika::platform::gtk
