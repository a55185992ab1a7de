#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "drovika/platform/result.hpp"

namespace drovika::platform::gtk {

// One argument of an Exec key as the Desktop Entry rules want it, before the value's own
// string escapes: "%" doubled, and quoted with \" \` \$ \\ escapes when it holds a reserved
// character. Fails for text that is not UTF-8 or holds control characters.
Result<std::string> quote_exec_argument(std::string_view argument);

// The Exec value for a command line, with the string escapes applied (so a literal backslash
// inside a quoted argument becomes four backslashes).
Result<std::string> exec_value(const std::vector<std::string>& command_line);

// The full autostart entry running `command_line` at login.
Result<std::string> render_autostart_entry(std::string_view name,
                                           const std::vector<std::string>& command_line);

// $XDG_CONFIG_HOME/autostart when that is an absolute path, else $HOME/.config/autostart.
std::filesystem::path autostart_directory();

// The entry file of one application identifier; refuses identifiers that are not a plain name.
Result<std::filesystem::path> autostart_entry_path(std::string_view identifier);

// Writes the file through a temporary sibling and a rename, so readers and concurrent writers
// only ever see a whole entry. Leaves an identical file untouched.
Status write_file_atomically(const std::filesystem::path& path, std::string_view content);

}  // namespace drovika::platform::gtk
