#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/permission.hpp"
#include "drovika/platform/context.hpp"
#include "drovika/platform/result.hpp"

namespace drovika::platform::gtk {

// The one web context of the application: persistent website data under the
// XDG data folder of the application id, the "drovika" scheme answered from
// the embedded pages, and the web views of every window.
class WebEngine {
 public:
  // The page interface and the services' scripts go only to pages that
  // `permissions` counts as local.
  static Result<std::unique_ptr<WebEngine>> create(const AppContext& context,
                                                   std::shared_ptr<const Permissions> permissions,
                                                   std::vector<std::string> page_scripts);
  ~WebEngine();
  WebEngine(const WebEngine&) = delete;
  WebEngine& operator=(const WebEngine&) = delete;

  // A new web view with a content manager of its own (so a message's sender
  // is known from the manager it arrives on), holding the page interface for
  // `label` and the services' page scripts. The caller owns the floating ref.
  Result<WebKitWebView*> create_view(const std::string& label, const std::string& nonce,
                                     bool transparent);

  // Full URL of a page given relative to the page origin.
  std::string page_url(std::string_view relative) const;
  const Permissions& permissions() const { return *permissions_; }
  WebKitWebContext* context() const { return context_; }

 private:
  WebEngine() = default;
  void add_scripts(WebKitUserContentManager* manager, const std::string& label,
                   const std::string& nonce) const;

  WebKitWebContext* context_ = nullptr;
  std::shared_ptr<const AssetProvider> assets_;
  std::shared_ptr<const Permissions> permissions_;
  std::string page_base_;
  std::vector<std::string> page_scripts_;
  void track(WebKitWebView* view);
  static void on_view_finalized(gpointer data, GObject* gone);

  bool share_web_process_ = true;
  // Views alive now (weak); a new view shares the web process of the first.
  std::vector<WebKitWebView*> live_views_;
};

}  // namespace drovika::platform::gtk
