/*
 * Reads this process's argument list from /proc/self/cmdline by splitting on NUL bytes. It then
 * replaces the first entry with the target of /proc/self/exe when that link can be read.
 */
#include "gtk/command_line.hpp"

#include <glib.h>

#include <fstream>
#include <iterator>

namespace drovika::platform::gtk {

std::vector<std::string> own_command_line() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  // With a trailing NUL, start reaches raw.size() and the loop ends without adding an empty entry.
  // For example, "a\0b\0" gives {"a","b"}.
  for (std::size_t start = 0; start < raw.size();) {
    const auto end = raw.find('\0', start);
    args.push_back(raw.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (exe) {
    // An empty or unreadable cmdline still yields one entry, holding the executable path.
    if (args.empty()) args.emplace_back();
    args[0] = exe;
    g_free(exe);
  }
  return args;
}

}  // namespace drovika::platform::gtk
