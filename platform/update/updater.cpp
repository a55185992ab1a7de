/*
 * Finds a newer signed release in the update feeds and installs it beside the running program's
 * tree. `check` validates the running version, the key and the updatable tree, then tries each
 * endpoint in order under one shared deadline; the first feed fetched decides the answer.
 * `download_and_install` verifies again, streams the package into a staging folder beside the
 * tree, checks the signature over the whole file before unpacking, checks the unpacked tree and
 * runs its program, then syncs it and hands it to `swap_in`. Both read only `settings_` and keep
 * no state between calls.
 */
#include "updater.hpp"

#include <fstream>

#include "candidate_check.hpp"
#include "https_fetch.hpp"
#include "installed_tree.hpp"
#include "minisign.hpp"
#include "package_archive.hpp"
#include "release_comment.hpp"
#include "semver.hpp"
#include "trial.hpp"

namespace drovika::platform::update {

void Updater::log(std::string_view text) const {
  if (settings_.log) settings_.log(text);
}

std::string Updater::user_agent() const { return "Drovika-Merchant/" + settings_.current_version; }

Result<std::optional<Release>> Updater::check(std::chrono::milliseconds timeout) const {
  const auto current = parse_semantic_version(settings_.current_version);
  if (!current) return Error{"this program's version is not a semantic version"};
  const auto key = parse_public_key(settings_.public_key);
  if (!key) return key.error();
  const auto tree = updatable_tree(settings_.executable);
  // A tree that is not ours to update is logged and answered with no release, not an error; a bad
  // version or key before it still fails.
  if (!tree) {
    log("no update: " + tree.error().message);
    return std::optional<Release>{};
  }
  if (settings_.endpoints.empty()) return Error{"no update feed is configured"};
  if (timeout <= std::chrono::milliseconds::zero())
    return Error{"the update check needs a positive time-out"};

  // The time-out bounds the whole check, however many feeds it tries.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Keeps the last fetch error, so an unreachable feed passes on to the next and is reported only
  // if none answers.
  std::optional<Error> failure;
  for (const auto& endpoint : settings_.endpoints) {
    // Rounded up: 0.4 ms left becomes 1 ms and the feed is still tried; only a deadline already
    // passed stops the loop.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) break;
    auto text = fetch_text({.url = endpoint,
                            .max_bytes = kMaxFeedBytes,
                            .timeout = left,
                            .ca_file = settings_.ca_file,
                            .user_agent = user_agent()});
    if (!text) {
      failure = text.error();
      continue;
    }
    auto release = parse_feed(*text, this_platform());
    // Once a feed is fetched, a malformed feed or signature is returned at once rather than trying
    // the next endpoint.
    if (!release) return release.error();
    const auto signature = parse_signature(release->signature);
    if (!signature) return signature.error();
    // Written as not-greater, so a feed offering this very version, e.g. 2.1.0 against 2.1.0, is
    // no update.
    if (!(release->version > *current)) {
      log("no update: the feed offers " + release->version_text + " and this is " +
          settings_.current_version);
      return std::optional<Release>{};
    }
    // The signed comment says which release the package is, before anything is downloaded.
    const auto comment = verify_trusted_comment(*key, *signature);
    if (!comment) return comment.error();
    if (auto named = check_release_comment(*comment, release->version_text, this_platform());
        !named)
      return named.error();
    // Compared as exact text after the signed comment has been checked, so only the release a
    // roll-back refused is turned away.
    if (refused_release(*tree) == release->version_text) {
      return Error{"the release " + release->version_text +
                   " did not start on this machine and was put back: it is not installed again"};
    }
    if (on_trial(*tree)) {
      log("no update now: the release " + settings_.current_version + " is on trial, and " +
          release->version_text + " is installed at the first check after it has passed");
      return std::optional<Release>{};
    }
    return std::optional<Release>{std::move(*release)};
  }
  // With no feed fetched, the last fetch error wins; the time-out message stands only when the
  // deadline passed before any attempt failed.
  return failure.value_or(Error{"the update check ran out of time"});
}

Status Updater::download_and_install(const Release& release, const DownloadEvents& events) const {
  const auto key = parse_public_key(settings_.public_key);
  if (!key) return key.error();
  const auto signature = parse_signature(release.signature);
  if (!signature) return signature.error();
  const auto tree = updatable_tree(settings_.executable);
  if (!tree) return tree.error();
  auto staging = Staging::create(*tree);
  if (!staging) return staging.error();
  // Probed before the download, so a file system that cannot exchange names refuses the update
  // before up to 256 MiB arrive.
  if (auto swappable = check_atomic_swap(staging->path()); !swappable) return swappable;

  const auto package = staging->path() / "package.tar.gz";
  {
    std::ofstream out(package, std::ios::binary | std::ios::trunc);
    if (!out) return Error{"cannot write " + package.string()};
    const FetchObserver observer{
        .started = events.started, .chunk = [&](std::string_view chunk) -> Status {
          out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
          if (!out) return Error{"cannot write " + package.string()};
          if (events.progress) events.progress(chunk.size());
          return Status::ok();
        }};
    if (auto fetched = fetch({.url = release.url,
                              .max_bytes = kMaxPackageBytes,
                              .timeout = settings_.download_deadline,
                              .ca_file = settings_.ca_file,
                              .user_agent = user_agent()},
                             observer);
        !fetched) {
      return fetched;
    }
    // Closing flushes, so a write that fails only at the flush is caught here, before `finished`
    // is reported.
    out.close();
    if (!out) return Error{"cannot write " + package.string()};
  }
  if (events.finished) events.finished();

  // Nothing of the package is unpacked before its signature holds.
  const auto comment = verify_file(*key, *signature, package);
  if (!comment) return comment.error();
  if (auto named = check_release_comment(*comment, release.version_text, this_platform()); !named)
    return named;
  log("installing " + release.version_text + " (" + *comment + ")");
  const auto candidate = staging->path() / "tree";
  std::error_code ec;
  std::filesystem::create_directory(candidate, ec);
  if (ec) return Error{"cannot create " + candidate.string() + ": " + ec.message()};
  if (auto unpacked = unpack_package(
          package, candidate, {.max_bytes = kMaxUnpackedBytes, .max_entries = kMaxPackageEntries});
      !unpacked)
    return unpacked;
  // The unpacked tree must be complete for exactly this release's version before its program is
  // trusted to run.
  if (auto complete = check_tree(candidate, release.version_text); !complete) return complete;
  // Put in place only if its program runs here: a release that cannot start would leave no
  // program to start.
  const auto program = candidate / kTreeExecutable;
  if (auto runs = check_program_for_this_machine(program); !runs) return runs;
  if (auto runs = run_self_check(program, release.version_text, settings_.self_check_deadline);
      !runs)
    return runs;
  // Synced first, so the tree's contents are on disk before its name takes the installed tree's
  // place.
  if (auto synced = sync_tree(candidate); !synced) return synced;
  return swap_in(candidate, *tree, settings_.after_step);
}

}  // namespace drovika::platform::update
