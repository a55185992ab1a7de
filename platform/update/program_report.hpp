#pragma once

#include <chrono>
#include <string>

namespace drovika::platform::update {

// A wake-up this much later than the time it asked for tells the watcher that it was stopped
// itself: far beyond what a loaded machine delays a sleeping process, far below a silence that
// counts as a hang.
inline constexpr std::chrono::milliseconds kStopLateness = std::chrono::seconds(2);

// What a watched program said next, in the order it may say it.
enum class Heard {
  Up,
  Alive,
  End,
  Closed,   // every process that held the pipe has gone, or it said something else
  Silent,   // nothing by the time asked for
  Resumed,  // the watcher itself was stopped meanwhile; what the program said since comes next
};

// A watched program's report, line by line, on the watcher's own clock: the monotonic clock
// less the spells when the watcher itself did not run. A process stopped by a signal (Ctrl-Z,
// SIGSTOP), a frozen cgroup, a paused virtual machine and heavy swapping leave the monotonic and
// the boot clock running alike, so only the wake-up's lateness tells of them; a suspended
// machine stops the monotonic clock itself, and its sleep counts for nothing anyway.
class ProgramReport {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ProgramReport(int pipe) : pipe_(pipe) {}

  // The watcher's own time.
  Clock::time_point now() const { return Clock::now() - stopped_; }

  // What the program says next, waiting until `until` (the watcher's own time) at most.
  Heard next(Clock::time_point until);

 private:
  enum class Woke { Readable, Timeout, Stopped };

  Woke wait(Clock::time_point until);
  // Counts the time since `due` (the steady clock's), when it is late, as a spell stopped.
  bool stopped_since(Clock::time_point due);
  Heard close();
  Heard judge(const std::string& line);

  int pipe_;
  std::string pending_;
  bool up_ = false;
  bool closed_ = false;
  Clock::duration stopped_{};
  Clock::time_point awake_ = Clock::now();  // when the watcher last knew it ran
};

}  // namespace drovika::platform::update
