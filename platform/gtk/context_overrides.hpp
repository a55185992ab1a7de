#pragma once

#include "drovika/platform/context.hpp"

namespace drovika::platform::gtk {

// Test builds only: with DROVIKA_TEST_NO_WINDOW_ICON set, the application starts without a
// default window icon, as with an unreadable icon resource. Release builds change nothing.
void apply_context_test_overrides(AppContext& context);

}  // namespace drovika::platform::gtk
