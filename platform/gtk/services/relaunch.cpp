#include "relaunch.hpp"

#include <glib.h>

#include <fstream>
#include <iterator>

namespace drovika::platform::gtk {

Relaunch Relaunch::of_this_process() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (std::size_t start = 0; start < raw.size();) {
    const auto end = raw.find('\0', start);
    args.push_back(raw.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (gchar* exe = g_file_read_link("/proc/self/exe", nullptr)) {
    if (args.empty()) args.emplace_back();
    args[0] = exe;
    g_free(exe);
  }
  return Relaunch(std::move(args));
}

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
