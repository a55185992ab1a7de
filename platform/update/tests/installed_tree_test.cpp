/*
 * Tests the checks around the installed tree. updatable_tree starts from the executable's path and
 * answers the tree an update would replace. It refuses a program outside an installed tree, a tree
 * marked package-managed and a tree this user cannot write. check_tree vets a candidate tree,
 * check_atomic_swap probes for a one-step exchange, and sync_tree flushes a tree to disk. Each
 * test starts from a tree at version 0.2.1 made by make_tree inside a scratch folder.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "scratch.hpp"
#include "update/installed_tree.hpp"

namespace drovika::platform::update {
namespace {

using testing::make_tree;
using testing::no_exchange;
using testing::read_file;
using testing::Scratch;
using testing::write_file;

class InstalledTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { make_tree(tree, "0.2.1"); }
  Scratch scratch;
  std::filesystem::path tree = scratch / "lib/drovika-merchant";
};

TEST_F(InstalledTreeTest, OnlyAnInstalledTreeIsUpdated) {
  // The tree answered is the executable's own folder.
  const auto found = updatable_tree(tree / "drovika-merchant");
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_EQ(*found, tree);

  // A program in a build folder is refused, and the message names that folder.
  write_file(scratch / "build/desktop/drovika-merchant", "program");
  EXPECT_EQ(updatable_tree(scratch / "build/desktop/drovika-merchant").error().message,
            "this program does not run from an installed tree (" +
                (scratch / "build/desktop").string() + ")");
  // A path in the tree under a name other than the program's is refused too.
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
  // Without root, the tree's write bit is taken from its owner, then given back so Scratch can
  // remove it afterwards.
  if (::geteuid() != 0) {
    std::filesystem::permissions(
        tree, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(updatable_tree(tree / "drovika-merchant"));
    std::filesystem::permissions(tree, std::filesystem::perms::owner_all);
    return;
  }
  // Root ignores permission bits, so a forked child switches to another user. The scratch root is
  // opened to all so that user can reach the tree.
  std::filesystem::permissions(scratch.root(), std::filesystem::perms::all);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // setgid must come first: once the uid is dropped, the gid can no longer be changed. Exit 2
    // means the switch failed; exit 1 means no refusal, or a refusal for another reason.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const auto found = updatable_tree(tree / "drovika-merchant");
    const bool expected =
        !found && found.error().message.find("is not writable by this user") != std::string::npos;
    ::_exit(expected ? 0 : 1);
  }
  int status = 0;
  // The parent passes only on a normal exit with status 0.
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
  // A tree.json that is not valid JSON.
  write_file(candidate / "tree.json", "{");
  EXPECT_EQ(check_tree(candidate, "0.3.0").error().message,
            "the package holds no readable tree.json");
  // Read-only drops the execute bit, so the program no longer counts as executable.
  std::filesystem::permissions(candidate / "drovika-merchant", std::filesystem::perms::owner_read);
  EXPECT_EQ(check_tree(candidate, "0.3.0").error().message,
            "the package holds no executable drovika-merchant");
}

TEST_F(InstalledTreeTest, WithoutAnExchangeInOneStepTheUpdateIsRefusedBeforeTheDownload) {
  auto staging = Staging::create(tree);
  ASSERT_TRUE(staging);
  EXPECT_TRUE(check_atomic_swap(staging->path()));
  const std::string refusal = "the file system of " + tree.parent_path().string() +
                              " cannot swap the installed tree in one step (RENAME_EXCHANGE: "
                              "Invalid argument): the update is refused and nothing was changed";
  // no_exchange makes the exchange step fail with EINVAL. The probe must answer the full refusal
  // and leave the staging folder as empty as it found it.
  const Status probed = check_atomic_swap(staging->path(), no_exchange);
  ASSERT_FALSE(probed);
  EXPECT_EQ(probed.error().message, refusal);
  EXPECT_TRUE(std::filesystem::is_empty(staging->path()));
}

TEST_F(InstalledTreeTest, TheNewTreeIsWrittenToTheDiskBeforeTheSwap) {
  write_file(tree / "share/deep/notes.txt", "notes");
  EXPECT_TRUE(sync_tree(tree));
  // A missing folder makes sync_tree fail.
  EXPECT_FALSE(sync_tree(scratch / "missing"));
}

}  // namespace
}  // namespace drovika::platform::update
