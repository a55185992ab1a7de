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

// Why an update is refused where the file system under `folder` cannot exchange two names
// (`failure`, the errno of the exchange).
Error no_atomic_swap(const std::filesystem::path& folder, int failure);

// Whether the file system under `folder` swaps two folders in one step: an update is refused
// where it does not, before anything is downloaded.
Status check_atomic_swap(const std::filesystem::path& folder,
                         NameExchange exchange = exchange_names);

// Writes every file and folder of `candidate` to the disk, so that a swapped-in tree is whole
// after a power cut.
Status sync_tree(const std::filesystem::path& candidate);

// Which folder a name stands for, so that a tree is told from another put under its name.
struct FolderIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FolderIdentity&) const = default;
};
std::optional<FolderIdentity> folder_identity(const std::filesystem::path& folder);

// Removes the staging folders beside `tree`: of updates that never finished, and of trees set
// aside to go.
void remove_unfinished_updates(const std::filesystem::path& tree);

// The version that `tree`'s tree.json names, if it names one.
std::optional<std::string> tree_version(const std::filesystem::path& tree);

// Writes a file, or a folder's entries (names added, removed or exchanged in it), to the disk.
Status sync_path(const std::filesystem::path& path);

}  // namespace drovika::platform::update
