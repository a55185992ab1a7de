#include "commands.hpp"

#include <array>
#include <string>
#include <string_view>

#include "drovika/platform/arguments.hpp"
#include "floating_layout.hpp"
#include "openers.hpp"
#include "window_table.hpp"

namespace drovika::desktop {
namespace {

using platform::App;
using platform::Invocation;

// Reads the arguments one by one; the first that fails rejects the call.
class ArgumentReader {
 public:
  explicit ArgumentReader(Invocation& invocation) : invocation_(invocation), read_(invocation) {}

  bool text(std::string_view key, std::string& out) { return take(read_.text(key), out); }
  bool number(std::string_view key, double& out) { return take(read_.number(key), out); }

 private:
  template <class T>
  bool take(platform::Result<T> result, T& out) {
    if (!result) {
      invocation_.reject(result.error().message);
      return false;
    }
    out = std::move(*result);
    return true;
  }

  Invocation& invocation_;
  platform::Arguments read_;
};

// The panel of `entry` at its default frame; `suffix` follows the label and page.
void show_panel(App& app, const WindowEntry& entry, std::string_view suffix = {}) {
  const WindowDefaults& row = entry.frame;
  open_panel_window(app, std::string(entry.label) + std::string(suffix), entry.title,
                    std::string(entry.url) + std::string(suffix), row.preferred_size.width,
                    row.preferred_size.height, row.default_position.y, row.min_size.width,
                    row.min_size.height);
}

void show_details(App& app, const std::string& order_id) {
  if (order_id.empty()) return show_panel(app, kActiveWindow);
  // The id goes into the label as sent; the platform refuses a label with
  // any character outside its rule, so it cannot alter the page address.
  show_panel(app, kDetailsWindow, order_id);
}

// A page places and nudges its own window only (the pages name their own);
// another window named is treated as one that does not exist. The layout
// reset alone acts on every floating window.
bool is_calling_window(const Invocation& call, std::string_view label) {
  return label == call.window_label();
}

// Each body reads its arguments, rejecting the call on the first bad one,
// and runs; a call it did not reject is answered null afterwards.
using Body = void (*)(Invocation&);

struct Command {
  std::string_view name;
  Body body;
};

constexpr std::array<Command, 12> kCommands{{
    {"show_main", [](Invocation& call) { open_main_window(call.app()); }},
    {"show_create", [](Invocation& call) { show_panel(call.app(), kCreateWindow); }},
    {"show_active", [](Invocation& call) { show_panel(call.app(), kActiveWindow); }},
    {"show_details",
     [](Invocation& call) {
       std::string order_id;
       if (ArgumentReader(call).text("orderId", order_id)) show_details(call.app(), order_id);
     }},
    {"show_launcher", [](Invocation& call) { open_launcher_window(call.app()); }},
    {"show_phone_keypad", [](Invocation& call) { show_phone_keypad(call.app()); }},
    {"hide_phone_keypad", [](Invocation& call) { hide_phone_keypad(call.app()); }},
    {"phone_keypad_press",
     [](Invocation& call) {
       std::string action;
       if (!ArgumentReader(call).text("action", action)) return;
       // Sent as a JSON string, never examined: only `create`'s page listens.
       (void)call.app().emit_to(kCreateLabel, "phone-keypad-press", nlohmann::json(action));
     }},
    {"place_floating_window",
     [](Invocation& call) {
       ArgumentReader read(call);
       std::string label, preset;
       double offset_x = 0, offset_y = 0;
       if (!read.text("label", label) || !read.text("preset", preset) ||
           !read.number("offsetX", offset_x) || !read.number("offsetY", offset_y))
         return;
       if (is_calling_window(call, label))
         place_window_preset(call.app(), label, preset, offset_x, offset_y);
     }},
    {"nudge_floating_window",
     [](Invocation& call) {
       ArgumentReader read(call);
       std::string label;
       double dx = 0, dy = 0;
       if (!read.text("label", label) || !read.number("dx", dx) || !read.number("dy", dy)) return;
       if (is_calling_window(call, label)) nudge_floating_window(call.app(), label, dx, dy);
     }},
    {"reset_floating_layout", [](Invocation& call) { reset_floating_windows(call.app()); }},
    {"hide_protected_windows", [](Invocation& call) { hide_protected_windows(call.app()); }},
}};

}  // namespace

bool dispatch_command(Invocation& invocation) {
  for (const Command& command : kCommands) {
    if (invocation.command() != command.name) continue;
    command.body(invocation);
    if (!invocation.answered()) invocation.resolve(nullptr);
    return true;
  }
  return false;
}

}  // namespace drovika::desktop
