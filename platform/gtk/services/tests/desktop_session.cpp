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
#include <stdexcept>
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

pid_t DesktopSession::spawn(const std::vector<std::string>& argv, int* stdout_fd) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  GPid pid = 0;
  GError* error = nullptr;
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                              (stdout_fd ? 0 : G_SPAWN_STDOUT_TO_DEV_NULL));
  if (!g_spawn_async_with_pipes(nullptr, args.data(), nullptr, flags, nullptr, nullptr, &pid,
                                nullptr, stdout_fd, nullptr, &error)) {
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

  int display_fd = -1;
  spawn({"Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
        &display_fd);
  const std::string display = ":" + read_line(display_fd);
  ::close(display_fd);
  if (display == ":") throw std::runtime_error("Xvfb did not report its display");
  g_setenv("DISPLAY", display.c_str(), TRUE);

  int bus_fd = -1;
  spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}, &bus_fd);
  bus_address_ = read_line(bus_fd);
  ::close(bus_fd);
  if (bus_address_.empty()) throw std::runtime_error("dbus-daemon did not report its address");
  g_setenv("DBUS_SESSION_BUS_ADDRESS", bus_address_.c_str(), TRUE);

  if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open " + display);
  spawn({"openbox", "--sm-disable"});
  spawn({"trayer", "--SetDockType", "true", "--SetPartialStrut", "true", "--edge", "top", "--align",
         "right", "--widthtype", "request", "--height", "32", "--transparent", "false"});
  wait_for_tray();
}

void DesktopSession::wait_for_tray() {
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const Atom selection = XInternAtom(xdisplay, "_NET_SYSTEM_TRAY_S0", False);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (XGetSelectionOwner(xdisplay, selection) == None) {
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("trayer did not take the system tray selection");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void DesktopSession::stop() {
  // Let go of the X server before it goes, or Xlib ends the program with an I/O error.
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_close(display);
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) ::kill(*it, SIGTERM);
  for (const pid_t pid : children_) ::waitpid(pid, nullptr, 0);
  children_.clear();
  scratch_.reset();
}

}  // namespace drovika::platform::gtk::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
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
