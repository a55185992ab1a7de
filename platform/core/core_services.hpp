#pragma once

#include "core/event_registry.hpp"
#include "core/service_support.hpp"
#include "drovika/platform/service.hpp"

namespace drovika::platform {

// The shell's own services that pages reach as "plugin:<name>|...".
// Window commands act only on the calling window.
ServicePtr make_window_service(ImageDecoder decode);
// Listeners are recorded per calling window in `registry`, which must outlive the service.
ServicePtr make_event_service(EventRegistry& registry);
ServicePtr make_tray_service(ImageDecoder decode);
ServicePtr make_app_service();

// The version of this shell, as "plugin:app|shell_version" answers it.
inline constexpr const char* kShellVersion = "1.0.0";

}  // namespace drovika::platform
