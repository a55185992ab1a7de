/*
 * Lets a test run remove the default window icon from the app context through an environment
 * variable.
 */
#include <cstdlib>

#include "gtk/context_overrides.hpp"

namespace drovika::platform::gtk {

void apply_context_test_overrides(AppContext& context) {
  // Any value of the variable, even an empty one, removes the icon.
  if (std::getenv("DROVIKA_TEST_NO_WINDOW_ICON")) context.default_window_icon.reset();
}

}  // namespace drovika::platform::gtk
