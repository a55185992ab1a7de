#pragma once

#include <string>

#include "drovika/platform/result.hpp"

namespace drovika::platform::gtk {

// Where the web engine keeps the application's data: under the XDG data and
// cache folders, one folder named by the application identifier.
struct DataFolders {
  std::string data;
  std::string cache;
};

// Refuses an identifier that is not one plain path component.
Result<DataFolders> data_folders(const std::string& identifier);

}  // namespace drovika::platform::gtk
