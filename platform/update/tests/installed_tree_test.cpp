#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "scratch.hpp"
#include "update/installed_tree.hpp"

namespace drovika::platform::update {
namespace {

using testing::read_file;
using testing::Scratch;
using testing::write_file;

void make_tree(const std::filesystem::path& tree, const std::string& version) {
  write_file(tree / "drovika-merchant", "program " + version);
  std::filesystem::permissions(tree / "drovika-merchant", std::filesystem::perms::owner_all);
  write_file(tree / "tree.json", R"({"version": ")" + version + R"("})");
}

class InstalledTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { make_tree(tree, "0.2.1"); }
  Scratch scratch;
  std::filesystem::path tree = scratch / "lib/drovika-merchant";
};

TEST_F(InstalledTreeTest, OnlyAnInstalledTreeIsUpdated) {
  const auto found = updatable_tree(tree / "drovika-merchant");
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_EQ(*found, tree);

  write_file(scratch / "build/desktop/drovika-merchant", "program");
  EXPECT_EQ(updatable_tree(scratch / "build/desktop/drovika-merchant").error().message,
            "this program does not run from an installed tree (" +
                (scratch / "build/desktop").string() + ")");
  EXPECT_FALSE(updatable_tree(tree / "other-name"));
}

// The Debian package's tree carries the mark; whoever runs the program, even root who could
// write there, leaves it to the package manager.
TEST_F(InstalledTreeTest, ASystemPackagesTreeIsNeverUpdated) {
  write_file(tree / "package-managed", "apt\n");
  const auto found = updatable_tree(tree / "drovika-merchant");
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().message, "the installed tree " + tree.string() +
                                       " belongs to a system package: its package manager "
                                       "updates it");
}

