/*
 * Describes a tray icon for a backend to build. Its options carry the id, tooltip, picture, a menu
 * of items and the handler that receives click, hover and move events. The built icon is reached
 * through a shared handle that can later change its tooltip and picture, each change answering a
 * Status.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drovika/platform/image.hpp"
#include "drovika/platform/result.hpp"

namespace drovika::platform {

struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
  std::string accelerator;  // empty: none
};

struct Menu {
  std::vector<MenuItem> items;
};

// The clicked menu item, as the application-wide menu handler sees it.
struct MenuEvent {
  std::string id;
};

struct TrayEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  enum class Button { Left, Right, Middle };
  enum class ButtonState { Up, Down };

  // A default-built event reads as a left-button click, released.
  Kind kind = Kind::Click;
  Button button = Button::Left;
  ButtonState state = ButtonState::Up;
};

class TrayIcon;
using TrayEventHandler = std::function<void(TrayIcon&, const TrayEvent&)>;

struct TrayIconOptions {
  std::string id;
  std::string tooltip;
  RgbaImage icon;
  Menu menu;
  bool menu_on_left_click = false;
  TrayEventHandler handler;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual const std::string& id() const = 0;
  virtual Status set_tooltip(const std::string& tooltip) = 0;
  virtual Status set_icon(const RgbaImage& icon) = 0;
};

using TrayHandle = std::shared_ptr<TrayIcon>;

}  // namespace drovika::platform
