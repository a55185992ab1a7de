#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "update/direct_spawn.hpp"
#include "update/restart_watch.hpp"

namespace drovika::platform::update {
namespace {

using namespace std::chrono_literals;

// One step of a program's report: a pause, then what it says; "close" ends the program.
struct Step {
  std::chrono::milliseconds pause;
  std::string said;
};

std::vector<Step> alive_for(std::chrono::milliseconds span, std::chrono::milliseconds every) {
  std::vector<Step> steps;
  for (auto at = 0ms; at < span; at += every) steps.push_back({every, "alive\n"});
  return steps;
}

std::vector<Step> operator+(std::vector<Step> first, const std::vector<Step>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// Says `steps` on a pipe as a watched program would, and stays silent after them (the pipe open)
// unless the last step is "close".
class Program {
 public:
  explicit Program(std::vector<Step> steps) : pipe_(std::move(*make_pipe())) {
    writer_ = std::thread([this, steps = std::move(steps)] {
      for (const auto& step : steps) {
        std::this_thread::sleep_for(step.pause);
        if (step.said == "close") {
          pipe_.write.reset();
          return;
        }
        (void)!::write(pipe_.write.get(), step.said.data(), step.said.size());
      }
    });
  }
  ~Program() { writer_.join(); }
  int report() const { return pipe_.read.get(); }

 private:
  Pipe pipe_;
  std::thread writer_;
};

struct Passed {};
struct EndedNormally {};
using Outcome = std::variant<Passed, EndedNormally, std::string>;  // a failure: its beginning

TEST(RestartWatch, ATrialPassesOnlyForAProgramUpForTheTrialTimeAndAliveAfterIt) {
  // A silence bound far above the pauses of the programs that pass, so that a loaded machine
  // never stretches them into a hang.
  const WatchTimes times{.deadline = 10s, .trial = 800ms, .silence = 3s};
  struct Case {
    std::string name;
    std::vector<Step> steps;
    Outcome outcome;
    WatchTimes times;
    bool on_trial = true;
  };
  const std::vector<Case> cases = {
      {"alive through the trial", std::vector<Step>{{0ms, "up\n"}} + alive_for(1200ms, 20ms),
       Passed{}, times},
      {"held for a moment during the trial",
       std::vector<Step>{{0ms, "up\n"}, {300ms, "alive\n"}} + alive_for(900ms, 20ms), Passed{},
       times},
      {"quit during the trial (the tray's quit, a log-out's SIGTERM)",
       {{0ms, "up\n"}, {20ms, "alive\n"}, {50ms, "end\n"}},
       EndedNormally{},
       times},
      {"its main loop stops after up", std::vector<Step>{{0ms, "up\n"}} + alive_for(100ms, 20ms),
       "the restarted program hung: silent for 3000 ms from ", times},
      {"crashes after up",
       {{0ms, "up\n"}, {20ms, "alive\n"}, {20ms, "close"}},
       "the restarted program ended abnormally ",
       times},
      {"says something else",
       {{0ms, "up\n"}, {0ms, "ready\n"}},
       "the restarted program ended abnormally ",
       times},
      {"crashes before up",
       {{0ms, "close"}},
       "the restarted program ended before it was up",
       times},
      {"says it is alive before up",
       {{0ms, "alive\n"}},
       "the restarted program ended before it was up",
       times},
      {"never comes up",
       {},
       "the restarted program was not up within 300 ms",
       {.deadline = 300ms, .trial = 800ms, .silence = 3s}},
      {"a release before hangs were told, silent after up",
       {{0ms, "up\n"}},
       Passed{},
       {.deadline = 10s, .trial = 300ms, .silence = std::nullopt}},
      {"up, not on trial", {{0ms, "up\n"}}, EndedNormally{}, times, false},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    const Program program(each.steps);
    const Watched watched = follow_report(program.report(), each.times, each.on_trial);
    if (const auto* failure = std::get_if<std::string>(&each.outcome)) {
      ASSERT_TRUE(watched.failure);
      EXPECT_TRUE(watched.failure->starts_with(*failure)) << *watched.failure;
      EXPECT_FALSE(watched.trial_passed);
    } else {
      EXPECT_EQ(watched.failure, std::nullopt);
      EXPECT_EQ(watched.trial_passed, std::holds_alternative<Passed>(each.outcome));
    }
  }
}

}  // namespace
}  // namespace drovika::platform::update