// As another user, the tree (the package manager's, say) cannot be written: no update.
TEST_F(InstalledTreeTest, ATreeThisUserCannotWriteIsNotUpdated) {
  if (::geteuid() != 0) {
    std::filesystem::permissions(
        tree, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(updatable_tree(tree / "drovika-merchant"));
    std::filesystem::permissions(tree, std::filesystem::perms::owner_all);
    return;
  }
  std::filesystem::permissions(scratch.root(), std::filesystem::perms::all);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const auto found = updatable_tree(tree / "drovika-merchant");
    const bool expected =
        !found && found.error().message.find("is not writable by this user") != std::string::npos;
    ::_exit(expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(InstalledTreeTest, ACandidateMustHoldTheExecutableAndTheAnnouncedVersion) {
  const auto candidate = scratch / "candidate";
  make_tree(candidate, "0.3.0");
  EXPECT_TRUE(check_tree(candidate, "0.3.0"));
  EXPECT_EQ(check_tree(candidate, "0.4.0").error().message,
            "the package holds version 0.3.0, not the announced 0.4.0");
  write_file(candidate / "tree.json", "{");
  EXPECT_EQ(check_tree(candidate, "0.3.0").error().message,
            "the package holds no readable tree.json");
  std::filesystem::permissions(candidate / "drovika-merchant", std::filesystem::perms::owner_read);
  EXPECT_EQ(check_tree(candidate, "0.3.0").error().message,
            "the package holds no executable drovika-merchant");
}

TEST_F(InstalledTreeTest, TheSwapKeepsTheOldTreeUntilTheTrialOfTheNewOneHasPassed) {
  auto staging = Staging::create(tree);
  ASSERT_TRUE(staging) << staging.error().message;
  EXPECT_EQ(staging->path().parent_path(), tree.parent_path());
  const auto candidate = staging->path() / "tree";
  make_tree(candidate, "0.3.0");
  EXPECT_FALSE(on_trial(tree));
  const auto swapped = swap_in(candidate, tree);
  ASSERT_TRUE(swapped) << swapped.error().message;
  EXPECT_EQ(read_file(tree / "drovika-merchant"), "program 0.3.0");
  EXPECT_EQ(read_file(previous_tree(tree) / "drovika-merchant"), "program 0.2.1");
  EXPECT_FALSE(std::filesystem::exists(candidate));
  EXPECT_TRUE(on_trial(tree));

  const auto staging_path = staging->path();
  { auto gone = std::move(*staging); }
  EXPECT_FALSE(std::filesystem::exists(staging_path));

  // A folder an interrupted update left behind goes; the old tree stays until the trial passes.
  auto stale = Staging::create(tree);
  const auto stale_path = stale->path();
  write_file(stale_path / "package.tar.gz", "x");
  remove_unfinished_updates(tree);
  EXPECT_FALSE(std::filesystem::exists(stale_path));
  EXPECT_TRUE(on_trial(tree));
  const auto kept = folder_identity(previous_tree(tree));
  ASSERT_TRUE(kept);
  remove_previous_tree(tree, *kept);
  EXPECT_FALSE(std::filesystem::exists(previous_tree(tree)));
  EXPECT_EQ(read_file(tree / "drovika-merchant"), "program 0.3.0");
}

// While 0.3.0 is on trial, 0.2.1 beside it is the only tree known to come up: 0.4.0 is refused,
// also when the old tree's place fills between the check and the move (another process's swap),
// and a trial's end removes only the tree it kept.
TEST_F(InstalledTreeTest, WhileAReleaseIsOnTrialNothingTakesThePlaceOfTheTreeKnownToComeUp) {
  auto staging = Staging::create(tree);
  ASSERT_TRUE(staging);
  make_tree(staging->path() / "0.3.0", "0.3.0");
  ASSERT_TRUE(swap_in(staging->path() / "0.3.0", tree));
  const auto kept = folder_identity(previous_tree(tree));
  ASSERT_TRUE(kept);
  const std::string refusal = "the release in " + tree.string() +
                              " is on trial: no other is installed before it has passed (the "
                              "tree known to come up stands at " +
                              previous_tree(tree).string() + ")";

  const auto next = staging->path() / "0.4.0";
  make_tree(next, "0.4.0");
  const Status refused = swap_in(next, tree);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, refusal);

  std::filesystem::rename(previous_tree(tree), staging->path() / "0.2.1");
  const NameExchange filled_meanwhile = [](const std::filesystem::path& a,
                                           const std::filesystem::path& b) {
    write_file(previous_tree(b) / "tree.json", R"({"version": "0.2.1"})");
    return exchange_names(a, b);
  };
  const Status raced = swap_in(next, tree, filled_meanwhile);
  ASSERT_FALSE(raced);
  EXPECT_EQ(raced.error().message, refusal);
  EXPECT_EQ(read_file(tree / "drovika-merchant"), "program 0.3.0");
  EXPECT_EQ(read_file(next / "drovika-merchant"), "program 0.4.0");
  EXPECT_EQ(read_file(previous_tree(tree) / "tree.json"), R"({"version": "0.2.1"})");

  // What stands beside the tree now is not the tree the trial began with: it stays.
  remove_previous_tree(tree, *kept);
  EXPECT_TRUE(on_trial(tree));
}

// A file system without RENAME_EXCHANGE, as the tests stand in for it.
bool no_exchange(const std::filesystem::path&, const std::filesystem::path&) {
  errno = EINVAL;
  return false;
}

TEST_F(InstalledTreeTest, WithoutAnExchangeInOneStepTheUpdateIsRefusedAndNothingMoves) {
  auto staging = Staging::create(tree);
  ASSERT_TRUE(staging);
  EXPECT_TRUE(check_atomic_swap(staging->path()));
  const std::string refusal = "the file system of " + tree.parent_path().string() +
                              " cannot swap the installed tree in one step (RENAME_EXCHANGE: "
                              "Invalid argument): the update is refused and nothing was changed";
  const Status probed = check_atomic_swap(staging->path(), no_exchange);
  ASSERT_FALSE(probed);
  EXPECT_EQ(probed.error().message, refusal);
  EXPECT_TRUE(std::filesystem::is_empty(staging->path()));

  const auto candidate = staging->path() / "tree";
  make_tree(candidate, "0.3.0");
  const Status swapped = swap_in(candidate, tree, no_exchange);
  ASSERT_FALSE(swapped);
  EXPECT_EQ(swapped.error().message, refusal);
  EXPECT_EQ(read_file(tree / "drovika-merchant"), "program 0.2.1");
  EXPECT_EQ(read_file(candidate / "drovika-merchant"), "program 0.3.0");
  EXPECT_FALSE(std::filesystem::exists(previous_tree(tree)));
}

TEST_F(InstalledTreeTest, ARollBackPutsTheOldTreeBackAndRefusesTheNewVersion) {
  EXPECT_EQ(roll_back(tree).error().message,
            "there is no previous tree to put back beside " + tree.string());
  auto staging = Staging::create(tree);
  const auto candidate = staging->path() / "tree";
  make_tree(candidate, "0.3.0");
  ASSERT_TRUE(swap_in(candidate, tree));
  EXPECT_EQ(refused_release(tree), std::nullopt);

  const Status back = roll_back(tree);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(read_file(tree / "drovika-merchant"), "program 0.2.1");
  EXPECT_FALSE(std::filesystem::exists(previous_tree(tree)));
  EXPECT_EQ(refused_release(tree), "0.3.0");
  // The old program, started again, removes leftovers: the refusal stays.
  remove_unfinished_updates(tree);
  EXPECT_EQ(refused_release(tree), "0.3.0");
  forget_refused_release(tree);
  EXPECT_EQ(refused_release(tree), std::nullopt);

  write_file(tree.parent_path() / "drovika-merchant.refused", "{");
  EXPECT_EQ(refused_release(tree), std::nullopt);
}

TEST_F(InstalledTreeTest, TheNewTreeIsWrittenToTheDiskBeforeTheSwap) {
  write_file(tree / "share/deep/notes.txt", "notes");
  EXPECT_TRUE(sync_tree(tree));
  EXPECT_FALSE(sync_tree(scratch / "missing"));
}

}  // namespace
}  // namespace drovika::platform::update
