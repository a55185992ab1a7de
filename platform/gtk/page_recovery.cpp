/*
 * Decides how long a page whose web process ended waits before it is reloaded.
 */
#include "gtk/page_recovery.hpp"

#include <algorithm>

namespace drovika::platform::gtk {

// Zero unless the page came back under 30 s ago; then 1 s, doubling with each end, capped at 30 s.
std::chrono::milliseconds PageRecovery::pause_after_end(Clock::time_point now) {
  const bool soon_after_coming_back = came_back_at_ && now - *came_back_at_ < kLongestPause;
  if (!soon_after_coming_back) {
    pause_ = std::chrono::milliseconds(0);
  } else {
    pause_ =
        pause_ == std::chrono::milliseconds(0) ? kFirstPause : std::min(pause_ * 2, kLongestPause);
  }
  return pause_;
}

}  // namespace drovika::platform::gtk
