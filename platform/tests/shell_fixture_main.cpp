// A small application on the GTK platform for the shell's own end-to-end
// tests: the three configured windows over one fixture page, a command
// handler that knows "show_main", and the core services' grants.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "drovika/platform/app.hpp"
#include "gtk/gtk_platform.hpp"

namespace {

using namespace drovika::platform;

// The page shows its window label from the query ("main" if absent). It collects storage events
// into window.__storageEvents and stores the first frame's time in window.__firstFrame, which a
// test can read back from the page.
constexpr const char* kPage = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>fixture</title>
<style>html,body{margin:0;height:100%;background:#f4f4f4}</style></head>
<body><p id="view"></p>
<script type="module">
  document.getElementById("view").textContent = new URLSearchParams(location.search).get("window") || "main";
  window.__storageEvents = [];
  addEventListener("storage", (e) => window.__storageEvents.push({ key: e.key, value: e.newValue }));
  requestAnimationFrame(() => { window.__firstFrame = performance.now(); });
</script></body></html>
)HTML";

class FixtureAssets final : public AssetProvider {
 public:
  // The path is ignored, so every window URL and every asset request gets the same page with
  // status 200.
  PageResponse serve(std::string_view) const override {
    const std::string page = kPage;
    return PageResponse{200, "text/html", std::vector<std::uint8_t>(page.begin(), page.end()), {}};
  }
};

// The URL is relative, and its "window=" query is what the page displays as the label.
WindowOptions window(const char* label, const char* title, double width, double height) {
  WindowOptions options;
  options.label = label;
  options.url = std::string("index.html?window=") + label;
  options.title = title;
  options.inner_size = {width, height};
  return options;
}

AppContext fixture_context() {
  AppContext context;
  context.product_name = "Drovika Merchant";
  context.version = "0.2.1";
  context.identifier = "com.drovika.merchant.desktop";
  context.assets = std::make_shared<FixtureAssets>();
  // The development-server build, pointed at a test's own server.
  if (const char* dev_url = std::getenv("DROVIKA_FIXTURE_DEV_URL")) context.dev_url = dev_url;

  // The main window is centred with a minimum size. The two panels below start hidden, without
  // decorations, always on top, off the taskbar and at fixed positions.
  WindowOptions main = window("main", "Drovika Merchant", 1060, 760);
  main.min_inner_size = LogicalSize{860, 620};
  main.center = true;
  context.windows.push_back({main, true});
  for (auto [label, title, width, height, x, y] :
       {std::tuple{"create", "Nouvelle livraison", 560.0, 760.0, 140.0, 90.0},
        std::tuple{"active", "Commandes actives", 460.0, 660.0, 96.0, 120.0}}) {
    WindowOptions panel = window(label, title, width, height);
    panel.position = LogicalPosition{x, y};
    panel.visible = false;
    panel.decorations = false;
    panel.always_on_top = true;
    panel.skip_taskbar = true;
    context.windows.push_back({panel, true});
  }

  // The grants cover every window label but only the listed window commands plus the event, app,
  // tray and menu keys. A test calling anything else gets the router's ACL refusal.
  context.capability.window_patterns = {"*"};
  for (const char* command :
       {"close", "hide", "show", "set_focus", "set_title", "set_icon", "start_dragging",
        "start_resize_dragging", "is_visible", "title", "inner_size", "outer_size",
        "outer_position", "scale_factor", "is_fullscreen"}) {
    context.capability.commands.push_back(std::string("plugin:window|") + command);
  }
  for (const char* key :
       {"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit", "plugin:event|emit_to",
        "plugin:app|name", "plugin:app|version", "plugin:tray|get_by_id", "plugin:menu|new"}) {
    context.capability.commands.push_back(key);
  }
  return context;
}

// Any other command returns false so the router answers "not found". Failures to show or focus are
// ignored, and the call is resolved with null even when no "main" window exists.
bool handle_command(Invocation& invocation) {
  if (invocation.command() != "show_main") return false;
  if (auto main = invocation.app().find_window("main")) {
    (void)main->show();
    (void)main->set_focus();
  }
  invocation.resolve(nullptr);
  return true;
}

}  // namespace

// A failed build and a failed run both exit with 101 after printing the error. Otherwise the run's
// own exit code is returned.
int main() {
  auto platform = make_gtk_platform();
  auto builder = platform->create_builder();
  builder->set_command_handler(handle_command);
  auto app = builder->build(fixture_context());
  if (!app) {
    std::fprintf(stderr, "error while running the shell fixture: %s\n",
                 app.error().message.c_str());
    return 101;
  }
  auto code = (*app)->run();
  if (!code) {
    std::fprintf(stderr, "Failed to setup app: %s\n", code.error().message.c_str());
    return 101;
  }
  return *code;
}
