// Drives dispatch_command with random names, arguments and shell states.
// Invariants: the twelve names (and only they) are handled, each handled
// call is answered exactly once, successes answer null, nothing non-finite
// reaches a window, and a keypad action reaches `create` unchanged.

#include <array>
#include <cstdlib>
#include <string>

#include "commands.hpp"
#include "fuzz_world.hpp"

namespace {

using drovika::platform::Invocation;

// Half the names come from this list so that handled commands are reached often. The other half
// are random strings, which must all go unhandled.
constexpr std::array<const char*, 12> kCommands = {"show_main",
                                                   "show_create",
                                                   "show_active",
                                                   "show_details",
                                                   "show_launcher",
                                                   "show_phone_keypad",
                                                   "hide_phone_keypad",
                                                   "phone_keypad_press",
                                                   "place_floating_window",
                                                   "nudge_floating_window",
                                                   "reset_floating_layout",
                                                   "hide_protected_windows"};

// An exact match is needed, so a case change or an extra character makes a name unhandled.
bool is_command(const std::string& name) {
  for (const char* command : kCommands)
    if (name == command) return true;
  return false;
}

}  // namespace

// Each input builds a fresh fake app, and fill_world takes the first bytes. Up to four calls then
// share that world, so a window one call shows or moves is what the next call finds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  drovika::platform::fake::FakeApp app;
  drovika::desktop::fuzz::fill_world(input, app);

  for (int calls = input.ConsumeIntegralInRange(1, 4); calls > 0; --calls) {
    std::string name = input.ConsumeBool() ? input.PickValueInArray(kCommands)
                                           : input.ConsumeRandomLengthString(32);
    Invocation::Arguments arguments = drovika::desktop::fuzz::arguments_from(input);
    int answers = 0;
    bool ok = false;
    nlohmann::json value;
    // The callback counts its answers and keeps the last status and value. Every call comes from
    // `main` on the app's index page.
    Invocation invocation(app, name, arguments, "main", "drovika://app/index.html",
                          [&](bool answer_ok, const nlohmann::json& answer) {
                            ++answers, ok = answer_ok, value = answer;
                          });
    // A snapshot of `create` and its event count, so an event added by this call alone can be
    // picked out.
    const auto create = app.window("create");
    const std::size_t create_events = create ? create->events().size() : 0;

    const bool handled = drovika::desktop::dispatch_command(invocation);

    // Handled must match list membership in both directions.
    if (handled != is_command(name)) std::abort();
    if (answers != (handled ? 1 : 0)) std::abort();
    if (ok && !value.is_null()) std::abort();
    if (!ok && handled && !value.get<std::string>().starts_with("invalid args `")) std::abort();
    // This is checked only when `create` is the same window before and after and gained an event.
    // A successful keypad press means the arguments were JSON with a string action, so std::get
    // finds JSON here.
    if (ok && name == "phone_keypad_press" && create && create == app.window("create") &&
        create->events().size() > create_events) {
      const auto& sent = std::get<nlohmann::json>(arguments)["action"];
      if (create->events().back().payload != sent) std::abort();
    }
    // The log is cumulative, so each call re-checks every geometry request made so far.
    drovika::desktop::fuzz::require_finite_geometry(app);
  }
  return 0;
}
