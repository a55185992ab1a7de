#pragma once

#include <glib.h>

#include <functional>
#include <vector>

namespace drovika::platform::gtk {

// A log-out, a shut-down or Ctrl+C (SIGTERM, SIGHUP, SIGINT) ends the program the way its own
// quit does: `quit` runs on the event loop, never inside the signal handler. While this lives
// the signals no longer end the process at once.
class QuitSignals {
 public:
  explicit QuitSignals(std::function<void()> quit);
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  static gboolean on_signal(gpointer self);

  std::function<void()> quit_;
  std::vector<guint> sources_;
};

}  // namespace drovika::platform::gtk
