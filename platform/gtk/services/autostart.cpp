/*
 * Answers the page's autostart commands: whether the login entry exists, creating it and removing
 * it. start records the identifier, product name and running executable's path, and handle's
 * commands use them to locate and render the entry through the autostart_entry functions. Each
 * command's Result becomes either the invocation's value or its rejection message, so start must
 * run before any command.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "autostart_entry.hpp"
#include "drovika/platform/app.hpp"
#include "service_support.hpp"
#include "services.hpp"

namespace drovika::platform::gtk {
namespace {

// The executable this process runs, so the entry survives a change of working folder or PATH.
std::string current_executable() {
  std::error_code ec;
  // On failure the path is empty, and enable then refuses.
  const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

class Autostart final : public Service {
 public:
  explicit Autostart(std::vector<std::string> launch_arguments)
      : launch_arguments_(std::move(launch_arguments)) {}

  std::string_view name() const override { return "autostart"; }

  void start(App& app) override {
    identifier_ = app.context().identifier;
    product_name_ = app.context().product_name;
    executable_ = current_executable();
  }

  // Any other command is rejected with kNotSupported.
  void handle(std::string_view command, Invocation& invocation) override {
    if (command == "is_enabled") {
      answer(invocation, is_enabled());
    } else if (command == "enable") {
      answer(invocation, enable());
    } else if (command == "disable") {
      answer(invocation, disable());
    } else {
      invocation.reject(std::string(kNotSupported));
    }
  }

 private:
  static void answer(Invocation& invocation, const Result<nlohmann::json>& outcome) {
    if (outcome) {
      invocation.resolve(*outcome);
    } else {
      invocation.reject(outcome.error().message);
    }
  }

  Result<nlohmann::json> is_enabled() const {
    auto path = autostart_entry_path(identifier_);
    if (!path) return path.error();
    std::error_code ec;
    // If exists fails, for example for lack of permission, it sets ec and answers false rather
    // than an error.
    return nlohmann::json(std::filesystem::exists(*path, ec));
  }

  Result<nlohmann::json> enable() const {
    if (executable_.empty()) return Error{"cannot find this program's executable"};
    auto path = autostart_entry_path(identifier_);
    if (!path) return path.error();
    // The entry starts the executable followed by the arguments given at construction.
    std::vector<std::string> command_line{executable_};
    command_line.insert(command_line.end(), launch_arguments_.begin(), launch_arguments_.end());
    auto entry = render_autostart_entry(product_name_, command_line);
    if (!entry) return entry.error();
    // write_file_atomically leaves an entry with identical content untouched.
    if (Status written = write_file_atomically(*path, *entry); !written) return written.error();
    return nlohmann::json(nullptr);
  }

  Result<nlohmann::json> disable() const {
    auto path = autostart_entry_path(identifier_);
    if (!path) return path.error();
    // An entry that is already gone counts as disabled.
    if (::unlink(path->c_str()) != 0 && errno != ENOENT) {
      return Error{"cannot remove " + path->string() + ": " + std::strerror(errno)};
    }
    return nlohmann::json(nullptr);
  }

  std::vector<std::string> launch_arguments_;
  std::string identifier_;
  std::string product_name_;
  std::string executable_;
};

}  // namespace

ServicePtr make_autostart(std::vector<std::string> launch_arguments) {
  return std::make_unique<Autostart>(std::move(launch_arguments));
}

}  // namespace drovika::platform::gtk
