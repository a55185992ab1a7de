// Drives the shell's call router with the program's grants, the fake's
// services and the real dispatcher: any command name, origin, window and
// argument answers exactly once, and nothing non-finite reaches a window.

#include <array>
#include <cstdlib>
#include <string>

#include "commands.hpp"
#include "fuzz_world.hpp"
#include "grants.hpp"
#include "setup.hpp"
#include "testing/fake_platform.hpp"

namespace {

using drovika::platform::AppContext;
using drovika::platform::Capability;

Capability program_grants() {
  const auto table = drovika::desktop::compiled_grants();
  Capability capability;
  for (auto pattern : table.window_patterns) capability.window_patterns.emplace_back(pattern);
  for (auto command : table.commands) capability.commands.emplace_back(command);
  for (auto scope : table.opener_url_scope) capability.opener_url_scope.emplace_back(scope);
  return capability;
}

std::vector<std::string> known_names() {
  std::vector<std::string> names = {"show_main",
                                    "show_details",
                                    "phone_keypad_press",
                                    "place_floating_window",
                                    "nudge_floating_window",
                                    "reset_floating_layout",
                                    "plugin:",
                                    "plugin:|",
                                    "plugin:window",
                                    "plugin:nothing|here"};
  for (auto command : drovika::desktop::compiled_grants().commands) names.emplace_back(command);
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Capability grants = program_grants();
  static const std::vector<std::string> names = known_names();
  FuzzedDataProvider input(data, size);

  drovika::platform::fake::FakePlatform platform;
  auto builder = platform.create_builder();
  builder->register_service(platform.url_opener(true));
  builder->register_service(platform.notifications());
  builder->register_service(platform.autostart({"--autostart"}));
  builder->register_service(platform.process_control());
  builder->register_service(platform.updater());
  builder->set_command_handler(drovika::desktop::dispatch_command);
  AppContext context;
  context.capability = grants;
  auto built = builder->build(context);
  if (!built) std::abort();
  auto& runnable = static_cast<drovika::platform::fake::FakeRunnableApp&>(**built);
  drovika::desktop::fuzz::fill_world(input, runnable.app());

  static constexpr std::array<const char*, 5> kPages = {
      "drovika://app/index.html?window=main", "drovika://app", "drovika://app.evil/",
      "http://localhost:5174/", "https://example.org/"};
  static constexpr std::array<const char*, 4> kLabels = {"main", "create", "details-1", ""};

  for (int calls = input.ConsumeIntegralInRange(1, 4); calls > 0; --calls) {
    const std::string command =
        input.ConsumeBool() ? names[input.ConsumeIntegralInRange<std::size_t>(0, names.size() - 1)]
                            : input.ConsumeRandomLengthString(48);
    const std::string page =
        input.ConsumeBool() ? input.PickValueInArray(kPages) : input.ConsumeRandomLengthString(48);
    const std::string label =
        input.ConsumeBool() ? input.PickValueInArray(kLabels) : input.ConsumeRandomLengthString(16);
    int answers = 0;
    runnable.call_from_page(command, drovika::desktop::fuzz::arguments_from(input), label, page,
                            [&](bool, const nlohmann::json&) { ++answers; });
    if (answers != 1) std::abort();
    drovika::desktop::fuzz::require_finite_geometry(runnable.app());
  }
  return 0;
}
