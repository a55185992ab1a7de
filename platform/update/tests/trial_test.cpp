#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "scratch.hpp"
#include "update/trial.hpp"

namespace drovika::platform::update {
namespace {

using testing::make_tree;
using testing::no_exchange;
using testing::read_file;
using testing::Scratch;
using testing::write_file;

class TrialTest : public ::testing::Test {
 protected:
  void SetUp() override { make_tree(tree, "0.2.1"); }

  // A complete tree of `version` in a staging folder beside the installed one.
  std::filesystem::path candidate(const std::string& version) {
    auto made = Staging::create(tree);
    EXPECT_TRUE(made) << made.error().message;
    staging.push_back(std::move(*made));
    const auto folder = staging.back().path() / "tree";
    make_tree(folder, version);
    return folder;
  }

  // The names beside the installed tree, staging folders apart.
  std::vector<std::string> lib_folder() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tree.parent_path())) {
      const auto name = entry.path().filename().string();
      if (!name.starts_with(".drovika-merchant-update-")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  Scratch scratch;
  std::filesystem::path tree = scratch / "lib/drovika-merchant";
  std::vector<Staging> staging;
};

TEST_F(TrialTest, TheSwapKeepsTheOldTreeBesideUntilTheTrialHasPassed) {
  const auto next = candidate("0.3.0");
  EXPECT_FALSE(on_trial(tree));
  const auto swapped = swap_in(next, tree);
  ASSERT_TRUE(swapped) << swapped.error().message;
  EXPECT_EQ(read_file(tree / "drovika-merchant"), "program 0.3.0");
  EXPECT_EQ(read_file(previous_tree(tree) / "drovika-merchant"), "program 0.2.1");
  EXPECT_FALSE(std::filesystem::exists(next));
  EXPECT_TRUE(on_trial(tree));

  // Leftovers of an interrupted update go once the program is up; the old tree stays.
  auto stale = Staging::create(tree);
  const auto stale_path = stale->path();
  write_file(stale_path / "package.tar.gz", "x");
  remove_update_leftovers(tree);
  EXPECT_FALSE(std::filesystem::exists(stale_path));
  EXPECT_TRUE(on_trial(tree));

  pass_trial(tree, *folder_identity(previous_tree(tree)));
  EXPECT_FALSE(on_trial(tree));
  EXPECT_EQ(lib_folder(), std::vector<std::string>{"drovika-merchant"});
  EXPECT_EQ(read_file(tree / "drovika-merchant"), "program 0.3.0");
}

// While 0.3.0 is on trial, 0.2.1 beside it is the only tree known to come up: 0.4.0 is refused,
// and a trial's pass removes only the tree it kept.
TEST_F(TrialTest, WhileAReleaseIsOnTrialNothingTakesThePlaceOfTheTreeKnownToComeUp) {
  ASSERT_TRUE(swap_in(candidate("0.3.0"), tree));
  const auto kept = folder_identity(previous_tree(tree));
  ASSERT_TRUE(kept);
  const auto next = candidate("0.4.0");
  const Status refused = swap_in(next, tree);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "the release in " + tree.string() +
                " is on trial: no other is installed before it has passed (the tree known to "
                "come up stands at " +
                previous_tree(tree).string() + ")");
  EXPECT_EQ(read_file(tree / "drovika-merchant"), "program 0.3.0");
  EXPECT_EQ(read_file(previous_tree(tree) / "drovika-merchant"), "program 0.2.1");
  EXPECT_EQ(read_file(next / "drovika-merchant"), "program 0.4.0");

  // Another tree put in the old one's place since the trial began stays.
  std::filesystem::rename(previous_tree(tree), scratch / "elsewhere");
  make_tree(previous_tree(tree), "0.2.1");
  pass_trial(tree, *kept);
  EXPECT_TRUE(on_trial(tree));
}

TEST_F(TrialTest, WithoutAnExchangeInOneStepTheSwapMovesNothing) {
  const auto next = candidate("0.3.0");
  const Status swapped = swap_in(next, tree, {}, no_exchange);
  ASSERT_FALSE(swapped);
  EXPECT_EQ(swapped.error().message,
            "the file system of " + tree.parent_path().string() +
                " cannot swap the installed tree in one step (RENAME_EXCHANGE: Invalid "
                "argument): the update is refused and nothing was changed");
  EXPECT_EQ(read_file(tree / "drovika-merchant"), "program 0.2.1");
  EXPECT_EQ(read_file(next / "drovika-merchant"), "program 0.3.0");
  EXPECT_EQ(lib_folder(), std::vector<std::string>{"drovika-merchant"});
}

TEST_F(TrialTest, ARollBackPutsTheOldTreeBackAndRefusesTheNewVersion) {
  EXPECT_EQ(roll_back(tree).error().message,
            "there is no previous tree to put back beside " + tree.string());
  ASSERT_TRUE(swap_in(candidate("0.3.0"), tree));
  EXPECT_EQ(refused_release(tree), std::nullopt);

  const Status back = roll_back(tree);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(read_file(tree / "drovika-merchant"), "program 0.2.1");
  EXPECT_EQ(lib_folder(),
            (std::vector<std::string>{"drovika-merchant", "drovika-merchant.refused"}));
  EXPECT_EQ(refused_release(tree), "0.3.0");
  // The old program, started again, removes leftovers: the refusal stays until a trial passes.
  remove_update_leftovers(tree);
  EXPECT_EQ(refused_release(tree), "0.3.0");

  write_file(tree.parent_path() / "drovika-merchant.refused", "{");
  EXPECT_EQ(refused_release(tree), std::nullopt);
}

// Only a complete, older tree beside the installed one makes a trial: anything else there is
// no tree known to come up. It never becomes the tree put back, and goes once the program is up.
TEST_F(TrialTest, WhatStandsBesideAndIsNotKnownToComeUpGoesOnceTheProgramIsUp) {
  const auto previous = previous_tree(tree);
  const std::vector<std::pair<std::string, std::function<void()>>> cases = {
      {"a newer tree (a swap ended before its exchange)", [&] { make_tree(previous, "0.3.0"); }},
      {"the same release", [&] { make_tree(previous, "0.2.1"); }},
      {"a tree without its program",
       [&] { write_file(previous / "tree.json", R"({"version": "0.2.0"})"); }},
      {"a tree without a readable version",
       [&] {
         make_tree(previous, "0.2.0");
         write_file(previous / "tree.json", "{");
       }},
      {"a file", [&] { write_file(previous, "x"); }},
  };
  for (const auto& [name, arrange] : cases) {
    SCOPED_TRACE(name);
    arrange();
    EXPECT_FALSE(on_trial(tree));
    EXPECT_FALSE(roll_back(tree));
    EXPECT_EQ(read_file(tree / "drovika-merchant"), "program 0.2.1");
    remove_update_leftovers(tree);
    EXPECT_EQ(lib_folder(), std::vector<std::string>{"drovika-merchant"});
  }
  make_tree(previous, "0.2.0");
  EXPECT_TRUE(on_trial(tree));
  remove_update_leftovers(tree);
  EXPECT_EQ(read_file(previous / "drovika-merchant"), "program 0.2.0");
}

// The process ends (a power cut, the out-of-memory killer) right after one step of the swap of
// 0.2.1 for 0.3.0 or of its roll-back. The next start finds either 0.2.1 in place and nothing
// beside it once up, or 0.3.0 on trial with 0.2.1 beside it: never a release without a trial,
// never the tree known to come up removed.
TEST_F(TrialTest, AnEndAfterAnyStepOfASwapOrARollBackLeavesATreeKnownToComeUp) {
  struct Case {
    std::string step;
    bool rolled_back;  // the end comes in the roll-back after the swap
    bool trial;        // the next start is 0.3.0's trial
    std::optional<std::string> refused;
  };
  const std::vector<Case> cases = {
      {"swap:beside", false, false, std::nullopt}, {"swap:exchanged", false, true, std::nullopt},
      {"roll-back:refused", true, true, "0.3.0"},  {"roll-back:exchanged", true, false, "0.3.0"},
      {"roll-back:aside", true, false, "0.3.0"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.step);
    std::filesystem::remove_all(tree.parent_path());
    make_tree(tree, "0.2.1");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const StepHook end_there = [&](std::string_view step) {
        if (step == each.step) ::kill(::getpid(), SIGKILL);
      };
      auto folder = Staging::create(tree);
      make_tree(folder->path() / "tree", "0.3.0");
      if (!swap_in(folder->path() / "tree", tree, each.rolled_back ? StepHook() : end_there))
        ::_exit(2);
      if (each.rolled_back) (void)roll_back(tree, end_there);
      ::_exit(3);  // the step never came
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    EXPECT_EQ(on_trial(tree), each.trial);
    if (each.trial) {
      EXPECT_EQ(read_file(tree / "drovika-merchant"), "program 0.3.0");
      EXPECT_EQ(read_file(previous_tree(tree) / "drovika-merchant"), "program 0.2.1");
    } else {
      remove_update_leftovers(tree);
      EXPECT_EQ(read_file(tree / "drovika-merchant"), "program 0.2.1");
      std::vector<std::string> left = {"drovika-merchant"};
      if (each.refused) left.push_back("drovika-merchant.refused");
      EXPECT_EQ(lib_folder(), left);
    }
    EXPECT_EQ(refused_release(tree), each.refused);
  }
}

}  // namespace
}  // namespace drovika::platform::update
