#pragma once

#include <memory>

#include "drovika/platform/builder.hpp"
#include "drovika/platform/context.hpp"

namespace drovika::platform::gtk {

// Whether an updater started this program to check that it runs here (see
// update/candidate_check.hpp).
bool self_check_requested();

// The application of a self-check: it reports this program's version once its configuration
// and its page files have built, and ends; it opens no display and touches no data folder.
std::unique_ptr<RunnableApp> make_self_check(AppContext context);

}  // namespace drovika::platform::gtk
