#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "drovika/platform/image.hpp"
#include "drovika/platform/invocation.hpp"
#include "drovika/platform/result.hpp"

namespace drovika::platform {

// Turns encoded image bytes (PNG, ...) into pixels; the backend provides it.
using ImageDecoder = std::function<Result<RgbaImage>(const std::vector<std::uint8_t>& encoded)>;

// The answer to a granted command that this shell does not implement.
void reject_unsupported(Invocation& invocation);

// Resolves with null on success, rejects with the error's text otherwise.
void answer(Invocation& invocation, const Status& status);

// Decodes the base64 text member `bytes` into an image.
Result<RgbaImage> image_argument(const Invocation& invocation, const ImageDecoder& decode);

}  // namespace drovika::platform
