#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "drovika/platform/context.hpp"

namespace drovika::platform::gtk {

inline constexpr const char* kPageScheme = "drovika";
inline constexpr const char* kPageHost = "app";

// Registers the page scheme on `context`, secure and CORS-enabled, answered
// from `assets` on a worker thread (never from disk).
void register_page_scheme(WebKitWebContext* context, std::shared_ptr<const AssetProvider> assets);

}  // namespace drovika::platform::gtk
