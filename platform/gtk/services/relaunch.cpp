#include "relaunch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <glib.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "gtk/command_line.hpp"
#include "update/installed_tree.hpp"

namespace drovika::platform::gtk {
namespace {

// The restarted program finds its report's pipe under this number; the watcher finds the read
// end there, and the restarted program (a pidfd) under the next.
constexpr int kReportDescriptor = 3;
constexpr int kProgramDescriptor = 4;
constexpr const char* kReportVariable = "DROVIKA_STARTED_FD";
// The watcher's orders: {"command": [...], "pid": ..., "deadline_ms": ...}.
constexpr const char* kWatchVariable = "DROVIKA_RESTART_WATCH";
constexpr std::string_view kUp = "up\n";
constexpr auto kEndAfterKill = std::chrono::seconds(5);

void log_restart(const std::string& text) {
  g_log("drovika-updater", G_LOG_LEVEL_MESSAGE, "%s", text.c_str());
}

// The installed tree the program was started from, when this program may replace it.
std::optional<std::filesystem::path> tree_of(const std::string& executable) {
  auto tree = update::updatable_tree(executable);
  if (!tree) return std::nullopt;
  return *tree;
}

// A handle on the process `pid` that stays its own when the number is used again.
int open_process(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Kills the restarted program and waits a moment for its end.
void kill_program(int process, pid_t pid) {
  if (process < 0 || ::syscall(SYS_pidfd_send_signal, process, SIGKILL, nullptr, 0) != 0) {
    if (pid > 0) ::kill(pid, SIGKILL);
    return;
  }
  pollfd ended{.fd = process, .events = POLLIN, .revents = 0};
  ::poll(&ended, 1, static_cast<int>(std::chrono::milliseconds(kEndAfterKill).count()));
}

enum class Outcome { Up, Ended, Silent };

// Up as soon as the program reports it; Ended when the pipe closes first (every process that
// held it has gone); Silent when the deadline passes.
Outcome wait_until_up(int report, std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  std::string said;
  std::array<char, 16> buffer{};
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Outcome::Silent;
    pollfd watched{.fd = report, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return Outcome::Silent;
    const ssize_t count = ready < 0 ? -1 : ::read(report, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return Outcome::Ended;
    said.append(buffer.data(), static_cast<std::size_t>(count));
    if (said.starts_with(kUp)) return Outcome::Up;
    if (said.size() >= kUp.size()) return Outcome::Ended;
  }
}

struct WatchOrders {
  std::vector<std::string> command;
  pid_t pid = 0;
  bool process_handle = false;  // the program's pidfd is at kProgramDescriptor
  std::chrono::milliseconds deadline{};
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
  watch.deadline = std::chrono::milliseconds(orders["deadline_ms"].get<std::int64_t>());
  if (watch.command.empty()) return std::nullopt;
  return watch;
}

// The watcher's whole work: the restarted program comes up, or it goes and the tree before the
// update comes back.
int watch_restart(const WatchOrders& orders) {
  const Outcome outcome = wait_until_up(kReportDescriptor, orders.deadline);
  const auto tree = tree_of(orders.command[0]);
  std::error_code ec;
  const bool updated = tree && std::filesystem::is_directory(update::previous_tree(*tree), ec);
  if (outcome == Outcome::Up) {
    if (updated) {
      update::remove_leftovers(*tree);
      update::forget_refused_release(*tree);
    }
    return 0;
  }
  log_restart(outcome == Outcome::Ended ? "the restarted program ended before it was up"
                                        : "the restarted program was not up within " +
                                              std::to_string(orders.deadline.count()) + " ms");
  kill_program(orders.process_handle ? kProgramDescriptor : -1, orders.pid);
  if (updated) {
    if (auto back = update::roll_back(*tree); !back) {
      log_restart("the previous tree cannot go back: " + back.error().message);
    } else {
      log_restart("the previous tree is back in place");
    }
  }
  // Once, not waited for: the merchant is never left without the program.
  log_restart("starting the program again");
  const auto again = update::spawn_directly(
      {.argv = orders.command, .set = {}, .unset = {kReportVariable}, .descriptors = {}});
  if (!again) log_restart("the program cannot start again: " + again.error().message);
  return 0;
}

class RestartWatch final : public RunnableApp {
 public:
  Result<int> run() override {
    const auto orders = watch_orders();
    if (!orders) return Error{"the restart's watcher has no orders"};
    return watch_restart(*orders);
  }
};

}  // namespace

Relaunch Relaunch::of_this_process() { return Relaunch(own_command_line()); }

Status Relaunch::start(std::chrono::milliseconds deadline) const {
  if (command_line_.empty()) return Error{"cannot find this executable to start it again"};
  auto report = update::make_pipe();
  if (!report) return Error{"cannot start the application again: " + report.error().message};
  const auto child = update::spawn_directly(
      {.argv = command_line_,
       .set = {std::string(kReportVariable) + "=" + std::to_string(kReportDescriptor)},
       .unset = {kWatchVariable},
       .descriptors = {{report->write.get(), kReportDescriptor}}});
  if (!child) return Error{"cannot start the application again: " + child.error().message};
  report->write.reset();

  const update::Descriptor process(open_process(*child));
  std::vector<std::pair<int, int>> descriptors = {{report->read.get(), kReportDescriptor}};
  if (process.get() >= 0) descriptors.emplace_back(process.get(), kProgramDescriptor);
  const nlohmann::json orders = {{"command", command_line_},
                                 {"pid", *child},
                                 {"pidfd", process.get() >= 0},
                                 {"deadline_ms", deadline.count()}};
  const auto watcher =
      update::spawn_directly({.argv = {"/proc/self/exe"},
                              .set = {std::string(kWatchVariable) + "=" + orders.dump()},
                              .unset = {kReportVariable},
                              .descriptors = std::move(descriptors)});
  if (!watcher) {
    kill_program(process.get(), *child);
    return Error{"cannot watch the application start again: " + watcher.error().message};
  }
  return Status::ok();
}

bool restart_watch_requested() { return std::getenv(kWatchVariable) != nullptr; }

std::unique_ptr<RunnableApp> make_restart_watch() { return std::make_unique<RestartWatch>(); }

StartupReport StartupReport::from_environment() {
  const char* named = std::getenv(kReportVariable);
  const int fd = named ? std::atoi(named) : -1;
  ::unsetenv(kReportVariable);
  struct stat status {};
  // Only a pipe counts: a number that names anything else is none of ours.
  if (fd < 3 || ::fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode))
    return StartupReport(update::Descriptor());
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return StartupReport(update::Descriptor(fd));
}

void StartupReport::up() {
  if (!awaited()) return;
  (void)!::write(pipe_.get(), kUp.data(), kUp.size());
  pipe_.reset();
}

void remove_update_leftovers() {
  gchar* executable = g_file_read_link("/proc/self/exe", nullptr);
  if (!executable) return;
  if (const auto tree = tree_of(executable)) update::remove_leftovers(*tree);
  g_free(executable);
}

}  // namespace drovika::platform::gtk
