#pragma once

// Every window of the shell in one table: label, page, title, sizes, place
// and flags. The configuration, the openers, the frame rule, the setup step,
// the floating layout and the commands all read their windows from here.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "drovika/platform/geometry.hpp"
#include "drovika/platform/window.hpp"

namespace drovika::desktop {

struct WindowDefaults {
  platform::LogicalSize preferred_size;        // inner size whenever the shell frames it
  platform::LogicalPosition default_position;  // outer top-left corner without a preset
  platform::LogicalSize min_size;              // smallest inner size the user may resize to
};

enum class Placement {
  Centred,  // placed by the window system, never framed by the shell
  Framed,   // fitted into the primary monitor's work area (floating)
};

struct WindowEntry {
  std::string_view label;  // `details-` windows: the prefix the order id follows
  std::string_view url;    // likewise
  std::string_view title;
  WindowDefaults frame;  // `main`: its size and minimum; it is never framed
  // `main` is built with its minimum size; a framed window that the user may
  // resize gets its minimum and the frame's maximum.
  Placement placement = Placement::Framed;
  bool resizable = true;
  bool transparent = false;  // window and web view
  // False: never takes the keyboard focus (the keypad's keys type into `create`).
  bool takes_focus = true;
  // Where the configuration puts a window built at start, until the setup step frames it.
  std::optional<platform::LogicalPosition> configured_position{};

  bool floating() const { return placement == Placement::Framed; }
};

// The x of every panel's default position.
inline constexpr double kPanelLeft = 188;

inline constexpr WindowEntry kMainWindow{.label = "main",
                                         .url = "index.html?window=main",
                                         .title = "Drovika Merchant",
                                         .frame = {{1060, 760}, {0, 0}, {860, 620}},
                                         .placement = Placement::Centred};
inline constexpr WindowEntry kCreateWindow{
    .label = "create",
    .url = "index.html?window=create",
    .title = "Nouvelle livraison",
    .frame = {{560, 760}, {kPanelLeft, 90}, {420, 360}},
    .configured_position = platform::LogicalPosition{140, 90}};
inline constexpr WindowEntry kActiveWindow{
    .label = "active",
    .url = "index.html?window=active",
    .title = "Commandes actives",
    .frame = {{460, 660}, {kPanelLeft, 120}, {360, 320}},
    .configured_position = platform::LogicalPosition{96, 120}};
// Also the fallback row of the frame rule: `main` and any other label.
inline constexpr WindowEntry kDetailsWindow{.label = "details-",
                                            .url = "index.html?window=details&orderId=",
                                            .title = "Détails de la commande",
                                            .frame = {{460, 660}, {kPanelLeft, 140}, {360, 320}}};
inline constexpr WindowEntry kLauncherWindow{.label = "launcher",
                                             .url = "index.html?window=launcher",
                                             .title = "Drovika",
                                             .frame = {{132, 300}, {32, 180}, {132, 300}},
                                             .resizable = false,
                                             .transparent = true};
inline constexpr WindowEntry kPhoneKeypadWindow{.label = "phone-keypad",
                                                .url = "index.html?window=phone-keypad",
                                                .title = "Clavier telephone",
                                                .frame = {{228, 318}, {758, 404}, {228, 318}},
                                                .resizable = false,
                                                .takes_focus = false};

inline constexpr std::string_view kMainLabel = kMainWindow.label;
inline constexpr std::string_view kCreateLabel = kCreateWindow.label;
inline constexpr std::string_view kActiveLabel = kActiveWindow.label;
inline constexpr std::string_view kLauncherLabel = kLauncherWindow.label;
inline constexpr std::string_view kPhoneKeypadLabel = kPhoneKeypadWindow.label;
inline constexpr std::string_view kDetailsLabelPrefix = kDetailsWindow.label;

// Built at start, in this order.
inline constexpr std::array<const WindowEntry*, 3> kConfiguredWindows{&kMainWindow, &kCreateWindow,
                                                                      &kActiveWindow};
// Hidden together, in this order.
inline constexpr std::array<std::string_view, 3> kProtectedLabels{kCreateLabel, kActiveLabel,
                                                                  kPhoneKeypadLabel};

// The row of the window under `label`: exact labels, or the `details-` prefix.
const WindowEntry* find_window_entry(std::string_view label);
// The same, where every label outside the table counts as a panel like `details-`.
const WindowEntry& panel_entry_for(std::string_view label);

// The options a window of `entry` is built with; `suffix` follows the label
// and the page of a `details-` window.
platform::WindowOptions window_options(const WindowEntry& entry, std::string_view suffix = {});

}  // namespace drovika::desktop
