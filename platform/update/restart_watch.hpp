#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "drovika/platform/result.hpp"

namespace drovika::platform::update {

// A started program reports on a pipe, under this variable's descriptor: "up\n" once its first
// page has loaded, "alive\n" from its main loop every so often once it is up (when asked to,
// below), then "end\n" when it ends as it should. A pipe that closes without "end\n" tells of an
// abnormal end (a crash, a fatal error, a kill).
inline constexpr const char* kReportVariable = "DROVIKA_STARTED_FD";
// Asks the program to say "alive" every so many milliseconds.
inline constexpr const char* kAliveVariable = "DROVIKA_STARTED_ALIVE_MS";
// The watcher's orders: {"command": [...], "pid": ..., "pidfd": ..., "deadline_ms": ...,
// "trial_ms": ..., "silence_ms": ...}.
inline constexpr const char* kWatchVariable = "DROVIKA_RESTART_WATCH";

// The first start of a new release is a trial until it has been up this long and is still alive:
// the release before it stays beside it (<tree>.previous) until then, and goes back in place when
// the new program does not come up, or ends abnormally or hangs before.
inline constexpr std::chrono::milliseconds kTrialTime = std::chrono::seconds(60);
// A program on trial says it is alive this often, and one silent for the bound has hung: its
// main loop has stopped. Held by legitimate work (a page dialog built under load, a busy start),
// the loop stays silent for seconds, never for half a minute.
inline constexpr std::chrono::milliseconds kAliveInterval = std::chrono::seconds(1);
inline constexpr std::chrono::milliseconds kSilenceBound = std::chrono::seconds(30);

// The value of kAliveVariable that asks for kAliveInterval.
std::string alive_interval_text();

using WatchLog = std::function<void(const std::string&)>;

struct WatchTimes {
  std::chrono::milliseconds deadline;  // to come up
  std::chrono::milliseconds trial = kTrialTime;
  // Once up, silence beyond this ends the trial as a hang; none: the program is not asked to
  // say that it is alive.
  std::optional<std::chrono::milliseconds> silence = kSilenceBound;
};

// What a program's report told its watcher.
struct Watched {
  std::optional<std::string> failure;  // why the program failed
  bool trial_passed = false;           // up for the trial time, and alive after it
};

// Follows the report on `report` until the program is up and, `on_trial`, until it has passed
// its trial (up for the trial time and alive after it), has ended as it should (the next start
// is a trial again), has ended abnormally or has hung.
Watched follow_report(int report, const WatchTimes& times, bool on_trial);

// Starts the watcher (this program's own executable in its watcher mode) of the program `pid`,
// started with `command`, which reports on the pipe whose read end is `report`. Answers the
// watcher's pid.
Result<pid_t> spawn_watcher(const std::vector<std::string>& command, pid_t pid, int report,
                            WatchTimes times);

// Whether this process is a watcher, and its whole work: the program comes up, or it goes and
// the tree before the update comes back. Returns the process's exit status.
bool restart_watch_requested();
int watch_restart(const WatchLog& log);

// At the start of a program that no watcher waits for, while a new release of it is on trial
// (the release before it still stands beside its tree): this process gets a watcher of its own,
// and its report's pipe under kReportVariable. Answers that watcher, a child of this process
// that the caller reaps once it ends; none when there is no trial.
std::optional<pid_t> watch_trial_start(const std::vector<std::string>& command, WatchTimes times,
                                       const WatchLog& log);

}  // namespace drovika::platform::update
