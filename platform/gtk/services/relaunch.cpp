#include "relaunch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

#include "gtk/command_line.hpp"
#include "gtk/update_overrides.hpp"
#include "update/installed_tree.hpp"
#include "update/restart_watch.hpp"
#include "update/trial.hpp"

namespace drovika::platform::gtk {
namespace {

constexpr std::string_view kUp = "up\n";
constexpr std::string_view kAlive = "alive\n";
constexpr std::string_view kEnd = "end\n";
// No watcher asks for a heartbeat rarer than this.
constexpr std::chrono::milliseconds kRarestAlive = std::chrono::minutes(1);

void log_restart(const std::string& text) {
  g_log("drovika-updater", G_LOG_LEVEL_MESSAGE, "%s", text.c_str());
}

// The installed tree the program was started from, when this program may replace it.
std::optional<std::filesystem::path> tree_of(const std::string& executable) {
  auto tree = update::updatable_tree(executable);
  if (!tree) return std::nullopt;
  return *tree;
}

class RestartWatch final : public RunnableApp {
 public:
  Result<int> run() override { return update::watch_restart(log_restart, update_step_hook()); }
};

// The watcher has often gone by now (its trial passed): a write to its closed pipe must not end
// the program, so SIGPIPE is held back for this write and dropped. False once the watcher has gone.
bool write_report(int pipe, std::string_view text) {
  sigset_t broken_pipe;
  sigemptyset(&broken_pipe);
  sigaddset(&broken_pipe, SIGPIPE);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &broken_pipe, &before);
  const bool gone = ::write(pipe, text.data(), text.size()) < 0 && errno == EPIPE;
  const timespec no_wait{};
  while (sigtimedwait(&broken_pipe, nullptr, &no_wait) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return !gone;
}

// How often the restart asks this program to say that it is alive, if it does.
std::optional<std::chrono::milliseconds> alive_interval_from_environment() {
  const char* text = std::getenv(update::kAliveVariable);
  const long long every = text ? std::atoll(text) : 0;
  ::unsetenv(update::kAliveVariable);
  if (every <= 0 || every > kRarestAlive.count()) return std::nullopt;
  return std::chrono::milliseconds(every);
}

}  // namespace

Relaunch Relaunch::of_this_process() { return Relaunch(own_command_line()); }

Status Relaunch::start(update::WatchTimes times) const {
  if (command_line_.empty()) return Error{"cannot find this executable to start it again"};
  auto report = update::make_pipe();
  if (!report) return Error{"cannot start the application again: " + report.error().message};
  const int report_descriptor = 3;
  std::vector<std::string> told = {std::string(update::kReportVariable) + "=" +
                                   std::to_string(report_descriptor)};
  if (times.silence)
    told.push_back(std::string(update::kAliveVariable) + "=" + update::alive_interval_text());
  const auto child =
      update::spawn_directly({.argv = command_line_,
                              .set = std::move(told),
                              .unset = {update::kWatchVariable},
                              .descriptors = {{report->write.get(), report_descriptor}}});
  if (!child) return Error{"cannot start the application again: " + child.error().message};
  report->write.reset();
  if (auto watched = update::spawn_watcher(command_line_, *child, report->read.get(), times);
      !watched) {
    ::kill(*child, SIGKILL);
    return Error{"cannot watch the application start again: " + watched.error().message};
  }
  return Status::ok();
}

bool restart_watch_requested() { return update::restart_watch_requested(); }

std::unique_ptr<RunnableApp> make_restart_watch() { return std::make_unique<RestartWatch>(); }

void watch_trial_start() {
  const auto watcher =
      update::watch_trial_start(own_command_line(), restart_watch_times(), log_restart);
  // The watcher ends once the trial has passed; the main loop reaps it then.
  if (watcher)
    g_child_watch_add(
        *watcher, [](GPid, gint, gpointer) {}, nullptr);
}

update::WatchTimes restart_watch_times() {
  return {.deadline = restart_deadline(kRestartDeadline),
          .trial = trial_time(update::kTrialTime),
          .silence = silence_bound(update::kSilenceBound)};
}

StartupReport StartupReport::from_environment() {
  const char* named = std::getenv(update::kReportVariable);
  const int fd = named ? std::atoi(named) : -1;
  ::unsetenv(update::kReportVariable);
  const auto alive_every = alive_interval_from_environment();
  struct stat status {};
  // Only a pipe counts: a number that names anything else is none of ours.
  if (fd < 3 || ::fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode))
    return StartupReport(update::Descriptor(), std::nullopt);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  // A watcher that stops reading never holds the main loop up.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return StartupReport(update::Descriptor(fd), alive_every);
}

StartupReport::~StartupReport() { stop_saying_alive(); }

void StartupReport::say_up() {
  if (!awaited() || said_up_) return;
  said_up_ = true;
  write_report(pipe_.get(), kUp);
}

void StartupReport::start_heartbeat() {
  if (!awaited() || !alive_every_ || alive_source_ != 0) return;
  alive_source_ = g_timeout_add(static_cast<guint>(alive_every_->count()), say_alive, this);
}

gboolean StartupReport::say_alive(gpointer self) {
  auto* report = static_cast<StartupReport*>(self);
  if (write_report(report->pipe_.get(), kAlive)) return G_SOURCE_CONTINUE;
  // The watcher has gone: the trial is over.
  report->alive_source_ = 0;
  return G_SOURCE_REMOVE;
}

void StartupReport::stop_saying_alive() {
  if (alive_source_ != 0) g_source_remove(alive_source_);
  alive_source_ = 0;
}

void StartupReport::ended() {
  if (!awaited()) return;
  stop_saying_alive();
  say_up();
  write_report(pipe_.get(), kEnd);
  pipe_.reset();
}

void remove_update_leftovers() {
  gchar* executable = g_file_read_link("/proc/self/exe", nullptr);
  if (!executable) return;
  if (const auto tree = tree_of(executable)) update::remove_update_leftovers(*tree);
  g_free(executable);
}

}  // namespace drovika::platform::gtk
