#include <glib.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "drovika/platform/app.hpp"
#include "gtk/update_overrides.hpp"
#include "install_job.hpp"
#include "service_support.hpp"
#include "services.hpp"
#include "update/updater.hpp"

namespace drovika::platform::gtk {
namespace {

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
  // The install under way, or the one that succeeded (this program then restarts into it).
  std::shared_ptr<InstallJob> job;
};

nlohmann::json offer_json(const update::Release& release, const std::string& current) {
  return {{"version", release.version_text},
          {"currentVersion", current},
          {"notes", release.notes},
          {"date", release.date}};
}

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
// "update-download-progress" for the events of its download, or of the one it joined.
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
    // What updates left beside the tree goes once this program is up (relaunch.hpp), and the
    // tree before a release on trial once the trial has passed (update/trial.hpp).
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
  // A page that starts while an install of this program runs (or once it is done) is offered
  // that release, marked "installing", and joins it with download_and_install.
  void check(Invocation& invocation) {
    const auto timeout = timeout_argument(invocation);
    if (!timeout) return invocation.reject(timeout.error().message);
    const std::string current = invocation.app().context().version;
    {
      std::scoped_lock lock(state_->mutex);
      if (state_->job) {
        auto offer = offer_json(state_->job->release(), current);
        offer["installing"] = true;
        return invocation.resolve(offer);
      }
    }
    workers_.answer(invocation,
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

  // A page that asks while an install runs (or after it succeeded) joins it.
  void download_and_install(Invocation& invocation) {
    std::shared_ptr<InstallJob> running;
    std::shared_ptr<InstallJob> created;
    {
      std::scoped_lock lock(state_->mutex);
      if (state_->job) {
        running = state_->job;
      } else {
        if (!state_->offer) return invocation.reject("no update is on offer: check first");
        created = state_->job = std::make_shared<InstallJob>(invocation.app(), *state_->offer);
      }
    }
    if (running) {
      return running->join(invocation.window_label(), std::make_shared<Invocation>(invocation));
    }
    install(invocation, created);
  }

  void install(Invocation& invocation, const std::shared_ptr<InstallJob>& job) {
    job->join(invocation.window_label(), nullptr);
    workers_.answer(invocation, [state = state_, job]() -> Result<nlohmann::json> {
      const auto& release = job->release();
      Status installed = Status::ok();
      try {
        installed = state->updater.download_and_install(release, job->events());
      } catch (const std::exception& error) {
        installed = Error{error.what()};
      }
      job->finish(installed);
      {
        std::scoped_lock lock(state->mutex);
        // A failed install is over; the offer stays for the next page start.
        if (installed)
          state->offer.reset();
        else
          state->job.reset();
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
  // A check and an install may run together; a page asks for one at a time.
  ServiceWorkers workers_{2, 4, "the updater is busy"};
};

}  // namespace

ServicePtr make_updater() { return std::make_unique<Updater>(); }

}  // namespace drovika::platform::gtk
