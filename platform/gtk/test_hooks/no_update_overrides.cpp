// Release builds take the update feed, key and authorities from the build alone.
#include "gtk/update_overrides.hpp"

namespace drovika::platform::gtk {

void apply_update_test_overrides(update::UpdaterSettings&) {}

}  // namespace drovika::platform::gtk
