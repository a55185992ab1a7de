#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display_claim.hpp"
#include "test_app.hpp"

namespace drovika::platform::gtk::testing {

// A private desktop for the whole test program: Xvfb on a free display (DisplayClaim), openbox, an
// XEmbed tray host (trayer), a session bus and XDG folders of its own. Started before GTK, ended
// by PID.
class DesktopSession {
 public:
  static DesktopSession& get();  // the running session; started by main()

  void start();
  void stop();

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path data_home() const { return root_ / "data"; }
  std::filesystem::path config_home() const { return root_ / "config"; }
  const std::string& bus_address() const { return bus_address_; }

 private:
  pid_t spawn(const std::vector<std::string>& argv, int* stdout_fd = nullptr,
              const std::vector<std::pair<std::string, std::string>>& env = {});
  void wait_for_window_manager();
  void wait_for_tray();

  std::optional<DisplayClaim> display_;
  std::unique_ptr<TemporaryDirectory> scratch_;
  std::filesystem::path root_;
  std::string bus_address_;
  std::vector<pid_t> children_;
};

}  // namespace drovika::platform::gtk::testing
