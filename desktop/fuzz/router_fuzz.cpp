// Drives the shell's call router with the program's grants, the fake's
// services and the real dispatcher: any command name, origin, window and
// argument answers exactly once, and nothing non-finite reaches a window.

#include <array>
#include <cstdlib>
#include <string>

#include "program_app.hpp"
#include "setup.hpp"
#include "testing/fake_platform.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built once for all inputs: these names plus every granted command. The "plugin:" forms cover
  // prefixed names that are empty, lone separators or nonsense.
  static const std::vector<std::string> names = drovika::desktop::fuzz::command_names(
      {"show_main", "show_details", "phone_keypad_press", "place_floating_window",
       "nudge_floating_window", "reset_floating_layout", "plugin:", "plugin:|", "plugin:window",
       "plugin:nothing|here"});
  FuzzedDataProvider input(data, size);

  // The program is built and its world filled before any call takes bytes.
  drovika::desktop::fuzz::FuzzedProgram program(input);
  auto& runnable = program.runnable();

  // App pages with and without a path, a lookalike host, a local server and an outside site.
  static constexpr std::array<const char*, 5> kPages = {
      "drovika://app/index.html?window=main", "drovika://app", "drovika://app.evil/",
      "http://localhost:5174/", "https://example.org/"};
  // The empty label stands for a call with no window name.
  static constexpr std::array<const char*, 4> kLabels = {"main", "create", "details-1", ""};

  // Command, page and label are each drawn half from the lists and half as random text.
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
    // Every call, whether granted, refused or unknown, must be answered exactly once.
    if (answers != 1) std::abort();
    drovika::desktop::fuzz::require_finite_geometry(runnable.app());
  }
  return 0;
}
