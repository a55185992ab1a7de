/*
 * Builds the application and runs it. Platform services and event hooks are registered on a
 * builder. The application context is built on a separate thread with an 8 MiB stack, and the app
 * is then built from that context with its event loop running on the calling thread. Each failing
 * step writes one line to the start-up's error stream and returns kStartupFailureStatus.
 * run_on_thread_with_stack is the real runner, built on pthreads.
 */
#include "run.hpp"

#include <pthread.h>

#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "commands.hpp"
#include "second_start.hpp"
#include "setup.hpp"

namespace drovika::desktop {

namespace {

constexpr std::string_view kContextFailedLine =
    "the generated application context failed during its creation\n";

// This is the pthread entry point. Its argument is the caller's std::function, which stays alive
// because the caller joins the thread before it returns.
void* run_body(void* body) {
  (*static_cast<const std::function<void()>*>(body))();
  return nullptr;
}

void register_services(platform::Platform& platform, platform::AppBuilder& builder) {
  builder.register_service(platform.url_opener(/*intercept_links=*/true));
  builder.register_service(platform.notifications());
  builder.register_service(platform.autostart({std::string(kAutostartArgument)}));
  builder.register_service(platform.process_control());
  builder.register_service(platform.updater());
}

int fail(std::ostream& errors, std::string_view text) {
  errors << text << std::flush;
  return kStartupFailureStatus;
}

}  // namespace

platform::Status run_on_thread_with_stack(std::size_t stack_bytes,
                                          const std::function<void()>& body) {
  pthread_attr_t attributes;
  int code = pthread_attr_init(&attributes);
  if (code == 0) {
    code = pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread;
    if (code == 0) {
      // pthread_create takes a plain void*. run_body only calls the function through a const
      // pointer.
      code =
          pthread_create(&thread, &attributes, run_body, const_cast<std::function<void()>*>(&body));
    }
    // The attributes are released whether or not the thread started. A started thread is joined
    // before returning, so `body` and everything it captured by reference outlive it.
    pthread_attr_destroy(&attributes);
    if (code == 0) {
      pthread_join(thread, nullptr);
      return platform::Status::ok();
    }
  }
  // Reached when init, setting the stack size or creating the thread fails. The text is the
  // system's message followed by the numeric code.
  return platform::Error{std::system_category().message(code) + " (os error " +
                         std::to_string(code) + ")"};
}

int run(const Startup& startup) {
  auto builder = startup.platform.create_builder();
  register_services(startup.platform, *builder);
  builder->set_setup_hook(setup_app);
  builder->add_menu_event_handler(handle_menu_event);
  builder->set_command_handler(dispatch_command);
  builder->set_second_start_handler(handle_second_start);

  AssetTable table = startup.asset_table();
  std::optional<platform::AppContext> context;
  std::string builder_failure;
  // No exception leaves the thread body: its text is carried back in builder_failure, and the
  // captures by reference are valid because the runner waits for the body to end.
  const auto started = startup.run_on_thread(kConfigurationThreadStack, [&] {
    try {
      context = startup.build_context(std::move(table));
    } catch (const std::exception& error) {
      builder_failure = error.what();
    } catch (...) {
      builder_failure = "unknown failure";
    }
  });
  if (!started) {
    return fail(startup.errors,
                "unable to create thread with 8MiB stack: " + started.error().message + "\n");
  }
  // An empty context after a successful start means the body threw. If a runner never called the
  // body, builder_failure is empty and the output starts with a bare line break.
  if (!context)
    return fail(startup.errors, builder_failure + "\n" + std::string(kContextFailedLine));

  auto app = builder->build(std::move(*context));
  if (!app) {
    return fail(startup.errors,
                "error while running Drovika merchant desktop: " + app.error().message + "\n");
  }
  const auto exit_code = (*app)->run();
  if (!exit_code) {
    return fail(startup.errors, "Failed to setup app: " + exit_code.error().message + "\n");
  }
  return *exit_code;
}

int entry_point(platform::Platform& platform) {
  return run(Startup{.platform = platform, .errors = std::cerr});
}

}  // namespace drovika::desktop
