// The page side of a window: calls coming in, events going out.
#include "gtk/page_interface.hpp"
#include "gtk/page_reply.hpp"
#include "gtk/web_window.hpp"

namespace drovika::platform::gtk {

std::string WebWindow::page_url() const {
  if (!view_) return {};
  const char* uri = webkit_web_view_get_uri(view_);
  return uri ? uri : "";
}

bool WebWindow::is_page_local() const { return engine_.permissions().is_local_page(page_url()); }

void WebWindow::deliver_event(const std::string& event_json, const std::string& payload_json) {
  if (!view_ || !is_page_local()) return;
  const std::string script = event_delivery_script(event_json, payload_json);
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean WebWindow::on_message(WebKitUserContentManager*, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  if (!self->host_) return TRUE;  // the pending reply answers on its own
  self->host_->page_message(*self, message_text(message),
                            [pending](const std::string& json) { pending->send(json); });
  return TRUE;
}

void WebWindow::set_document_language(std::string language, std::string direction) {
  document_ = {std::move(language), std::move(direction)};
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  const auto keep = self->shared_from_this();  // the host may close the window
  const bool committed = event == WEBKIT_LOAD_COMMITTED;
  if (committed) {
    // A new page tells its own language.
    self->document_ = {};
    self->page_lost_ = false;
    if (self->is_page_local()) self->own_url_ = self->page_url();
  }
  if (self->host_ && committed) self->host_->page_replaced(*self);
  if (self->host_ && event == WEBKIT_LOAD_FINISHED) self->host_->page_loaded(*self);
  // An empty page (about:blank) is no page of the window's: it goes back to its own.
  if (committed) self->restore_page();
}

GtkWidget* WebWindow::on_create_view(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  // Pages never open windows of their own; the shell's commands do.
  return nullptr;
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* self = static_cast<WebWindow*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Links meant for the outside world never navigate: the URL opener's page script takes them.
  if (uri && self->engine_.permissions().may_navigate_to(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean WebWindow::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  if (!self->window_) return FALSE;
  return show_page_dialog(self->window_, self->always_on_top_, dialog, self->document_);
}

void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  self->page_lost_ = true;
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  // Windows share one web process: every page comes back, hidden or shown, after a pause that
  // grows while the process keeps ending (showing the window brings it back at once).
  const auto pause = self->recovery_.pause_after_end(PageRecovery::Clock::now());
  if (pause == std::chrono::milliseconds(0)) return self->restore_page();
  self->recovery_timer_.start(pause, [self] { self->restore_page(); });
}

}  // namespace drovika::platform::gtk
