#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace drovika::desktop {

// The type a served page file is announced with: from the bytes' signature
// where it names one other than plain text (never for ".svg" paths), else
// from the last "."-separated part of the requested path.
std::string content_type_for(std::string_view requested_path, std::span<const std::uint8_t> bytes);

}  // namespace drovika::desktop
