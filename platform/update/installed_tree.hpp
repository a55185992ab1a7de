#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "drovika/platform/result.hpp"

namespace drovika::platform::update {

// The program's installed tree (<prefix>/lib/drovika-merchant): the executable and tree.json
// ({"version": ...}), replaced as a whole by an update.
inline constexpr std::string_view kTreeMarker = "tree.json";
inline constexpr std::string_view kTreeExecutable = "drovika-merchant";
// Present only in a tree a system package installed: its package manager updates it.
inline constexpr std::string_view kPackageMarker = "package-managed";

// The tree that holds `executable`, when this program may replace it; otherwise why not
// (not an installed tree, a system package's tree, or one this user cannot write).
Result<std::filesystem::path> updatable_tree(const std::filesystem::path& executable);

// A folder of its own beside the tree for one update (download and new tree); removed with
// everything in it when the object goes.
class Staging {
 public:
  static Result<Staging> create(const std::filesystem::path& tree);
  Staging(Staging&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  Staging& operator=(Staging&&) = delete;
  Staging(const Staging&) = delete;
  ~Staging();
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit Staging(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// Checks that `candidate` is a complete tree of `version`.
Status check_tree(const std::filesystem::path& candidate, std::string_view version);

// Exchanges two names in one step (RENAME_EXCHANGE); false, with errno telling why, when it
// cannot. The tests stand in for a file system without the exchange.
using NameExchange = bool (*)(const std::filesystem::path&, const std::filesystem::path&);
bool exchange_names(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether the file system under `folder` swaps two folders in one step: an update is refused
// where it does not, before anything is downloaded.
Status check_atomic_swap(const std::filesystem::path& folder,
                         NameExchange exchange = exchange_names);

// Writes every file and folder of `candidate` to the disk, so that a swapped-in tree is whole
// after a power cut.
Status sync_tree(const std::filesystem::path& candidate);

// A release is on trial while the tree before it stands beside it (<tree>.previous): that tree is
// then the only one known to come up. It goes once the new release has passed its trial, and
// comes back in place when the new release fails it.
bool on_trial(const std::filesystem::path& tree);

// Puts `candidate` in the place of `tree` with one exchange of the two names and keeps the old
// tree beside it (<tree>.previous) for the trial of the new release. There is no moment without
// an installed tree: a file system that cannot exchange two names refuses the update. Refused
// while a release is on trial: nothing ever takes the place of the tree known to come up.
Status swap_in(const std::filesystem::path& candidate, const std::filesystem::path& tree,
               NameExchange exchange = exchange_names);

// The new program did not come up: the old tree goes back in place with one exchange, the new
// one is removed, and its version is kept as refused (<tree>.refused) so that the program put
// back does not install it again.
Status roll_back(const std::filesystem::path& tree);

// The version a roll-back refused, if any.
std::optional<std::string> refused_release(const std::filesystem::path& tree);

// Which folder a name stands for, so that a tree is told from another put under its name.
struct FolderIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FolderIdentity&) const = default;
};
std::optional<FolderIdentity> folder_identity(const std::filesystem::path& folder);

// The trial passed: the tree kept beside `tree` for it goes, if it is still the one that stood
// there when the trial began (`kept`).
void remove_previous_tree(const std::filesystem::path& tree, FolderIdentity kept);
// Removes the folders of updates that never finished beside `tree`.
void remove_unfinished_updates(const std::filesystem::path& tree);
// Removes the refused version too: a release has come up since.
void forget_refused_release(const std::filesystem::path& tree);

std::filesystem::path previous_tree(const std::filesystem::path& tree);

}  // namespace drovika::platform::update
