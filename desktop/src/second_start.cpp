/*
 * A second start whose arguments contain the autostart flag anywhere does nothing; any other
 * second start opens or focuses the main window.
 */
#include "second_start.hpp"

#include <algorithm>

#include "openers.hpp"

namespace drovika::desktop {

void handle_second_start(platform::App& app, const std::vector<std::string>& arguments) {
  if (std::ranges::find(arguments, kAutostartArgument) != arguments.end()) return;
  open_main_window(app);
}

}  // namespace drovika::desktop
