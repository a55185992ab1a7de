// Release builds run with the context the program built.
#include "gtk/context_overrides.hpp"

namespace drovika::platform::gtk {

void apply_context_test_overrides(AppContext&) {}

}  // namespace drovika::platform::gtk
