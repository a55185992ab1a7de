#include <cstdlib>

#include "gtk/update_overrides.hpp"

namespace drovika::platform::gtk {

void apply_update_test_overrides(update::UpdaterSettings& settings) {
  if (const char* endpoint = std::getenv("DROVIKA_TEST_UPDATE_ENDPOINT")) {
    settings.endpoints = {endpoint};
  }
  if (const char* key = std::getenv("DROVIKA_TEST_UPDATE_PUBKEY")) settings.public_key = key;
  if (const char* authority = std::getenv("DROVIKA_TEST_UPDATE_CA")) settings.ca_file = authority;
}

}  // namespace drovika::platform::gtk
