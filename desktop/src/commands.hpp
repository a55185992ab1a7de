#pragma once

#include "drovika/platform/invocation.hpp"

namespace drovika::desktop {

// The shell's command handler: answers one of the twelve commands and
// returns true, or returns false without answering for any other name.
bool dispatch_command(platform::Invocation& invocation);

}  // namespace drovika::desktop
