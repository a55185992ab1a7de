#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "drovika/platform/result.hpp"
#include "update/installed_tree.hpp"

namespace drovika::platform::update {

// The trial of a new release: its first start, until it has been up for the trial time and is
// still alive. Its rules, all kept here:
// - The swap puts the new tree in the installed tree's place and the tree before it beside it
//   (<tree>.previous) in one exchange of names. From then on the tree before is the only one
//   known to come up: nothing takes its place or removes it until the trial has passed.
// - A release is on trial while a complete, older tree stands beside it. Anything else there (a
//   swap ended before its exchange, a roll-back ended after it) is not known to come up and
//   goes once the program is up.
// - A watcher, this program's own executable, follows the report of the program on trial and
//   fails the trial when the program is not up within its deadline, ends abnormally (a crash, a
//   fatal error, a kill; quitting is no failure, and the next start is a trial again) or falls
//   silent beyond the silence bound. Only the program's own silence counts: time the watcher
//   itself was stopped does not (program_report.hpp).
// - A pass removes the tree kept beside (only the one that stood there when the trial began),
//   the folders of unfinished updates and the refusal. A failure puts the tree before back,
//   keeps the failed version as refused (<tree>.refused) so that it is not installed again, and
//   removes the failed tree.
// - While a release is on trial no other is installed: the check answers that there is none,
//   and a newer release comes at the first check after the trial.
// - A start that no watcher waits for while its release is on trial (the program ended between
//   the swap and the restart, or was started again meanwhile) gets a watcher of its own first.
// Every step of a swap and of a roll-back leaves, should the process end right after it, a tree
// known to come up and a trial for the release that has not passed one.

inline constexpr std::chrono::milliseconds kTrialTime = std::chrono::seconds(60);
// A program on trial says it is alive this often, and one silent for the bound has hung: its
// main loop has stopped. Held by legitimate work (a page dialog built under load, a busy start),
// the loop stays silent for seconds, never for half a minute.
inline constexpr std::chrono::milliseconds kAliveInterval = std::chrono::seconds(1);
inline constexpr std::chrono::milliseconds kSilenceBound = std::chrono::seconds(30);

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
// its trial, has ended as it should (the next start is a trial again), has ended abnormally or
// has hung. Every time is the watcher's own: spells when the watcher did not run count for
// nothing, and a watcher that finds it was stopped gives the program a fresh silence bound.
Watched follow_report(int report, const WatchTimes& times, bool on_trial);

// Told of each step of a swap or a roll-back by name once it is made ("swap:beside",
// "swap:exchanged", "roll-back:refused", "roll-back:exchanged", "roll-back:aside"): test builds
// end the process there.
using StepHook = std::function<void(std::string_view step)>;

std::filesystem::path previous_tree(const std::filesystem::path& tree);

bool on_trial(const std::filesystem::path& tree);

// Puts `candidate` (a complete tree of a newer release, written to the disk) in the place of
// `tree` for its trial: it moves beside the tree under the name of the tree before, only where
// nothing stands there, and one exchange of names swaps the two. Refused while anything stands
// beside the tree; a file system that cannot exchange two names refuses the update.
Status swap_in(const std::filesystem::path& candidate, const std::filesystem::path& tree,
               const StepHook& after_step = {}, NameExchange exchange = exchange_names);

// The trial failed: the release is refused, the tree before goes back in place with one
// exchange, and the failed tree is set aside and removed.
Status roll_back(const std::filesystem::path& tree, const StepHook& after_step = {});

// The trial passed: the tree kept beside `tree` for it goes if it is still the one that stood
// there when the trial began (`kept`), and so do the unfinished updates and the refusal.
void pass_trial(const std::filesystem::path& tree, FolderIdentity kept);

// Once a program not on trial is up: what stands beside its tree and is not known to come up
// goes, and so do the unfinished updates.
void remove_update_leftovers(const std::filesystem::path& tree);

// The version a roll-back refused, if any.
std::optional<std::string> refused_release(const std::filesystem::path& tree);

}  // namespace drovika::platform::update
