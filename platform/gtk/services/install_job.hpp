#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "drovika/platform/app.hpp"
#include "drovika/platform/invocation.hpp"
#include "update/updater.hpp"

namespace drovika::platform::gtk {

inline constexpr std::string_view kUpdateProgressEvent = "update-download-progress";

// One download and installation of a release, shared by every page that asks for it while it
// runs: a page that reloads during an install (an environment switch reloads every window)
// joins it instead of being refused, gets what the download has reported so far and then the
// rest of its events, and its outcome, so that the restart follows whichever page asked.
class InstallJob : public std::enable_shared_from_this<InstallJob> {
 public:
  InstallJob(App& app, update::Release release) : app_(app), release_(std::move(release)) {}

  const update::Release& release() const { return release_; }

  // Main thread. The page of `label` gets the events of the download so far (one "Started", one
  // "Progress" with every byte received, "Finished"), then each later one. `waiting`, when
  // given, is answered with the outcome: at once when the job has ended.
  void join(const std::string& label, std::shared_ptr<Invocation> waiting);

  // For the updater on its worker thread: relays the download's events to the joined pages.
  update::DownloadEvents events();

  // Worker thread, once: the installation's outcome, for every page that joined and waits.
  void finish(const Status& outcome);

 private:
  struct Told {
    bool started = false;
    std::optional<std::uint64_t> content_length;
    std::uint64_t received = 0;
    bool finished = false;
  };

  void tell_progress();
  void tell(nlohmann::json payload, const std::function<void(Told&)>& record);
  void deliver(std::uint64_t sequence, const nlohmann::json& payload);
  static std::vector<nlohmann::json> summary(const Told& told);

  App& app_;
  const update::Release release_;
  std::uint64_t unsent_ = 0;  // worker thread only: bytes not yet reported

  std::mutex mutex_;
  Told told_;
  std::uint64_t sequence_ = 0;  // of the last event told
  // Each joined page's label and the last event it has been given.
  std::map<std::string, std::uint64_t> pages_;
  std::vector<std::shared_ptr<Invocation>> waiting_;
  std::optional<Status> outcome_;
};

}  // namespace drovika::platform::gtk
