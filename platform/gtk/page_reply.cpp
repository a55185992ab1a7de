/*
 * Holds one page call's reply and its JavaScript context with references of its own. It answers
 * the call once with a JSON string, or with an error text when it is destroyed unanswered. Every
 * engine call goes through run_on_main.
 */
#include "gtk/page_reply.hpp"

#include "gtk/main_thread.hpp"

namespace drovika::platform::gtk {

PendingReply::PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(JSC_CONTEXT(g_object_ref(context))) {}

PendingReply::~PendingReply() {
  // A reply that was never sent settles the page's promise with a failure instead of leaving it
  // pending.
  if (!sent_) send(R"({"ok":false,"error":"the shell dropped this call without an answer"})");
  run_on_main([reply = reply_, context = context_] {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  });
}

void PendingReply::send(const std::string& json) {
  if (sent_) return;
  sent_ = true;
  // The task captures copies of the pointers and the text rather than this; the references are
  // released only by the destructor's task.
  run_on_main([reply = reply_, context = context_, json] {
    JSCValue* value = jsc_value_new_string(context, json.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  });
}

std::string message_text(JSCValue* message) {
  if (!jsc_value_is_string(message)) return {};
  gchar* raw = jsc_value_to_string(message);
  std::string text = raw ? raw : "";
  g_free(raw);
  return text;
}

}  // namespace drovika::platform::gtk
