#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "drovika/platform/app.hpp"

namespace drovika::desktop {

// The one argument the start-at-login entry launches the program with.
inline constexpr std::string_view kAutostartArgument = "--autostart";

// The program started again while running: a start by hand shows and focuses
// the main window; the start at login ("--autostart") shows nothing new.
void handle_second_start(platform::App& app, const std::vector<std::string>& arguments);

}  // namespace drovika::desktop
