#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "drovika/platform/result.hpp"
#include "update/trial.hpp"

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

// The value of kAliveVariable that asks for kAliveInterval.
std::string alive_interval_text();

using WatchLog = std::function<void(const std::string&)>;

// Starts the watcher (this program's own executable in its watcher mode) of the program `pid`,
// started with `command`, which reports on the pipe whose read end is `report`. Answers the
// watcher's pid.
Result<pid_t> spawn_watcher(const std::vector<std::string>& command, pid_t pid, int report,
                            WatchTimes times);

// Whether this process is a watcher, and its whole work: the program comes up, or it goes and
// the tree before the update comes back (each step of that told to `after_step`). Returns the
// process's exit status.
bool restart_watch_requested();
int watch_restart(const WatchLog& log, const StepHook& after_step = {});

// At the start of a program that no watcher waits for, while a new release of it is on trial
// (the release before it still stands beside its tree): this process gets a watcher of its own,
// and its report's pipe under kReportVariable. Answers that watcher, a child of this process
// that the caller reaps once it ends; none when there is no trial.
std::optional<pid_t> watch_trial_start(const std::vector<std::string>& command, WatchTimes times,
                                       const WatchLog& log);

}  // namespace drovika::platform::update
