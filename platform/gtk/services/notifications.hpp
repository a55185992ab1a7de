#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "drovika/platform/arguments.hpp"
#include "drovika/platform/result.hpp"

namespace drovika::platform::gtk {

struct NotificationContent {
  std::string title;
  std::string body;
};

// Reads a notify call: {title, body, ...} as the page's Notification shim sends it, or the same
// members wrapped in `options`.
Result<NotificationContent> parse_notification(const Arguments& arguments);

// The body as notification-server markup that shows exactly the given text.
std::string escape_notification_markup(std::string_view text);

}  // namespace drovika::platform::gtk
