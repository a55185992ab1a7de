#include "installed_tree.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <nlohmann/json.hpp>

namespace drovika::platform::update {
namespace {

constexpr std::string_view kStagingPrefix = ".drovika-merchant-update-";

std::string system_error_text() { return std::strerror(errno); }

bool writable(const std::filesystem::path& path) { return ::access(path.c_str(), W_OK) == 0; }

Status rename_path(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return Error{"cannot rename " + from.string() + " to " + to.string() + ": " +
                 system_error_text()};
  }
  return Status::ok();
}

}  // namespace

std::filesystem::path previous_tree(const std::filesystem::path& tree) {
  return tree.parent_path() / (tree.filename().string() + ".previous");
}

Result<std::filesystem::path> updatable_tree(const std::filesystem::path& executable) {
  const auto tree = executable.parent_path();
  std::error_code ec;
  if (executable.filename() != kTreeExecutable ||
      !std::filesystem::is_regular_file(tree / kTreeMarker, ec)) {
    return Error{"this program does not run from an installed tree (" + tree.string() + ")"};
  }
  // Checked before the rights: root may write a package's tree, yet must not replace it.
  if (std::filesystem::exists(tree / kPackageMarker, ec)) {
    return Error{"the installed tree " + tree.string() +
                 " belongs to a system package: its package manager updates it"};
  }
  if (!writable(tree) || !writable(tree.parent_path())) {
    return Error{"the installed tree " + tree.string() +
                 " is not writable by this user: its package manager updates it"};
  }
  return tree;
}

Result<Staging> Staging::create(const std::filesystem::path& tree) {
  std::string pattern = (tree.parent_path() / kStagingPrefix).string() + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    return Error{"cannot make a folder beside " + tree.string() + ": " + system_error_text()};
  }
  return Staging(std::filesystem::path(buffer.data()));
}

Staging::~Staging() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

Status check_tree(const std::filesystem::path& candidate, std::string_view version) {
  const auto executable = candidate / kTreeExecutable;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(executable, ec) ||
      ::access(executable.c_str(), X_OK) != 0) {
    return Error{"the package holds no executable " + std::string(kTreeExecutable)};
  }
  std::ifstream in(candidate / kTreeMarker);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto marker = nlohmann::json::parse(text, nullptr, false);
  if (!marker.is_object() || !marker.contains("version") || !marker["version"].is_string()) {
    return Error{"the package holds no readable " + std::string(kTreeMarker)};
  }
  if (marker["version"].get<std::string>() != version) {
    return Error{"the package holds version " + marker["version"].get<std::string>() +
                 ", not the announced " + std::string(version)};
  }
  return Status::ok();
}

Status swap_in(const std::filesystem::path& candidate, const std::filesystem::path& tree) {
  const auto previous = previous_tree(tree);
  std::error_code ec;
  std::filesystem::remove_all(previous, ec);
  if (ec) return Error{"cannot remove " + previous.string() + ": " + ec.message()};
  if (::renameat2(AT_FDCWD, candidate.c_str(), AT_FDCWD, tree.c_str(), RENAME_EXCHANGE) == 0) {
    // `candidate` now names the old tree; should it not move aside, it goes back in place.
    if (auto kept = rename_path(candidate, previous); !kept) {
      ::renameat2(AT_FDCWD, candidate.c_str(), AT_FDCWD, tree.c_str(), RENAME_EXCHANGE);
      return kept;
    }
    return Status::ok();
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return Error{"cannot swap " + candidate.string() + " with " + tree.string() + ": " +
                 system_error_text()};
  }
  // A file system without atomic exchange: two renames, undone if the second fails.
  if (auto moved = rename_path(tree, previous); !moved) return moved;
  if (auto placed = rename_path(candidate, tree); !placed) {
    if (!rename_path(previous, tree))
      return Error{placed.error().message + "; the old tree is at " + previous.string()};
    return placed;
  }
  return Status::ok();
}

void remove_leftovers(const std::filesystem::path& tree) {
  std::error_code ec;
  std::filesystem::remove_all(previous_tree(tree), ec);
  std::vector<std::filesystem::path> stale;
  for (auto entry = std::filesystem::directory_iterator(tree.parent_path(), ec);
       !ec && entry != std::filesystem::directory_iterator(); entry.increment(ec)) {
    if (entry->path().filename().string().starts_with(kStagingPrefix))
      stale.push_back(entry->path());
  }
  for (const auto& folder : stale) std::filesystem::remove_all(folder, ec);
}

}  // namespace drovika::platform::update
