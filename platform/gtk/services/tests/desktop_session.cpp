#include "desktop_session.hpp"

// Our headers and gtest before Xlib, whose None and Status macros clash with them.
#include <gtest/gtest.h>

#include "test_app.hpp"

#include <gdk/gdkx.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace drovika::platform::gtk::testing {
namespace {

std::string read_line(int fd) {
  std::string line;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

}  // namespace

DesktopSession& DesktopSession::get() {
  static DesktopSession session;
  return session;
}

pid_t DesktopSession::spawn(const std::vector<std::string>& argv, int* stdout_fd,
                            const std::vector<std::pair<std::string, std::string>>& env) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  gchar** environment = g_get_environ();
  for (const auto& [name, value] : env) {
    environment = g_environ_setenv(environment, name.c_str(), value.c_str(), TRUE);
  }
  GPid pid = 0;
  GError* error = nullptr;
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                              (stdout_fd ? 0 : G_SPAWN_STDOUT_TO_DEV_NULL));
  const gboolean started =
      g_spawn_async_with_pipes(nullptr, args.data(), environment, flags, nullptr, nullptr, &pid,
                               nullptr, stdout_fd, nullptr, &error);
  g_strfreev(environment);
  if (!started) {
    const std::string message = argv[0] + ": " + (error ? error->message : "cannot start");
    g_clear_error(&error);
    throw std::runtime_error(message);
  }
  children_.push_back(pid);
  return pid;
}

void DesktopSession::start() {
  scratch_ = std::make_unique<TemporaryDirectory>();
  root_ = scratch_->path();
  for (const char* dir : {"data", "config", "cache", "runtime", "home", "data-dirs"}) {
    std::filesystem::create_directories(root_ / dir);
  }
  std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
  // Nothing of the user's own desktop may leak in or be written to.
  g_setenv("HOME", (root_ / "home").c_str(), TRUE);
  g_setenv("XDG_DATA_HOME", data_home().c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", config_home().c_str(), TRUE);
  g_setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), TRUE);
  g_setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), TRUE);
  // No system application folders: no installed browser can ever be launched by a test.
  g_setenv("XDG_DATA_DIRS", (root_ / "data-dirs").c_str(), TRUE);
  g_setenv("GSETTINGS_SCHEMA_DIR", "/usr/share/glib-2.0/schemas", TRUE);
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
  g_setenv("NO_AT_BRIDGE", "1", TRUE);
  g_setenv("XDG_CONFIG_DIRS", (root_ / "config").c_str(), TRUE);
  g_setenv("GDK_BACKEND", "x11", TRUE);
  g_setenv("GIO_USE_VFS", "local", TRUE);
  g_unsetenv("WAYLAND_DISPLAY");

  display_.emplace(DisplayClaim::first_free());
  const std::string number = std::to_string(display_->number());
  const std::string display = ":" + number;
  // -noreset: by default the server resets when its last client leaves and drops whoever
  // connects meanwhile (a window manager that starts after a quick probe ended). It says on
  // -displayfd's descriptor when it listens.
  int display_fd = -1;
  spawn({"Xvfb", display, "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
         "-noreset"},
        &display_fd);
  const bool listening = read_line(display_fd) == number;
  ::close(display_fd);
  if (!listening) throw std::runtime_error("Xvfb did not start on " + display);
  std::fprintf(stderr, "test desktop on %s\n", display.c_str());
  g_setenv("DISPLAY", display.c_str(), TRUE);

  int bus_fd = -1;
  spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, &bus_fd);
  bus_address_ = read_line(bus_fd);
  ::close(bus_fd);
  if (bus_address_.empty()) throw std::runtime_error("dbus-daemon did not report its address");
  g_setenv("DBUS_SESSION_BUS_ADDRESS", bus_address_.c_str(), TRUE);

  if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open " + display);
  // Openbox ends at once without a theme, found under the system's data folders.
  spawn({"openbox", "--sm-disable"}, nullptr, {{"XDG_DATA_DIRS", "/usr/local/share:/usr/share"}});
  // Openbox unmaps, and never manages, a window mapped while it starts: trayer's panel, say,
  // whose icons then show nowhere. The tray host starts once openbox manages windows.
  wait_for_window_manager();
  spawn({"trayer", "--SetDockType", "true", "--SetPartialStrut", "true", "--edge", "top", "--align",
         "right", "--widthtype", "request", "--height", "32", "--transparent", "false"});
  wait_for_tray();
}

