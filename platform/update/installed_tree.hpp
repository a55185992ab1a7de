#pragma once

#include <filesystem>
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

// Puts `candidate` in the place of `tree` with one rename and keeps the old tree beside it
// (<tree>.previous) until the new program has started.
Status swap_in(const std::filesystem::path& candidate, const std::filesystem::path& tree);

// Run by the started program: removes what earlier updates left beside `tree`.
void remove_leftovers(const std::filesystem::path& tree);

std::filesystem::path previous_tree(const std::filesystem::path& tree);

}  // namespace drovika::platform::update
