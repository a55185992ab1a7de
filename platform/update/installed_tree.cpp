/*
 * Manages the folder this program runs from for a self-update. It finds the tree beside the
 * executable and refuses one marked as a system package or not writable. It makes staging folders
 * with a fixed prefix beside it, checks a candidate tree's executable and version marker, and
 * fsyncs every path. It probes whether the file system can exchange two names in one rename.
 * Staging sits in the tree's parent, so the tree and the candidate share a file system, which
 * renameat2 requires.
 */
#include "installed_tree.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <nlohmann/json.hpp>

namespace drovika::platform::update {
namespace {

// Shared by Staging::create and remove_unfinished_updates; the cleanup finds only folders named
// with this prefix.
constexpr std::string_view kStagingPrefix = ".drovika-merchant-update-";

std::string system_error_text() { return std::strerror(errno); }

bool writable(const std::filesystem::path& path) { return ::access(path.c_str(), W_OK) == 0; }

}  // namespace

// A missing or unreadable marker gives empty text, which parses to a discarded value and so to no
// version.
std::optional<std::string> tree_version(const std::filesystem::path& tree) {
  std::ifstream in(tree / kTreeMarker);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto marker = nlohmann::json::parse(text, nullptr, false);
  if (!marker.is_object() || !marker.contains("version") || !marker["version"].is_string())
    return std::nullopt;
  return marker["version"].get<std::string>();
}

Status sync_path(const std::filesystem::path& path) {
  // O_NOFOLLOW makes the open fail when the last component is a symbolic link. Opening a directory
  // read-only lets fsync persist its entries.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return Error{"cannot open " + path.string() + ": " + system_error_text()};
  const bool synced = ::fsync(fd) == 0;
  // errno is read before close, which could change it.
  const std::string failure = synced ? "" : system_error_text();
  ::close(fd);
  if (!synced) return Error{"cannot write " + path.string() + " to the disk: " + failure};
  return Status::ok();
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
  // The parent must be writable too, because staging folders are made there and names in it are
  // exchanged. access checks against the real user ID.
  if (!writable(tree) || !writable(tree.parent_path())) {
    return Error{"the installed tree " + tree.string() +
                 " is not writable by this user: its package manager updates it"};
  }
  return tree;
}

Result<Staging> Staging::create(const std::filesystem::path& tree) {
  // mkdtemp replaces the six X's in place, so it needs a mutable, null-terminated buffer. It
  // creates the folder with mode 0700.
  std::string pattern = (tree.parent_path() / kStagingPrefix).string() + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    return Error{"cannot make a folder beside " + tree.string() + ": " + system_error_text()};
  }
  return Staging(std::filesystem::path(buffer.data()));
}

Staging::~Staging() {
  // An empty path skips removal.
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

Status check_tree(const std::filesystem::path& candidate, std::string_view version) {
  const auto executable = candidate / kTreeExecutable;
  std::error_code ec;
  // The file must be regular and executable by this user.
  if (!std::filesystem::is_regular_file(executable, ec) ||
      ::access(executable.c_str(), X_OK) != 0) {
    return Error{"the package holds no executable " + std::string(kTreeExecutable)};
  }
  const auto found = tree_version(candidate);
  if (!found) return Error{"the package holds no readable " + std::string(kTreeMarker)};
  // Compared as text, so "0.3.0" and "v0.3.0" differ.
  if (*found != version) {
    return Error{"the package holds version " + *found + ", not the announced " +
                 std::string(version)};
  }
  return Status::ok();
}

bool exchange_names(const std::filesystem::path& a, const std::filesystem::path& b) {
  // Both names must exist. They are swapped in one step, so neither path is ever missing.
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

Error no_atomic_swap(const std::filesystem::path& folder, int failure) {
  return Error{"the file system of " + folder.string() +
               " cannot swap the installed tree in one step (RENAME_EXCHANGE: " +
               std::strerror(failure) + "): the update is refused and nothing was changed"};
}

// `exchange` is passed in, such as exchange_names. The probe uses two empty folders inside
// `folder`, and the error names `folder`'s parent.
Status check_atomic_swap(const std::filesystem::path& folder, NameExchange exchange) {
  const auto first = folder / "swap-check-a";
  const auto second = folder / "swap-check-b";
  std::error_code ec;
  std::filesystem::create_directory(first, ec);
  if (!ec) std::filesystem::create_directory(second, ec);
  if (ec) return Error{"cannot write in " + folder.string() + ": " + ec.message()};
  const bool exchanged = exchange(first, second);
  // Saved before the removals, which may overwrite errno.
  const int failure = errno;
  std::filesystem::remove(first, ec);
  std::filesystem::remove(second, ec);
  if (exchanged) return Status::ok();
  return no_atomic_swap(folder.parent_path(), failure);
}

Status sync_tree(const std::filesystem::path& candidate) {
  std::error_code ec;
  std::vector<std::filesystem::path> paths = {candidate};
  // Paths are gathered first, the candidate itself included, and synced afterwards. The first
  // failure stops the sync.
  for (auto entry = std::filesystem::recursive_directory_iterator(candidate, ec);
       !ec && entry != std::filesystem::recursive_directory_iterator(); entry.increment(ec))
    paths.push_back(entry->path());
  if (ec) return Error{"cannot read " + candidate.string() + ": " + ec.message()};
  for (const auto& path : paths) {
    if (auto synced = sync_path(path); !synced) return synced;
  }
  return Status::ok();
}

std::optional<FolderIdentity> folder_identity(const std::filesystem::path& folder) {
  struct stat status {};
  // lstat, so a symbolic link to a folder gives no identity. Device and inode together identify a
  // folder whatever its name.
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
  return FolderIdentity{.device = static_cast<std::uint64_t>(status.st_dev),
                        .inode = static_cast<std::uint64_t>(status.st_ino)};
}

void remove_unfinished_updates(const std::filesystem::path& tree) {
  std::error_code ec;
  std::vector<std::filesystem::path> stale;
  // Collected first and removed after the iteration, so removals do not disturb the directory
  // iterator. Removal errors are ignored.
  for (auto entry = std::filesystem::directory_iterator(tree.parent_path(), ec);
       !ec && entry != std::filesystem::directory_iterator(); entry.increment(ec)) {
    if (entry->path().filename().string().starts_with(kStagingPrefix))
      stale.push_back(entry->path());
  }
  for (const auto& folder : stale) std::filesystem::remove_all(folder, ec);
}

}  // namespace drovika::platform::update
