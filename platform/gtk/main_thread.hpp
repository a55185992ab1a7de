#pragma once

#include <functional>

namespace drovika::platform::gtk {

// Runs `task` on the thread of the default main context: at once when called
// there, otherwise queued to it.
void run_on_main(std::function<void()> task);
bool on_main_thread();

}  // namespace drovika::platform::gtk
