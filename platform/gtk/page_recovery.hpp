#pragma once

#include <chrono>
#include <optional>

namespace drovika::platform::gtk {

// When a window's page comes back by itself after its web process ended. The first end brings it
// back at once. A page that ends its process again soon after it came back waits a pause that
// doubles with each such end (1, 2, 4 ... 30 s): a window never stays without its page, and a
// page that keeps ending the process never reloads in a tight loop. A page that stayed up as
// long as the longest pause has recovered.
class PageRecovery {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kFirstPause = std::chrono::seconds(1);
  static constexpr std::chrono::milliseconds kLongestPause = std::chrono::seconds(30);

  // The web process of the page ended at `now`: how long the page waits before it comes back.
  std::chrono::milliseconds pause_after_end(Clock::time_point now);
  // The page came back at `now` (by itself, or because its window was shown).
  void came_back(Clock::time_point now) { came_back_at_ = now; }

 private:
  std::optional<Clock::time_point> came_back_at_;
  std::chrono::milliseconds pause_{0};
};

}  // namespace drovika::platform::gtk
