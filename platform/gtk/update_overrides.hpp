#pragma once

#include <chrono>

#include "update/updater.hpp"

namespace drovika::platform::gtk {

// Test builds only: DROVIKA_TEST_UPDATE_ENDPOINT, DROVIKA_TEST_UPDATE_PUBKEY and
// DROVIKA_TEST_UPDATE_CA replace the feed, the key and the trusted authorities, so the tests
// can publish to a local HTTPS server with a key and an authority of their own;
// DROVIKA_TEST_UPDATE_DOWNLOAD_DEADLINE_MS shortens the download's deadline; the swap takes the
// step hook below. Release builds change nothing.
void apply_update_test_overrides(update::UpdaterSettings& settings);

// What a swap or a roll-back tells of its steps: nothing, or in test builds an end of the
// process (SIGKILL, as a power cut or the out-of-memory killer ends it) once the step that
// DROVIKA_TEST_UPDATE_END_AFTER names is made.
update::StepHook update_step_hook();

// How long a restart waits for the new program: `standard`, or in test builds
// DROVIKA_TEST_RESTART_DEADLINE_MS.
std::chrono::milliseconds restart_deadline(std::chrono::milliseconds standard);
// How long a new release's first start is on trial: `standard`, or in test builds
// DROVIKA_TEST_TRIAL_MS.
std::chrono::milliseconds trial_time(std::chrono::milliseconds standard);
// How long a program on trial may be silent before it counts as hung: `standard`, or in test
// builds DROVIKA_TEST_SILENCE_MS.
std::chrono::milliseconds silence_bound(std::chrono::milliseconds standard);

}  // namespace drovika::platform::gtk
