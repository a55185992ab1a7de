#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "update/direct_spawn.hpp"
#include "update/trial.hpp"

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

// What the test does to the watcher and says as the program, in turn.
struct Act {
  enum Kind { Up, Alive, Quiet, Stop, Resume, Close } kind;
  std::chrono::milliseconds span{};  // of Alive and Quiet
};

// A watcher in a process of its own, which the test stops and resumes as a paused virtual
// machine, a terminal's Ctrl-Z or a frozen cgroup would, while it plays the program.
class StoppableWatcher {
 public:
  explicit StoppableWatcher(const WatchTimes& times) {
    // The watcher ends once it has decided, while the program may still talk.
    ::signal(SIGPIPE, SIG_IGN);
    auto report = std::move(*make_pipe());
    auto verdict = std::move(*make_pipe());
    pid_ = ::fork();
    if (pid_ == 0) {
      report.write.reset();
      // Watching from now on: the test's stops come after this.
      (void)!::write(verdict.write.get(), "\n", 1);
      const Watched watched = follow_report(report.read.get(), times, true);
      const std::string told = watched.failure        ? *watched.failure
                               : watched.trial_passed ? "passed"
                                                      : "ended";
      (void)!::write(verdict.write.get(), told.data(), told.size());
      ::_exit(0);
    }
    report_ = std::move(report.write);
    verdict_ = std::move(verdict.read);
    char started = 0;
    (void)!::read(verdict_.get(), &started, 1);
  }
  ~StoppableWatcher() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    verdict();
  }

  void play(const std::vector<Act>& acts) {
    for (const auto& act : acts) {
      switch (act.kind) {
        case Act::Up:
          say("up\n");
          break;
        case Act::Alive:
          for (auto at = 0ms; at < act.span; at += 50ms) {
            say("alive\n");
            std::this_thread::sleep_for(50ms);
          }
          break;
        case Act::Quiet:
          std::this_thread::sleep_for(act.span);
          break;
        case Act::Stop:
          ::kill(pid_, SIGSTOP);
          break;
        case Act::Resume:
          ::kill(pid_, SIGCONT);
          break;
        case Act::Close:
          report_.reset();
          break;
      }
    }
  }

  // What the watcher decided, once it has.
  std::string verdict() {
    std::string told;
    std::array<char, 256> buffer{};
    for (ssize_t count; (count = ::read(verdict_.get(), buffer.data(), buffer.size())) > 0;)
      told.append(buffer.data(), static_cast<std::size_t>(count));
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return told;
  }

 private:
  void say(std::string_view line) { (void)!::write(report_.get(), line.data(), line.size()); }

  pid_t pid_ = -1;
  Descriptor report_;
  Descriptor verdict_;
};

struct StopCase {
  std::string name;
  std::vector<Act> acts;
  std::string verdict;  // its beginning
};

void PrintTo(const StopCase& each, std::ostream* out) { *out << each.name; }

class StoppedWatch : public ::testing::TestWithParam<StopCase> {};

// A trial judges the program's own silence. Stopped well past the silence bound together with
// the program, in either order of resumption, the watcher reads what the program said meanwhile
// and gives it a fresh bound; the program stopped alone has hung. The trial's time and the
// deadline to come up count only while the watcher runs.
TEST_P(StoppedWatch, OnlyTheProgramsOwnSilenceCounts) {
  StoppableWatcher watcher({.deadline = 3s, .trial = 4s, .silence = 3s});
  watcher.play(GetParam().acts);
  const std::string verdict = watcher.verdict();
  EXPECT_TRUE(verdict.starts_with(GetParam().verdict)) << verdict;
}

// Well past the silence bound, the stop-lateness and one of the watcher's sleeps together.
constexpr auto kStop = 8s;

INSTANTIATE_TEST_SUITE_P(
    Stops, StoppedWatch,
    ::testing::Values(StopCase{"WholeTreeWatcherResumedFirst",
                               {{Act::Up},
                                {Act::Alive, 500ms},
                                {Act::Stop},
                                {Act::Quiet, kStop},
                                {Act::Resume},
                                {Act::Quiet, 300ms},
                                {Act::Alive, 6s}},
                               "passed"},
                      StopCase{"WholeTreeProgramResumedFirst",
                               {{Act::Up},
                                {Act::Alive, 500ms},
                                {Act::Stop},
                                {Act::Quiet, kStop},
                                {Act::Alive, 1s},
                                {Act::Resume},
                                {Act::Alive, 6s}},
                               "passed"},
                      StopCase{"TheProgramAlone",
                               {{Act::Up}, {Act::Alive, 500ms}, {Act::Quiet, kStop}},
                               "the restarted program hung: silent for 3000 ms from "},
                      StopCase{"WholeTreeBeforeUp",
                               {{Act::Stop},
                                {Act::Quiet, kStop},
                                {Act::Resume},
                                {Act::Quiet, 300ms},
                                {Act::Up},
                                {Act::Alive, 6s}},
                               "passed"},
                      StopCase{"WatcherAloneLongerThanTheTrialThenACrash",
                               {{Act::Up},
                                {Act::Alive, 500ms},
                                {Act::Stop},
                                {Act::Alive, kStop},
                                {Act::Resume},
                                {Act::Alive, 500ms},
                                {Act::Close}},
                               "the restarted program ended abnormally "}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

}  // namespace
}  // namespace drovika::platform::update
