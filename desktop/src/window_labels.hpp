#pragma once

#include <string_view>

namespace drovika::desktop {

// The windows of the shell, compared exactly everywhere.
inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::string_view kCreateLabel = "create";
inline constexpr std::string_view kActiveLabel = "active";
inline constexpr std::string_view kLauncherLabel = "launcher";
inline constexpr std::string_view kPhoneKeypadLabel = "phone-keypad";
inline constexpr std::string_view kDetailsLabelPrefix = "details-";

}  // namespace drovika::desktop
