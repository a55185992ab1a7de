#include "relaunch.hpp"

#include <glib.h>

#include "gtk/command_line.hpp"

namespace drovika::platform::gtk {

Relaunch Relaunch::of_this_process() { return Relaunch(own_command_line()); }

Status Relaunch::start() const {
  if (command_line_.empty()) return Error{"cannot find this executable to start it again"};
  std::vector<gchar*> argv;
  for (const auto& arg : command_line_) argv.push_back(const_cast<gchar*>(arg.c_str()));
  argv.push_back(nullptr);
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                     &error)) {
    Error failed{std::string("cannot start the application again: ") + error->message};
    g_error_free(error);
    return failed;
  }
  return Status::ok();
}

}  // namespace drovika::platform::gtk
