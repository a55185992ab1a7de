#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace drovika::platform::gtk {

// One page call's reply, answered exactly once: an answer that never comes
// (a service that dropped the call) still settles the page's promise.
// May be answered and dropped on any thread; the engine is touched on the main one.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context);
  ~PendingReply();
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void send(const std::string& json);

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  bool sent_ = false;
};

// The text a page posted; empty when it posted anything but a string.
std::string message_text(JSCValue* message);

}  // namespace drovika::platform::gtk
