#pragma once

// The program as the shell runs it, on the in-memory fake: its five services,
// its grants and the real command dispatcher.

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "commands.hpp"
#include "fuzz_world.hpp"
#include "grants.hpp"
#include "testing/fake_platform.hpp"

namespace drovika::desktop::fuzz {

inline platform::Capability program_grants() {
  const auto table = compiled_grants();
  platform::Capability capability;
  for (auto pattern : table.window_patterns) capability.window_patterns.emplace_back(pattern);
  for (auto command : table.commands) capability.commands.emplace_back(command);
  for (auto scope : table.opener_url_scope) capability.opener_url_scope.emplace_back(scope);
  return capability;
}

// Command names worth trying: the granted ones and the given others (shell commands without a
// grant, malformed plugin names).
inline std::vector<std::string> command_names(std::initializer_list<const char*> others) {
  std::vector<std::string> names(others.begin(), others.end());
  for (auto command : compiled_grants().commands) names.emplace_back(command);
  return names;
}

// Built once per input; the fuzz target owns it and reaches its app through it.
inline std::unique_ptr<platform::RunnableApp> build_program(
    platform::fake::FakePlatform& platform) {
  static const platform::Capability grants = program_grants();
  auto builder = platform.create_builder();
  builder->register_service(platform.url_opener(true));
  builder->register_service(platform.notifications());
  builder->register_service(platform.autostart({"--autostart"}));
  builder->register_service(platform.process_control());
  builder->register_service(platform.updater());
  builder->set_command_handler(dispatch_command);
  platform::AppContext context;
  context.capability = grants;
  auto built = builder->build(context);
  if (!built) std::abort();
  return std::move(*built);
}

// The program of one input, in a world (windows, monitor, failures) made from its bytes.
class FuzzedProgram {
 public:
  explicit FuzzedProgram(FuzzedDataProvider& input) : app_(build_program(platform_)) {
    fill_world(input, runnable().app());
  }
  platform::fake::FakeRunnableApp& runnable() {
    return static_cast<platform::fake::FakeRunnableApp&>(*app_);
  }

 private:
  platform::fake::FakePlatform platform_;
  std::unique_ptr<platform::RunnableApp> app_;
};

}  // namespace drovika::desktop::fuzz
