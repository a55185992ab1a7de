/*
 * Derives the web engine's data and cache folder paths by joining an application identifier under
 * the XDG user data and cache directories.
 */
#include "gtk/data_folders.hpp"

#include <glib.h>

namespace drovika::platform::gtk {
namespace {

// Rejects "", ".", ".." and names containing '/' or NUL, so the identifier stays one component
// below the base folder.
bool is_folder_name(const std::string& id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
         id.find('\0') == std::string::npos;
}

std::string build_path(const char* base, const std::string& name) {
  // g_build_filename returns a newly allocated string, which is copied and then freed.
  gchar* path = g_build_filename(base, name.c_str(), nullptr);
  std::string result = path;
  g_free(path);
  return result;
}

}  // namespace

Result<DataFolders> data_folders(const std::string& identifier) {
  if (!is_folder_name(identifier)) {
    return Error{"the application identifier \"" + identifier + "\" cannot name a data folder"};
  }
  return DataFolders{build_path(g_get_user_data_dir(), identifier),
                     build_path(g_get_user_cache_dir(), identifier)};
}

}  // namespace drovika::platform::gtk
