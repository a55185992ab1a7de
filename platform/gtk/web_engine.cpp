#include "gtk/web_engine.hpp"

#include <cstdlib>

#include "gtk/data_folders.hpp"
#include "gtk/page_interface.hpp"
#include "gtk/page_scheme.hpp"
#include "gtk/view_drops.hpp"

namespace drovika::platform::gtk {
namespace {

// Top frame only, and only pages of our origin: a page navigated elsewhere
// gets neither the page interface nor the services' scripts.
WebKitUserScript* user_script(const std::string& source, const std::string& pattern) {
  const gchar* allow[] = {pattern.c_str(), nullptr};
  return webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
}

WebKitWebContext* new_web_context(WebKitWebsiteDataManager* data) {
#ifdef DROVIKA_TEST_HOOKS
  // Lets the soak compare the web process under a memory limit of its own (MB).
  if (const char* limit = std::getenv("DROVIKA_WEB_MEMORY_LIMIT_MB")) {
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, std::atoi(limit));
    auto* context = g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                 "memory-pressure-settings", pressure, nullptr);
    webkit_memory_pressure_settings_free(pressure);
    return WEBKIT_WEB_CONTEXT(context);
  }
#endif
  return webkit_web_context_new_with_website_data_manager(data);
}

}  // namespace

Result<std::unique_ptr<WebEngine>> WebEngine::create(const AppContext& context,
                                                     std::shared_ptr<const Permissions> permissions,
                                                     std::vector<std::string> page_scripts) {
  const auto folders = data_folders(context.identifier);
  if (!folders) return folders.error();
  if (!context.dev_url && !context.assets)
    return Error{"the application has no page files to serve"};
  std::unique_ptr<WebEngine> engine(new WebEngine());
  engine->assets_ = context.assets;
  engine->page_scripts_ = std::move(page_scripts);
  engine->page_base_ = permissions->local_origin() + "/";
  engine->permissions_ = std::move(permissions);
#ifdef DROVIKA_TEST_HOOKS
  // Lets the start-up benchmark compare both process models.
  if (const char* model = std::getenv("DROVIKA_WEB_PROCESS_MODEL")) {
    engine->share_web_process_ = std::string(model) != "independent";
  }
#endif

  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", folders->data.c_str(),
                                      "base-cache-directory", folders->cache.c_str(), nullptr);
  engine->context_ = new_web_context(data);
  g_object_unref(data);
  // Few pages, each loaded once: no page cache to keep in memory.
  webkit_web_context_set_cache_model(engine->context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
#ifdef DROVIKA_TEST_HOOKS
  // Lets the soak compare the cache models.
  if (const char* model = std::getenv("DROVIKA_CACHE_MODEL");
      model && std::string(model) == "browser")
    webkit_web_context_set_cache_model(engine->context_, WEBKIT_CACHE_MODEL_WEB_BROWSER);
#endif
  register_page_scheme(engine->context_, context.assets);
  return engine;
}

WebEngine::~WebEngine() {
  for (WebKitWebView* view : live_views_)
    g_object_weak_unref(G_OBJECT(view), on_view_finalized, this);
  if (context_) g_object_unref(context_);
}

void WebEngine::track(WebKitWebView* view) {
  live_views_.push_back(view);
  g_object_weak_ref(G_OBJECT(view), on_view_finalized, this);
}

void WebEngine::on_view_finalized(gpointer data, GObject* gone) {
  auto& views = static_cast<WebEngine*>(data)->live_views_;
  std::erase(views, reinterpret_cast<WebKitWebView*>(gone));
}

std::string WebEngine::page_url(std::string_view relative) const {
  while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
  return page_base_ + std::string(relative);
}

void WebEngine::add_scripts(WebKitUserContentManager* manager, const std::string& label,
                            const std::string& nonce) const {
  std::vector<std::string> sources = {
      page_interface_script(label, nonce, permissions_->local_origin())};
#ifdef DROVIKA_TEST_HOOKS
  // The start-up benchmark reads when each page drew its first frame (epoch milliseconds).
  sources.push_back(
      "requestAnimationFrame(() => Object.defineProperty(window, '__drovikaFirstFrame', "
      "{ value: performance.timeOrigin + performance.now() }));");
#endif
  sources.insert(sources.end(), page_scripts_.begin(), page_scripts_.end());
  const std::string pattern = permissions_->page_script_pattern();
  for (const auto& source : sources) {
    if (source.empty()) continue;
    WebKitUserScript* script = user_script(source, pattern);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
}

Result<WebKitWebView*> WebEngine::create_view(const std::string& label, const std::string& nonce,
                                              bool transparent) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kMessageHandler,
                                                                         nullptr);
  add_scripts(manager, label, nonce);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // The pages are small panels that the CPU paints at once; composited on the GPU they cost
  // the web process a GL context and its buffers (a third of the tree's memory, four pages).
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
#ifdef DROVIKA_TEST_HOOKS
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#endif

  WebKitWebView* peer = share_web_process_ && !live_views_.empty() ? live_views_.front() : nullptr;
  auto* object = peer
                     ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", peer,
                                    "user-content-manager", manager, "settings", settings, nullptr)
                     : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                    "user-content-manager", manager, "settings", settings, nullptr);
  g_object_unref(settings);
  auto* view = WEBKIT_WEB_VIEW(object);
  // A related view may fall back to its peer's content manager; then the
  // sender of a message could not be told apart, so refuse the view.
  const bool own_manager = webkit_web_view_get_user_content_manager(view) == manager;
  g_object_unref(manager);
  if (!own_manager) {
    g_object_ref_sink(view);
    g_object_unref(view);
    return Error{"the web view of window " + label + " did not take its own content manager"};
  }
  accept_own_drops_only(view);
  if (transparent) {
    const GdkRGBA clear = {0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  track(view);
  return view;
}

}  // namespace drovika::platform::gtk
