// Release builds take the update feed, key and authorities, and the restart's deadline, trial
// and silence bound, from the build alone, and never end the process at a step of a swap.
#include "gtk/update_overrides.hpp"

namespace drovika::platform::gtk {

void apply_update_test_overrides(update::UpdaterSettings&) {}

update::StepHook update_step_hook() { return {}; }

std::chrono::milliseconds restart_deadline(std::chrono::milliseconds standard) { return standard; }
std::chrono::milliseconds trial_time(std::chrono::milliseconds standard) { return standard; }
std::chrono::milliseconds silence_bound(std::chrono::milliseconds standard) { return standard; }

}  // namespace drovika::platform::gtk