namespace {

bool has_property(Display* xdisplay, ::Window window, const char* name) {
  const Atom property = XInternAtom(xdisplay, name, False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(xdisplay, window, property, 0, 2, False, AnyPropertyType,
                                        &type, &format, &count, &after, &data);
  if (data) XFree(data);
  return status == Success && type != None;
}

bool managed(Display* xdisplay, ::Window window) {
  return has_property(xdisplay, window, "WM_STATE");
}

bool viewable(Display* xdisplay, ::Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(xdisplay, window, &attributes) && attributes.map_state == IsViewable;
}

// A top-level window (a child of the root or of a window manager's frame) with this name.
::Window find_named(Display* xdisplay, ::Window parent, const char* name, int depth = 0) {
  ::Window root = None, up = None, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(xdisplay, parent, &root, &up, &children, &count)) return None;
  ::Window found = None;
  for (unsigned int i = 0; i < count && found == None; ++i) {
    char* window_name = nullptr;
    if (XFetchName(xdisplay, children[i], &window_name) && window_name) {
      if (std::string_view(window_name) == name) found = children[i];
      XFree(window_name);
    }
    if (found == None && depth < 1) found = find_named(xdisplay, children[i], name, depth + 1);
  }
  if (children) XFree(children);
  return found;
}

void wait_until(const std::function<bool()>& done, const char* what) {
  const auto deadline = std::chrono::steady_clock::now() + kAnswerLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error(what);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

void DesktopSession::wait_for_window_manager() {
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  // Openbox adopts none of the windows mapped before it runs.
  wait_until(
      [&] {
        return has_property(xdisplay, DefaultRootWindow(xdisplay), "_NET_SUPPORTING_WM_CHECK");
      },
      "openbox did not start");
  const ::Window probe =
      XCreateSimpleWindow(xdisplay, DefaultRootWindow(xdisplay), 0, 0, 1, 1, 0, 0, 0);
  XMapWindow(xdisplay, probe);
  int unmanaged_polls = 0;
  wait_until(
      [&] {
        if (managed(xdisplay, probe)) return true;
        // Mapped while openbox started, the probe was dropped or left alone: mapped anew, the
        // request goes through openbox.
        if (!viewable(xdisplay, probe) || ++unmanaged_polls % 10 == 0) {
          XUnmapWindow(xdisplay, probe);
          XMapWindow(xdisplay, probe);
        }
        XSync(xdisplay, False);
        return false;
      },
      "openbox did not manage a window");
  XDestroyWindow(xdisplay, probe);
  XSync(xdisplay, False);
}

void DesktopSession::wait_for_tray() {
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const Atom selection = XInternAtom(xdisplay, "_NET_SYSTEM_TRAY_S0", False);
  wait_until([&] { return XGetSelectionOwner(xdisplay, selection) != None; },
             "trayer did not take the system tray selection");
  // Icons embed in the panel: it must stand on the screen, managed like any window.
  wait_until(
      [&] {
        const ::Window panel = find_named(xdisplay, DefaultRootWindow(xdisplay), "panel");
        return panel != None && viewable(xdisplay, panel) && managed(xdisplay, panel);
      },
      "trayer's panel was never managed");
}

void DesktopSession::stop() {
  // Let go of the X server before it goes, or Xlib ends the program with an I/O error.
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_close(display);
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) ::kill(*it, SIGTERM);
  for (const pid_t pid : children_) ::waitpid(pid, nullptr, 0);
  children_.clear();
  display_.reset();
  scratch_.reset();
}

}  // namespace drovika::platform::gtk::testing

namespace {

// A GTK or GLib critical (a tray icon that upsets GDK, say) fails the test it is logged in.
GLogWriterOutput fail_on_critical(GLogLevelFlags level, const GLogField* fields, gsize count,
                                  gpointer) {
  if (level & G_LOG_LEVEL_CRITICAL) {
    std::string_view message;
    for (gsize i = 0; i < count; ++i) {
      if (std::string_view(fields[i].key) == "MESSAGE" && fields[i].length < 0) {
        message = static_cast<const char*>(fields[i].value);
      }
    }
    ADD_FAILURE() << "critical logged: " << message;
  }
  return g_log_writer_default(level, fields, count, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  g_log_set_writer_func(fail_on_critical, nullptr, nullptr);
  auto& session = drovika::platform::gtk::testing::DesktopSession::get();
  try {
    session.start();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot start the test desktop: %s\n", e.what());
    session.stop();
    return 1;
  }
  const int status = RUN_ALL_TESTS();
  session.stop();
  return status;
}
