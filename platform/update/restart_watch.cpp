#include "update/restart_watch.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "update/direct_spawn.hpp"
#include "update/installed_tree.hpp"

namespace drovika::platform::update {
namespace {

// The watcher finds the report's read end under this number, and the program (a pidfd) under
// the next.
constexpr int kReportDescriptor = 3;
constexpr int kProgramDescriptor = 4;
constexpr auto kEndAfterKill = std::chrono::seconds(5);

// A handle on the process `pid` that stays its own when the number is used again.
int open_process(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Kills the program and waits a moment for its end. With a handle, a failed signal means the
// program has gone: its number may already be another process's.
void kill_program(int process, pid_t pid) {
  if (process < 0) {
    if (pid > 0) ::kill(pid, SIGKILL);
    return;
  }
  if (::syscall(SYS_pidfd_send_signal, process, SIGKILL, nullptr, 0) != 0) return;
  pollfd ended{.fd = process, .events = POLLIN, .revents = 0};
  ::poll(&ended, 1, static_cast<int>(std::chrono::milliseconds(kEndAfterKill).count()));
}

struct WatchOrders {
  std::vector<std::string> command;
  pid_t pid = 0;
  bool process_handle = false;  // the program's pidfd is at kProgramDescriptor
  WatchTimes times{};
};

std::optional<WatchOrders> watch_orders() {
  const char* text = std::getenv(kWatchVariable);
  if (!text) return std::nullopt;
  const auto orders = nlohmann::json::parse(text, nullptr, false);
  ::unsetenv(kWatchVariable);
  if (!orders.is_object() || !orders.value("command", nlohmann::json()).is_array() ||
      !orders.value("pid", nlohmann::json()).is_number_integer() ||
      !orders.value("deadline_ms", nlohmann::json()).is_number_integer())
    return std::nullopt;
  WatchOrders watch;
  for (const auto& part : orders["command"])
    if (part.is_string()) watch.command.push_back(part.get<std::string>());
  watch.pid = orders["pid"].get<pid_t>();
  watch.process_handle = orders.value("pidfd", false) == true;
  watch.times.deadline = std::chrono::milliseconds(orders["deadline_ms"].get<std::int64_t>());
  // Orders from a release before trials came with no trial time.
  if (const auto trial = orders.value("trial_ms", nlohmann::json()); trial.is_number_integer())
    watch.times.trial = std::chrono::milliseconds(trial.get<std::int64_t>());
  // ... and those from a release before hangs were told from work with no silence bound: their
  // programs are not asked to say that they are alive.
  watch.times.silence.reset();
  if (const auto silence = orders.value("silence_ms", nlohmann::json());
      silence.is_number_integer())
    watch.times.silence = std::chrono::milliseconds(silence.get<std::int64_t>());
  if (watch.command.empty()) return std::nullopt;
  return watch;
}

// The installed tree the program runs from, when an update of it is on trial.
std::optional<std::filesystem::path> tree_on_trial(const std::string& executable) {
  const auto tree = updatable_tree(executable);
  if (!tree || !on_trial(*tree)) return std::nullopt;
  return *tree;
}

int watch(const WatchOrders& orders, const WatchLog& log, const StepHook& after_step) {
  const auto tree = tree_on_trial(orders.command[0]);
  // The tree known to come up, which only this trial's pass may remove.
  const auto kept = tree ? folder_identity(previous_tree(*tree)) : std::nullopt;
  const Watched watched = follow_report(kReportDescriptor, orders.times, tree.has_value());
  if (watched.trial_passed && kept) pass_trial(*tree, *kept);
  if (!watched.failure) return 0;
  log(*watched.failure);
  kill_program(orders.process_handle ? kProgramDescriptor : -1, orders.pid);
  if (tree) {
    if (auto back = roll_back(*tree, after_step); !back) {
      // Started again, the release that failed would only fail again.
      log("the previous tree cannot go back: " + back.error().message);
      return 0;
    }
    log("the previous tree is back in place");
  }
  // Once, not waited for: the merchant is never left without the program.
  log("starting the program again");
  const auto again = spawn_directly({.argv = orders.command,
                                     .set = {},
                                     .unset = {kReportVariable, kAliveVariable},
                                     .descriptors = {}});
  if (!again) log("the program cannot start again: " + again.error().message);
  return 0;
}

}  // namespace

std::string alive_interval_text() { return std::to_string(kAliveInterval.count()); }

Result<pid_t> spawn_watcher(const std::vector<std::string>& command, pid_t pid, int report,
                            WatchTimes times) {
  const Descriptor process(open_process(pid));
  std::vector<std::pair<int, int>> descriptors = {{report, kReportDescriptor}};
  if (process.get() >= 0) descriptors.emplace_back(process.get(), kProgramDescriptor);
  nlohmann::json orders = {{"command", command},
                           {"pid", pid},
                           {"pidfd", process.get() >= 0},
                           {"deadline_ms", times.deadline.count()},
                           {"trial_ms", times.trial.count()}};
  if (times.silence) orders["silence_ms"] = times.silence->count();
  const auto watcher = spawn_directly({.argv = {"/proc/self/exe"},
                                       .set = {std::string(kWatchVariable) + "=" + orders.dump()},
                                       .unset = {kReportVariable, kAliveVariable},
                                       .descriptors = std::move(descriptors)});
  if (!watcher) return watcher.error();
  return *watcher;
}

bool restart_watch_requested() { return std::getenv(kWatchVariable) != nullptr; }

int watch_restart(const WatchLog& log, const StepHook& after_step) {
  const auto orders = watch_orders();
  if (!orders) {
    log("the restart's watcher has no orders");
    return 1;
  }
  return watch(*orders, log, after_step);
}

std::optional<pid_t> watch_trial_start(const std::vector<std::string>& command, WatchTimes times,
                                       const WatchLog& log) {
  if (command.empty() || std::getenv(kReportVariable) != nullptr) return std::nullopt;
  if (!tree_on_trial(command[0])) return std::nullopt;
  auto report = make_pipe();
  if (!report) {
    log("the release on trial goes unwatched: " + report.error().message);
    return std::nullopt;
  }
  const auto watched = spawn_watcher(command, ::getpid(), report->read.get(), times);
  if (!watched) {
    log("the release on trial goes unwatched: " + watched.error().message);
    return std::nullopt;
  }
  // The write end stays open for the report (closed on exec: nothing this program starts
  // holds it).
  const int write_end = report->write.get();
  ::setenv(kReportVariable, std::to_string(write_end).c_str(), 1);
  if (times.silence) ::setenv(kAliveVariable, alive_interval_text().c_str(), 1);
  (void)report->write.release();
  return *watched;
}

}  // namespace drovika::platform::update
