#pragma once

#include "update/updater.hpp"

namespace drovika::platform::gtk {

// Test builds only: DROVIKA_TEST_UPDATE_ENDPOINT, DROVIKA_TEST_UPDATE_PUBKEY and
// DROVIKA_TEST_UPDATE_CA replace the feed, the key and the trusted authorities, so the tests
// can publish to a local HTTPS server with a key and an authority of their own. Release
// builds change nothing.
void apply_update_test_overrides(update::UpdaterSettings& settings);

}  // namespace drovika::platform::gtk
