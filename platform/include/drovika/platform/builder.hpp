#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drovika/platform/app.hpp"
#include "drovika/platform/context.hpp"
#include "drovika/platform/invocation.hpp"
#include "drovika/platform/result.hpp"
#include "drovika/platform/service.hpp"
#include "drovika/platform/tray.hpp"

namespace drovika::platform {

using SetupHook = std::function<Status(App&)>;
using MenuEventHandler = std::function<void(App&, const MenuEvent&)>;
// Every page call whose name does not begin with "plugin:"; returns whether
// it was handled (answered). Unhandled calls are rejected "Command <name> not found".
using CommandHandler = std::function<bool(Invocation&)>;
// The program was started again for the same user and data folder: that start
// ended at once and handed over its command-line arguments (program name left out).
using SecondStartHandler = std::function<void(App&, const std::vector<std::string>& arguments)>;

// An application that has been built and whose event loop can run.
class RunnableApp {
 public:
  virtual ~RunnableApp() = default;
  // Runs the event loop on the calling thread: creates the configured windows,
  // calls the setup hook, then dispatches events until exit. Returns the exit
  // code, or an error when creating a configured window or setup failed; a
  // setup failure reads "error encountered during setup hook: <its error>".
  virtual Result<int> run() = 0;
};

class AppBuilder {
 public:
  virtual ~AppBuilder() = default;
  virtual void register_service(ServicePtr service) = 0;
  virtual void set_setup_hook(SetupHook hook) = 0;
  virtual void add_menu_event_handler(MenuEventHandler handler) = 0;
  virtual void set_command_handler(CommandHandler handler) = 0;
  virtual void set_second_start_handler(SecondStartHandler handler) = 0;
  // A start while another process of the program runs on the same data folder
  // hands over to it: the app it builds runs no event loop and answers 0.
  virtual Result<std::unique_ptr<RunnableApp>> build(AppContext context) = 0;
};

// The platform's factories: one per backend (GTK, in-memory fake).
class Platform {
 public:
  virtual ~Platform() = default;
  virtual std::unique_ptr<AppBuilder> create_builder() = 0;

  // The operating system's services, registered by the program in its order.
  virtual ServicePtr url_opener(bool intercept_links) = 0;
  virtual ServicePtr notifications() = 0;
  virtual ServicePtr autostart(std::vector<std::string> launch_arguments) = 0;
  virtual ServicePtr process_control() = 0;
  virtual ServicePtr updater() = 0;
};

}  // namespace drovika::platform
