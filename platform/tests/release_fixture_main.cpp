// A release whose program passes the updater's self-check but never comes up: started for real,
// it ends at once; with a file "hangs" in its tree it waits forever without a window; with a
// file "ends-after-up" it reports that it is up and then ends abnormally at once. Like every
// release, it first watches its own start while it is on trial. The update tests publish it to
// see the previous tree put back.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "update/candidate_check.hpp"
#include "update/restart_watch.hpp"

namespace {

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// As the program's log, with the time (ms since the epoch) for the tests' figures.
void log_watch(const std::string& text) {
  std::cerr << "drovika-updater-Message: " << text << " (at " << now_ms() << ")\n";
}

std::chrono::milliseconds milliseconds_of(const char* variable,
                                          std::chrono::milliseconds standard) {
  const char* text = std::getenv(variable);
  return text ? std::chrono::milliseconds(std::atoll(text)) : standard;
}

}  // namespace

int main(int argc, char** argv) {
  namespace update = drovika::platform::update;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe");
  const auto tree = executable.parent_path();
  const char* self_check = std::getenv(update::kSelfCheckVariable);
  if (self_check && std::string(self_check) == "1") {
    std::ifstream in(tree / "tree.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto marker = nlohmann::json::parse(text, nullptr, false);
    if (!marker.is_object() || !marker.value("version", nlohmann::json()).is_string()) return 2;
    std::cout << update::self_check_report(marker["version"].get<std::string>());
    return 0;
  }
  if (update::restart_watch_requested()) return update::watch_restart(log_watch);
  std::vector<std::string> command(argv, argv + argc);
  if (command.empty()) command.emplace_back();
  command[0] = executable.string();
  (void)update::watch_trial_start(
      command,
      {.deadline = milliseconds_of("DROVIKA_TEST_RESTART_DEADLINE_MS", std::chrono::seconds(60)),
       .trial = milliseconds_of("DROVIKA_TEST_TRIAL_MS", update::kTrialTime)},
      log_watch);

  std::cerr << "release fixture: started, and it will not come up\n";
  if (std::filesystem::exists(tree / "hangs")) {
    for (;;) ::pause();
  }
  if (std::filesystem::exists(tree / "ends-after-up")) {
    if (const char* report = std::getenv(update::kReportVariable)) {
      (void)!::write(std::atoi(report), "up\n", 3);
    }
    std::cerr << "release fixture: up, and it ends at " << now_ms() << "\n";
  }
  return 1;
}
