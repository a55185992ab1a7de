#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace drovika::platform::gtk {

// Runs `task` on the thread of the default main context: at once when called
// there, otherwise queued to it.
void run_on_main(std::function<void()> task);
bool on_main_thread();

// A task the main loop runs once after a delay. Starting it again replaces the waiting task; a
// cancelled or destroyed timer runs nothing. Main thread only.
class MainLoopTimer {
 public:
  MainLoopTimer() = default;
  ~MainLoopTimer() { cancel(); }
  MainLoopTimer(const MainLoopTimer&) = delete;
  MainLoopTimer& operator=(const MainLoopTimer&) = delete;

  void start(std::chrono::milliseconds delay, std::function<void()> task);
  void cancel();

 private:
  static gboolean fire(gpointer self);

  guint source_ = 0;
  std::function<void()> task_;
};

}  // namespace drovika::platform::gtk
