#include <glib.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "drovika/platform/app.hpp"
#include "gtk/main_thread.hpp"
#include "gtk/update_overrides.hpp"
#include "service_support.hpp"
#include "services.hpp"
#include "update/installed_tree.hpp"
#include "update/updater.hpp"

namespace drovika::platform::gtk {
namespace {

constexpr std::string_view kProgressEvent = "update-download-progress";
// Progress goes to the page in steps of at least this much (or at the end).
constexpr std::uint64_t kProgressStep = 64 * 1024;

void log_update(std::string_view text) {
  g_log("drovika-updater", G_LOG_LEVEL_MESSAGE, "%.*s", static_cast<int>(text.size()), text.data());
}

std::filesystem::path running_executable() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec);
}

std::vector<std::string> text_list(const nlohmann::json& value) {
  std::vector<std::string> texts;
  if (!value.is_array()) return texts;
  for (const auto& item : value) {
    if (item.is_string()) texts.push_back(item.get<std::string>());
  }
  return texts;
}

// Shared by the service and its worker jobs, which may outlive one call.
struct UpdaterState {
  explicit UpdaterState(update::UpdaterSettings settings) : updater(std::move(settings)) {}
  const update::Updater updater;
  std::mutex mutex;
  std::optional<update::Release> offer;  // the release the last check found
  bool installing = false;
};

nlohmann::json offer_json(const update::Release& release, const std::string& current) {
  return {{"version", release.version_text},
          {"currentVersion", current},
          {"notes", release.notes},
          {"date", release.date}};
}

// Sends the download's events to one window's page, from the worker thread.
class ProgressRelay {
 public:
  ProgressRelay(App& app, std::string label) : app_(app), label_(std::move(label)) {}

  update::DownloadEvents events() {
    return {.started =
                [this](std::optional<std::uint64_t> length) {
                  nlohmann::json data = nlohmann::json::object();
                  if (length) data["contentLength"] = *length;
                  send({{"event", "Started"}, {"data", data}});
                },
            .progress =
                [this](std::uint64_t chunk) {
                  pending_ += chunk;
                  if (pending_ >= kProgressStep) flush();
                },
            .finished =
                [this] {
                  flush();
                  send({{"event", "Finished"}});
                }};
  }

 private:
  void flush() {
    if (pending_ == 0) return;
    send({{"event", "Progress"}, {"data", {{"chunkLength", pending_}}}});
    pending_ = 0;
  }

  void send(nlohmann::json payload) {
    run_on_main([&app = app_, label = label_, payload = std::move(payload)] {
      (void)app.emit_to(label, kProgressEvent, payload);
    });
  }

  App& app_;
  std::string label_;
  std::uint64_t pending_ = 0;
};

Result<std::chrono::milliseconds> timeout_argument(const Invocation& invocation) {
  const Arguments arguments(invocation);
  const auto timeout = arguments.optional_number("timeout");
  if (!timeout) return timeout.error();
  if (!*timeout) return std::chrono::milliseconds(30000);
  const double milliseconds = **timeout;
  if (!(milliseconds > 0 && milliseconds <= 24.0 * 3600 * 1000)) {
    return arguments.out_of_range("timeout", arguments.value("timeout"),
                                  "a positive number of milliseconds up to one day");
  }
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(milliseconds)));
}

// Checks the feed, downloads and installs the offered release. A page listens to
// "update-download-progress" for the events of its download.
class Updater final : public Service {
 public:
  std::string_view name() const override { return "updater"; }

  void start(App& app) override {
    update::UpdaterSettings settings;
    const auto& plugins = app.context().plugin_settings;
    if (const auto found = plugins.find("updater");
        found != plugins.end() && found->second.is_object()) {
      settings.endpoints = text_list(found->second.value("endpoints", nlohmann::json::array()));
      if (const auto key = found->second.find("pubkey");
          key != found->second.end() && key->is_string()) {
        settings.public_key = key->get<std::string>();
      }
    }
    settings.current_version = app.context().version;
    settings.executable = running_executable();
    settings.log = log_update;
    apply_update_test_overrides(settings);
    // What an earlier update kept beside the tree goes once this program is up (relaunch.hpp).
    state_ = std::make_shared<UpdaterState>(std::move(settings));
  }

  void handle(std::string_view command, Invocation& invocation) override {
    if (!state_) return invocation.reject("the updater has not started");
    if (command == "check") {
      check(invocation);
    } else if (command == "download_and_install") {
      download_and_install(invocation);
    } else {
      invocation.reject(std::string(kNotSupported));
    }
  }

 private:
  void check(Invocation& invocation) {
    const auto timeout = timeout_argument(invocation);
    if (!timeout) return invocation.reject(timeout.error().message);
    const std::string current = invocation.app().context().version;
    answer_from_worker(invocation,
                       [state = state_, timeout = *timeout, current]() -> Result<nlohmann::json> {
                         auto release = state->updater.check(timeout);
                         if (!release) {
                           log_update("the update check failed: " + release.error().message);
                           return release.error();
                         }
                         std::scoped_lock lock(state->mutex);
                         state->offer = *release;
                         return *release ? offer_json(**release, current) : nlohmann::json(nullptr);
                       });
  }

  void download_and_install(Invocation& invocation) {
    std::optional<update::Release> release;
    {
      std::scoped_lock lock(state_->mutex);
      if (state_->installing) return invocation.reject("an update is already being installed");
      if (!state_->offer) return invocation.reject("no update is on offer: check first");
      release = state_->offer;
      state_->installing = true;
    }
    auto relay = std::make_shared<ProgressRelay>(invocation.app(), invocation.window_label());
    answer_from_worker(
        invocation,
        [state = state_, relay, release = std::move(*release)]() -> Result<nlohmann::json> {
          Status installed = Status::ok();
          try {
            installed = state->updater.download_and_install(release, relay->events());
          } catch (const std::exception& error) {
            installed = Error{error.what()};
          }
          {
            std::scoped_lock lock(state->mutex);
            state->installing = false;
            if (installed) state->offer.reset();
          }
          if (!installed) {
            log_update("the update to " + release.version_text +
                       " failed: " + installed.error().message);
            return installed.error();
          }
          log_update("installed " + release.version_text + "; it runs from the next start");
          return nlohmann::json(nullptr);
        });
  }

  std::shared_ptr<UpdaterState> state_;
};

}  // namespace

ServicePtr make_updater() { return std::make_unique<Updater>(); }

}  // namespace drovika::platform::gtk
