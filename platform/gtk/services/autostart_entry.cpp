/*
 * Renders and writes an XDG autostart desktop entry. exec_value quotes each argument by the Exec
 * rules, doubles each percent sign, joins the arguments with spaces and then applies the
 * string-value escapes. render_autostart_entry adds the fixed keys around that.
 * autostart_entry_path names the file after the identifier in the user's autostart folder, and
 * write_file_atomically replaces it through a temporary file and a rename, skipping the write when
 * the content is unchanged.
 */
#include "autostart_entry.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include <glib.h>

namespace drovika::platform::gtk {
namespace {

// Any of these characters in an argument forces it into double quotes.
constexpr std::string_view kReservedInExec = " \t\n\"'\\><~|&;$*?#()`";

// Rejects C0 controls other than tab, newline and carriage return, and DEL. Bytes from 0x80 pass,
// because UTF-8 is checked separately.
bool has_forbidden_control(std::string_view text) {
  for (const unsigned char c : text) {
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) return true;
  }
  return false;
}

// The escapes of a Desktop Entry value of type string.
std::string escape_string_value(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\r':
        escaped += "\\r";
        break;
      default:
        escaped += c;
    }
  }
  // Only a leading space becomes \s; for example, " x" becomes "\sx".
  if (!escaped.empty() && escaped.front() == ' ') escaped.replace(0, 1, "\\s");
  return escaped;
}

Error io_error(std::string_view what, const std::filesystem::path& path, int error_number) {
  return Error{std::string(what) + " " + path.string() + ": " + std::strerror(error_number)};
}

// A missing or unreadable file counts as different content.
bool same_content(const std::filesystem::path& path, std::string_view content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::string existing{std::istreambuf_iterator<char>(in), {}};
  return existing == content;
}

// Retries on EINTR. A write of zero bytes, or any other failure, ends with the errno text.
Status write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return Error{std::strerror(errno)};
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return Status::ok();
}

}  // namespace

Result<std::string> quote_exec_argument(std::string_view argument) {
  if (!g_utf8_validate(argument.data(), static_cast<gssize>(argument.size()), nullptr)) {
    return Error{"cannot start a path that is not UTF-8 at login"};
  }
  if (has_forbidden_control(argument)) {
    return Error{"cannot start a path with control characters at login"};
  }
  std::string unquoted;
  for (const char c : argument) {
    unquoted += c;
    // A percent sign would be read as a field code, so it is doubled; for example, 50% becomes
    // 50%%.
    if (c == '%') unquoted += '%';
  }
  // An empty argument is quoted as "" so that it stays an argument.
  const bool needs_quotes =
      unquoted.empty() || unquoted.find_first_of(kReservedInExec) != std::string::npos;
  if (!needs_quotes) return unquoted;
  std::string quoted = "\"";
  for (const char c : unquoted) {
    // Inside quotes these four characters are backslash-escaped: a b$ becomes "a b\$". The later
    // string escaping doubles that backslash in the file.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

Result<std::string> exec_value(const std::vector<std::string>& command_line) {
  std::string line;
  for (const auto& argument : command_line) {
    auto quoted = quote_exec_argument(argument);
    if (!quoted) return quoted.error();
    if (!line.empty()) line += ' ';
    line += *quoted;
  }
  // The string escapes run after quoting, so each backslash added by quoting is written twice.
  return escape_string_value(line);
}

Result<std::string> render_autostart_entry(std::string_view name,
                                           const std::vector<std::string>& command_line) {
  auto exec = exec_value(command_line);
  if (!exec) return exec.error();
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=" +
         escape_string_value(name) +
         "\n"
         "Exec=" +
         *exec +
         "\n"
         "Terminal=false\n"
         "StartupNotify=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::filesystem::path autostart_directory() {
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME is used only when it is absolute. Otherwise the base is HOME/.config, or
  // g_get_home_dir's folder when HOME is unset or empty.
  if (config_home && config_home[0] == '/') return std::filesystem::path(config_home) / "autostart";
  const char* home = std::getenv("HOME");
  const std::filesystem::path base = home && home[0] ? home : g_get_home_dir();
  return base / ".config" / "autostart";
}

Result<std::filesystem::path> autostart_entry_path(std::string_view identifier) {
  // The identifier must be non-empty, must not start with a dot, and may hold only ASCII letters,
  // digits, dot, hyphen and underscore, so it contains no slash. For example, com.example.App
  // becomes com.example.App.desktop.
  const bool plain = !identifier.empty() && identifier.front() != '.' &&
                     identifier.find_first_not_of(
                         "abcdefghijklmnopqrstuvwxyz"
                         "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_") == std::string_view::npos;
  if (!plain) return Error{"invalid application identifier " + std::string(identifier)};
  return autostart_directory() / (std::string(identifier) + ".desktop");
}

Status write_file_atomically(const std::filesystem::path& path, std::string_view content) {
  if (same_content(path, content)) return Status::ok();
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return io_error("cannot create", path.parent_path(), ec.value());

  // The temporary file sits beside the target, so rename stays within one file system.
  std::string temporary = path.string() + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return io_error("cannot create a file beside", path, errno);
  Status written = write_all(fd, content);
  // mkstemp creates the file with mode 0600, so it is opened up to 0644.
  if (written && ::fchmod(fd, 0644) != 0) written = Error{std::strerror(errno)};
  if (written && ::fsync(fd) != 0) written = Error{std::strerror(errno)};
  // A close failure is reported only if nothing failed before it.
  if (::close(fd) != 0 && written) written = Error{std::strerror(errno)};
  if (written && ::rename(temporary.c_str(), path.c_str()) != 0)
    written = Error{std::strerror(errno)};
  // After any failure the temporary file is removed and the target keeps its old content.
  if (!written) {
    ::unlink(temporary.c_str());
    return Error{"cannot write " + path.string() + ": " + written.error().message};
  }
  return Status::ok();
}

}  // namespace drovika::platform::gtk
