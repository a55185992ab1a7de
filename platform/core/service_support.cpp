/*
 * Helpers that services share to answer calls: a fixed rejection for unimplemented commands, a
 * mapping from Status to resolve or reject, and an image-argument path. That path reads the
 * "bytes" text, base64-decodes it, hands it to the injected decoder and passes the pixels on.
 */
#include "core/service_support.hpp"

#include <memory>

#include "core/base64.hpp"
#include "drovika/platform/arguments.hpp"

namespace drovika::platform {

void reject_unsupported(Invocation& invocation) {
  invocation.reject("Command " + invocation.command() + " is not supported by this shell");
}

void answer(Invocation& invocation, const Status& status) {
  if (status) {
    invocation.resolve(nullptr);
  } else {
    invocation.reject(status.error().message);
  }
}

void with_image_argument(Invocation& invocation, const ImageDecoder& decode,
                         std::function<void(Invocation&, const RgbaImage&)> use) {
  const Arguments arguments(invocation);
  auto text = arguments.text("bytes");
  // Each failure rejects and returns at once, so this path answers the call only once.
  if (!text) return invocation.reject(text.error().message);
  auto bytes = base64_decode(*text);
  // An empty decoded buffer is refused along with bad base64, so the decoder never receives zero
  // bytes.
  if (!bytes || bytes->empty()) {
    return invocation.reject(
        arguments.invalid("bytes", "expected the image file as base64 text").message);
  }
  if (!decode) return invocation.reject("images are not supported by this shell");
  // The call is answered once the image is decoded, after this handler has returned.
  auto call = std::make_shared<Invocation>(invocation);
  decode(std::move(*bytes), [call, use = std::move(use)](Result<RgbaImage> image) {
    if (!image) {
      return call->reject("invalid image for command `" + call->command() +
                          "`: " + image.error().message);
    }
    use(*call, *image);
  });
}

}  // namespace drovika::platform
