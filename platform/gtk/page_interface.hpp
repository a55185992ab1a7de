#pragma once

#include <string>

namespace drovika::platform::gtk {

// The script message handler that carries page calls to the shell.
inline constexpr const char* kMessageHandler = "drovika";

// The document-start script that defines window.__drovikaShell for one window.
// `nonce` is known only to this script and the shell: a message without it
// comes from some other frame and is refused. Pages of any origin but `origin` get nothing.
std::string page_interface_script(const std::string& label, const std::string& nonce,
                                  const std::string& origin);

// The call that hands one event to the page's listeners; the event name and
// payload travel as JSON arguments, never as spliced text.
std::string event_delivery_script(const std::string& event_json, const std::string& payload_json);

// A fresh random token for one web view.
std::string make_nonce();

}  // namespace drovika::platform::gtk
