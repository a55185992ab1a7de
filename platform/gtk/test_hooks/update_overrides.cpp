/*
 * Lets test runs steer the updater through environment variables: apply_update_test_overrides
 * swaps the feed, key, authority and download deadline in the settings and installs the step hook,
 * and the three timing functions return their variable's value or else the standard passed in.
 */
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "gtk/update_overrides.hpp"

namespace drovika::platform::gtk {
namespace {

// Unset, non-numeric, zero or negative text all give nullopt, since atol yields 0 for text it
// cannot read: "250" gives 250 ms, "abc" gives none.
std::optional<std::chrono::milliseconds> milliseconds_of(const char* variable) {
  const char* text = std::getenv(variable);
  if (!text) return std::nullopt;
  const long value = std::atol(text);
  if (value <= 0) return std::nullopt;
  return std::chrono::milliseconds(value);
}

}  // namespace

void apply_update_test_overrides(update::UpdaterSettings& settings) {
  if (const char* endpoint = std::getenv("DROVIKA_TEST_UPDATE_ENDPOINT")) {
    // The one test endpoint replaces the whole list.
    settings.endpoints = {endpoint};
  }
  if (const char* key = std::getenv("DROVIKA_TEST_UPDATE_PUBKEY")) settings.public_key = key;
  if (const char* authority = std::getenv("DROVIKA_TEST_UPDATE_CA")) settings.ca_file = authority;
  if (const auto deadline = milliseconds_of("DROVIKA_TEST_UPDATE_DOWNLOAD_DEADLINE_MS"))
    settings.download_deadline = *deadline;
  settings.after_step = update_step_hook();
}

update::StepHook update_step_hook() {
  const char* named = std::getenv("DROVIKA_TEST_UPDATE_END_AFTER");
  if (!named) return {};
  return [end_after = std::string(named)](std::string_view step) {
    // SIGKILL cannot be caught, so the process ends at once with no clean-up.
    if (step == end_after) ::kill(::getpid(), SIGKILL);
  };
}

std::chrono::milliseconds restart_deadline(std::chrono::milliseconds standard) {
  return milliseconds_of("DROVIKA_TEST_RESTART_DEADLINE_MS").value_or(standard);
}

std::chrono::milliseconds trial_time(std::chrono::milliseconds standard) {
  return milliseconds_of("DROVIKA_TEST_TRIAL_MS").value_or(standard);
}

std::chrono::milliseconds silence_bound(std::chrono::milliseconds standard) {
  return milliseconds_of("DROVIKA_TEST_SILENCE_MS").value_or(standard);
}

}  // namespace drovika::platform::gtk
