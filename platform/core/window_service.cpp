/*
 * Service named "window" that maps command names onto operations on the calling page's own window,
 * found by the invocation's window label. Listing windows and reading the primary monitor need no
 * window, so they are answered first. Actions answer through answer, queries through answer_query
 * with a converter to JSON, and icon changes go through the asynchronous image decoder. Any
 * command not matched is refused as unsupported.
 */
#include <map>
#include <optional>

#include "core/core_services.hpp"
#include "drovika/platform/app.hpp"
#include "drovika/platform/arguments.hpp"

namespace drovika::platform {
namespace {

std::optional<ResizeDirection> parse_direction(std::string_view text) {
  // Built once on first use. Names match exactly and case-sensitively, so "east" gives nullopt.
  static const std::map<std::string_view, ResizeDirection> kDirections = {
      {"East", ResizeDirection::East},           {"North", ResizeDirection::North},
      {"NorthEast", ResizeDirection::NorthEast}, {"NorthWest", ResizeDirection::NorthWest},
      {"South", ResizeDirection::South},         {"SouthEast", ResizeDirection::SouthEast},
      {"SouthWest", ResizeDirection::SouthWest}, {"West", ResizeDirection::West}};
  const auto found = kDirections.find(text);
  return found == kDirections.end() ? std::nullopt : std::optional(found->second);
}

template <class T, class ToJson>
void answer_query(Invocation& invocation, const Result<T>& result, ToJson to_json) {
  if (result) {
    invocation.resolve(to_json(*result));
  } else {
    invocation.reject(result.error().message);
  }
}

nlohmann::json size_json(const PhysicalSize& size) {
  return {{"width", size.width}, {"height", size.height}};
}
nlohmann::json position_json(const PhysicalPosition& p) { return {{"x", p.x}, {"y", p.y}}; }

class WindowService final : public Service {
 public:
  explicit WindowService(ImageDecoder decode) : decode_(std::move(decode)) {}

  std::string_view name() const override { return "window"; }

  void handle(std::string_view command, Invocation& invocation) override {
    // Always the caller's own window: the permissions refuse a call naming another.
    if (command == "get_all_windows") return list_windows(invocation);
    if (command == "primary_monitor") return primary_monitor(invocation);
    // Looked up on every call instead of cached, so a window closed in between is reported as not
    // found.
    const WindowHandle window = invocation.app().find_window(invocation.window_label());
    if (!window) {
      invocation.reject("window " + invocation.window_label() + " not found");
      return;
    }
    act(command, *window, invocation);
  }

 private:
  // Commands are tested in sequence and the first match returns. Falling through every test
  // reaches the unsupported rejection.
  void act(std::string_view command, Window& window, Invocation& invocation) {
    if (command == "close") return answer(invocation, window.close());
    if (command == "hide") return answer(invocation, window.hide());
    if (command == "show") return answer(invocation, window.show());
    if (command == "set_focus") return answer(invocation, window.set_focus());
    if (command == "start_dragging") return answer(invocation, window.start_dragging());
    if (command == "start_resize_dragging") return resize_drag(window, invocation);
    if (command == "set_title") return set_title(window, invocation);
    if (command == "set_icon") return set_icon(invocation);
    if (command == "is_visible")
      return answer_query(invocation, window.is_visible(), [](bool v) { return v; });
    if (command == "title") {
      return answer_query(invocation, window.title(), [](const std::string& t) { return t; });
    }
    if (command == "scale_factor") {
      return answer_query(invocation, window.scale_factor(), [](double f) { return f; });
    }
    if (command == "inner_size") return answer_query(invocation, window.inner_size(), size_json);
    if (command == "outer_size") return answer_query(invocation, window.outer_size(), size_json);
    if (command == "outer_position")
      return answer_query(invocation, window.outer_position(), position_json);
    reject_unsupported(invocation);
  }

  void resize_drag(Window& window, Invocation& invocation) {
    const Arguments arguments(invocation);
    auto text = arguments.text("direction");
    if (!text) return invocation.reject(text.error().message);
    // Example: a direction of "Up" passes the text check but is refused here with an
    // invalid-argument message naming it.
    const auto direction = parse_direction(*text);
    if (!direction) {
      return invocation.reject(
          arguments.invalid("direction", "unknown resize direction " + *text).message);
    }
    answer(invocation, window.start_resize_dragging(*direction));
  }

  void set_title(Window& window, Invocation& invocation) {
    auto title = Arguments(invocation).text("title");
    if (!title) return invocation.reject(title.error().message);
    answer(invocation, window.set_title(*title));
  }

  void set_icon(Invocation& invocation) {
    // The lambda captures nothing. It reads the label from the call copy, so it finds the window
    // by the label the call came from.
    with_image_argument(invocation, decode_, [](Invocation& call, const RgbaImage& image) {
      // The window may have gone while its icon was decoded.
      const WindowHandle window = call.app().find_window(call.window_label());
      if (!window) return call.reject("window " + call.window_label() + " not found");
      answer(call, window->set_icon(image));
    });
  }

  void list_windows(Invocation& invocation) {
    nlohmann::json labels = nlohmann::json::array();
    // Resolves with a JSON array of labels, which is empty when no window exists.
    for (const auto& window : invocation.app().list_windows()) labels.push_back(window->label());
    invocation.resolve(labels);
  }

  void primary_monitor(Invocation& invocation) {
    // Three outcomes: an error rejects, no monitor resolves null, and a monitor resolves with its
    // work area and scale factor.
    const auto monitor = invocation.app().primary_monitor();
    if (!monitor) return invocation.reject(monitor.error().message);
    if (!*monitor) return invocation.resolve(nullptr);
    const MonitorInfo& info = **monitor;
    // Example of the resolved shape:
    // {"workArea":{"position":{"x":0,"y":0},"size":{"width":1920,"height":1040}},"scaleFactor":1.0}.
    invocation.resolve({{"workArea",
                         {{"position", position_json(info.work_area_origin)},
                          {"size", size_json(info.work_area_size)}}},
                        {"scaleFactor", info.scale_factor}});
  }

  ImageDecoder decode_;
};

}  // namespace

ServicePtr make_window_service(ImageDecoder decode) {
  return std::make_unique<WindowService>(std::move(decode));
}

}  // namespace drovika::platform
