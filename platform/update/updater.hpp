#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drovika/platform/result.hpp"
#include "feed.hpp"
#include "trial.hpp"

namespace drovika::platform::update {

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // feed URLs, tried in order
  std::string public_key;              // base64 of a minisign public-key file
  std::optional<std::string> ca_file;  // authorities to trust instead of the system's
  std::string current_version;
  std::filesystem::path executable;  // the running program, as started
  std::function<void(std::string_view)> log;
  // However slowly the package arrives, its download ends by then.
  std::chrono::milliseconds download_deadline = std::chrono::minutes(20);
  std::chrono::milliseconds self_check_deadline = std::chrono::seconds(15);
  // Told of each step of the swap (trial.hpp).
  StepHook after_step = {};
};

// What the download reports, in this order: started once, progress per received chunk,
// finished once the package is complete (installation follows).
struct DownloadEvents {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::uint64_t chunk_length)> progress;
  std::function<void()> finished;
};

inline constexpr std::uint64_t kMaxFeedBytes = 256 * 1024;
inline constexpr std::uint64_t kMaxPackageBytes = 256ull * 1024 * 1024;
inline constexpr std::uint64_t kMaxUnpackedBytes = 1024ull * 1024 * 1024;
// A program's tree holds a handful of files.
inline constexpr std::uint64_t kMaxPackageEntries = 10000;

// The check and the installation; every step may run on a worker thread.
class Updater {
 public:
  explicit Updater(UpdaterSettings settings) : settings_(std::move(settings)) {}

  // A release newer than this program, or none (also when this installation is not ours to
  // update, or while this program's release is on trial: the log says why). An unreadable feed
  // or key is an error. `timeout` bounds the whole check.
  Result<std::optional<Release>> check(std::chrono::milliseconds timeout) const;

  // Downloads the release's package beside the installed tree, verifies its signature, unpacks
  // it, checks that its program runs on this machine and swaps it in. On failure the installed
  // tree is as it was.
  Status download_and_install(const Release& release, const DownloadEvents& events) const;

 private:
  void log(std::string_view text) const;
  std::string user_agent() const;

  UpdaterSettings settings_;
};

}  // namespace drovika::platform::update
