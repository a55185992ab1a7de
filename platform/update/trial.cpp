#include "update/trial.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "update/program_report.hpp"
#include "update/semver.hpp"

namespace drovika::platform::update {
namespace {

using Clock = ProgramReport::Clock;

std::int64_t milliseconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

void tell(const StepHook& after_step, std::string_view step) {
  if (after_step) after_step(step);
}

std::filesystem::path refused_mark(const std::filesystem::path& tree) {
  return tree.parent_path() / (tree.filename().string() + ".refused");
}

Error still_on_trial(const std::filesystem::path& tree) {
  return Error{"the release in " + tree.string() +
               " is on trial: no other is installed before it has passed (the tree known to "
               "come up stands at " +
               previous_tree(tree).string() + ")"};
}

bool stands(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Whether `older` is a complete tree of a release before the one in `newer`.
bool precedes(const std::filesystem::path& older, const std::filesystem::path& newer) {
  const auto before = tree_version(older);
  const auto after = tree_version(newer);
  if (!folder_identity(older) || !before || !after) return false;
  const auto first = parse_semantic_version(*before);
  const auto second = parse_semantic_version(*after);
  return first && second && *first < *second && check_tree(older, *before);
}

// Moves `folder` into a staging folder beside `tree` in one rename, so that nothing is ever
// left half removed under a tree's name, and removes it there. Whatever is left of it should
// the process end goes with the unfinished updates.
void discard(const std::filesystem::path& folder, const std::filesystem::path& tree,
             const StepHook& after_step = {}, std::string_view step = {}) {
  auto aside = Staging::create(tree);
  if (!aside || ::rename(folder.c_str(), (aside->path() / "tree").c_str()) != 0) return;
  tell(after_step, step);
}

Status write_refusal(const std::filesystem::path& tree, const std::string& version) {
  const auto mark = refused_mark(tree);
  const auto written = std::filesystem::path(mark.string() + ".new");
  {
    std::ofstream out(written, std::ios::binary | std::ios::trunc);
    out << nlohmann::json({{"version", version}}).dump();
    out.close();
    if (!out) return Error{"cannot write " + written.string()};
  }
  if (auto synced = sync_path(written); !synced) return synced;
  if (::rename(written.c_str(), mark.c_str()) != 0) {
    return Error{"cannot rename " + written.string() + " to " + mark.string() + ": " +
                 std::strerror(errno)};
  }
  return sync_path(tree.parent_path());
}

void forget_refused_release(const std::filesystem::path& tree) {
  std::error_code ec;
  std::filesystem::remove(refused_mark(tree), ec);
}

}  // namespace

Watched follow_report(int report_pipe, const WatchTimes& times, bool on_trial) {
  ProgramReport report(report_pipe);
  const auto up_deadline = report.now() + times.deadline;
  Heard first = report.next(up_deadline);
  while (first == Heard::Resumed) first = report.next(up_deadline);
  if (first != Heard::Up) {
    return {first == Heard::Silent ? "the restarted program was not up within " +
                                         std::to_string(times.deadline.count()) + " ms"
                                   : std::string("the restarted program ended before it was up")};
  }
  if (!on_trial) return {};
  const auto up_at = report.now();
  const auto trial_end = up_at + times.trial;
  // The program's last sign of life, or the watcher's own resumption: a silence that began
  // while the watcher was stopped too is not the program's.
  auto silent_since = up_at;
  for (;;) {
    const auto until = times.silence ? silent_since + *times.silence : trial_end;
    switch (report.next(until)) {
      case Heard::Resumed:
        silent_since = report.now();
        break;
      case Heard::Alive:
        silent_since = report.now();
        if (silent_since >= trial_end) return {.failure = std::nullopt, .trial_passed = true};
        break;
      case Heard::End:
        return {};
      case Heard::Silent:
        if (!times.silence) return {.failure = std::nullopt, .trial_passed = true};
        return {"the restarted program hung: silent for " + std::to_string(times.silence->count()) +
                " ms from " + std::to_string(milliseconds_between(up_at, silent_since)) +
                " ms after it was up"};
      case Heard::Up:
      case Heard::Closed:
        return {"the restarted program ended abnormally " +
                std::to_string(milliseconds_between(up_at, report.now())) + " ms after it was up"};
    }
  }
}

std::filesystem::path previous_tree(const std::filesystem::path& tree) {
  return tree.parent_path() / (tree.filename().string() + ".previous");
}

bool on_trial(const std::filesystem::path& tree) { return precedes(previous_tree(tree), tree); }

Status swap_in(const std::filesystem::path& candidate, const std::filesystem::path& tree,
               const StepHook& after_step, NameExchange exchange) {
  const auto previous = previous_tree(tree);
  // Only where nothing stands: nothing is ever removed or replaced.
  if (::renameat2(AT_FDCWD, candidate.c_str(), AT_FDCWD, previous.c_str(), RENAME_NOREPLACE) != 0) {
    const int failure = errno;
    if (failure == EEXIST && on_trial(tree)) return still_on_trial(tree);
    if (failure == EINVAL || failure == ENOSYS) return no_atomic_swap(tree.parent_path(), failure);
    return Error{"cannot move the new tree beside " + tree.string() + " to " + previous.string() +
                 ": " + std::strerror(failure)};
  }
  tell(after_step, "swap:beside");
  if (!exchange(previous, tree)) {
    const int failure = errno;
    ::rename(previous.c_str(), candidate.c_str());
    if (failure == EINVAL || failure == ENOSYS) return no_atomic_swap(tree.parent_path(), failure);
    return Error{"cannot swap the new tree with " + tree.string() + ": " + std::strerror(failure)};
  }
  tell(after_step, "swap:exchanged");
  return sync_path(tree.parent_path());
}

Status roll_back(const std::filesystem::path& tree, const StepHook& after_step) {
  const auto previous = previous_tree(tree);
  if (!on_trial(tree))
    return Error{"there is no previous tree to put back beside " + tree.string()};
  // Refused before anything moves: a roll-back that ends before its exchange leaves the release
  // on trial again, and one that ends after it never has it installed again. A refusal that
  // cannot be written still lets the tree known to come up go back.
  if (const auto refused = tree_version(tree)) (void)write_refusal(tree, *refused);
  tell(after_step, "roll-back:refused");
  if (!exchange_names(previous, tree))
    return Error{"cannot put " + previous.string() + " back: " + std::strerror(errno)};
  tell(after_step, "roll-back:exchanged");
  // `previous` now names the release that did not come up.
  discard(previous, tree, after_step, "roll-back:aside");
  return sync_path(tree.parent_path());
}

void pass_trial(const std::filesystem::path& tree, FolderIdentity kept) {
  const auto previous = previous_tree(tree);
  if (folder_identity(previous) == kept) discard(previous, tree);
  remove_unfinished_updates(tree);
  forget_refused_release(tree);
}

void remove_update_leftovers(const std::filesystem::path& tree) {
  const auto previous = previous_tree(tree);
  if (stands(previous) && !on_trial(tree)) discard(previous, tree);
  remove_unfinished_updates(tree);
}

std::optional<std::string> refused_release(const std::filesystem::path& tree) {
  std::ifstream in(refused_mark(tree));
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto mark = nlohmann::json::parse(text, nullptr, false);
  if (!mark.is_object() || !mark.contains("version") || !mark["version"].is_string())
    return std::nullopt;
  return mark["version"].get<std::string>();
}

}  // namespace drovika::platform::update
