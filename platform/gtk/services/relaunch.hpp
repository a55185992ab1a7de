#pragma once

#include <glib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drovika/platform/builder.hpp"
#include "drovika/platform/result.hpp"
#include "update/direct_spawn.hpp"
#include "update/restart_watch.hpp"

namespace drovika::platform::gtk {

// How long a restart waits for the new program to report that it is up: a slow start on a busy
// machine is no failure, and a release put back is not installed again.
inline constexpr std::chrono::milliseconds kRestartDeadline = std::chrono::seconds(60);

// Starts this program again (the process service's restart). The command line is taken when the
// process starts: an installed update swaps the program's tree, and from then on the same path
// names the new executable while this process's own file is the old one.
class Relaunch {
 public:
  static Relaunch of_this_process();

  // Starts the program directly (no shell), with a pipe on which it reports that it is up once
  // this process has ended and let go of the data folder, and a watcher: this process's own
  // executable in its watcher mode, which outlives it. Up within `deadline`, the new program
  // keeps its tree (what the update left beside it goes); otherwise the watcher stops it, puts
  // back the tree before the update (if one was swapped in) and starts the program once more.
  Status start(update::WatchTimes times) const;

 private:
  explicit Relaunch(std::vector<std::string> command_line)
      : command_line_(std::move(command_line)) {}
  std::vector<std::string> command_line_;
};

// Whether this process is the watcher of a restart, and its application: it waits for the new
// program as told above, then ends. It opens no display and touches no data folder.
bool restart_watch_requested();
std::unique_ptr<RunnableApp> make_restart_watch();

// Called first at the start of the program: while a new release of it is on trial and no
// watcher waits for this start, it gets a watcher of its own (update/restart_watch.hpp).
void watch_trial_start();

// How long a restart waits for the program to come up, its trial, and how long the program may
// be silent once up (test builds may shorten all three).
update::WatchTimes restart_watch_times();

// This program's side of a restart: it says once that it is up (its first page has loaded), from
// then on that it is alive, every so often from the main loop while a watcher listens (when the
// restart asks for it), and that it ends as it should (its event loop ended without a fatal
// error).
class StartupReport {
 public:
  // Takes the report's pipe from the environment, and the variables out of it so that nothing
  // this program starts inherits them.
  static StartupReport from_environment();
  ~StartupReport();
  StartupReport(const StartupReport&) = delete;
  StartupReport& operator=(const StartupReport&) = delete;

  // Whether a restart waits for this program's report.
  bool awaited() const { return pipe_.get() >= 0; }
  // Once, when the first page has loaded.
  void say_up();
  // Says "alive" from the main loop from now on when the watcher asked for it: a loop that stops
  // goes silent.
  void start_heartbeat();
  void ended();

 private:
  StartupReport(update::Descriptor pipe, std::optional<std::chrono::milliseconds> alive_every)
      : pipe_(std::move(pipe)), alive_every_(alive_every) {}
  static gboolean say_alive(gpointer self);
  void stop_saying_alive();

  update::Descriptor pipe_;
  std::optional<std::chrono::milliseconds> alive_every_;
  guint alive_source_ = 0;
  bool said_up_ = false;
};

// Run once this program is up where no restart waits for it: what an earlier update left beside
// its tree and is not known to come up goes.
void remove_update_leftovers();

}  // namespace drovika::platform::gtk
