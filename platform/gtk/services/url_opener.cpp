#include <gdk/gdk.h>
#include <gio/gio.h>

#include "drovika/platform/app.hpp"
#include "service_support.hpp"
#include "services.hpp"

namespace drovika::platform::gtk {
namespace {

// Sends outbound link clicks to the opener: a primary click, not already handled, without meta
// or alt, on a link that opens a new browsing context ("_blank", or ctrl/shift held).
constexpr std::string_view kLinkInterceptionScript = R"js(
(() => {
  const outbound = new Set(["http:", "https:", "mailto:", "tel:"]);
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.composedPath().find((node) => node instanceof HTMLAnchorElement);
    if (!anchor || !anchor.href) return;
    if (anchor.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(anchor.href);
    } catch {
      return;
    }
    if (!outbound.has(url.protocol)) return;
    event.preventDefault();
    // A desktop with no application for the scheme (no dialler for "tel:") refuses every
    // time: a log line, not an unhandled rejection that the page would report as its error.
    window.__drovikaShell
      .invoke("plugin:opener|open_url", { url: url.href })
      .catch((error) => console.error(`opening ${url.href} failed`, error));
  });
})();
)js";

class UrlOpener final : public Service {
 public:
  explicit UrlOpener(bool intercept_links) : intercept_links_(intercept_links) {}

  std::string_view name() const override { return "opener"; }

  std::string page_script() const override {
    return intercept_links_ ? std::string(kLinkInterceptionScript) : std::string();
  }

  void handle(std::string_view command, Invocation& invocation) override {
    if (command == "open_url") {
      const Status opened = open_url(invocation);
      if (opened) {
        invocation.resolve(nullptr);
      } else {
        invocation.reject(opened.error().message);
      }
      return;
    }
    invocation.reject(std::string(kNotSupported));
  }

 private:
  Status open_url(const Invocation& invocation) const {
    const Arguments arguments(invocation);
    auto url = arguments.text("url");
    if (!url) return url.error();
    // The permissions have checked the URL against the opener's scope.
    return launch_default_handler(*url);
  }

  // GIO hands the URL to the registered handler as one argument; no shell is involved.
  static Status launch_default_handler(const std::string& url) {
    GAppLaunchContext* context = nullptr;
    if (GdkDisplay* display = gdk_display_get_default()) {
      context = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display));
    }
    GError* error = nullptr;
    const gboolean launched = g_app_info_launch_default_for_uri(url.c_str(), context, &error);
    if (context) g_object_unref(context);
    if (launched) return Status::ok();
    Error failure{error ? error->message : "no application can open " + url};
    g_clear_error(&error);
    return failure;
  }

  bool intercept_links_;
};

}  // namespace

ServicePtr make_url_opener(bool intercept_links) {
  return std::make_unique<UrlOpener>(intercept_links);
}

}  // namespace drovika::platform::gtk
