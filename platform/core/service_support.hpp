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

// Receives a decoded image, or why it could not be decoded, on the event loop.
using DecodedImage = std::function<void(Result<RgbaImage>)>;
// Turns encoded image bytes (PNG) into pixels away from the caller, then hands the outcome to
// `done` on the event loop; the backend provides it.
using ImageDecoder = std::function<void(std::vector<std::uint8_t> encoded, DecodedImage done)>;

// The answer to a granted command that this shell does not implement.
void reject_unsupported(Invocation& invocation);

// Resolves with null on success, rejects with the error's text otherwise.
void answer(Invocation& invocation, const Status& status);

// Decodes the base64 text member `bytes` into an image and hands it to `use` with the call,
// which `use` must answer; a call whose image is missing or does not decode is refused.
void with_image_argument(Invocation& invocation, const ImageDecoder& decode,
                         std::function<void(Invocation&, const RgbaImage&)> use);

}  // namespace drovika::platform
